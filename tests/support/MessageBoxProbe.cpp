/*
 * An application-wide event filter records each message box as it is shown and queues an Escape
 * key for it on a zero-delay timer, which runs once the box's own event loop does.
 */
#include "tests/support/MessageBoxProbe.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

namespace kelvara::test {

QString ReadAs(const QString& text, Qt::TextFormat format) {
    // AutoText is first resolved with Qt::mightBeRichText, so rich text is rendered to plain text
    // before it is compared.
    if (format == Qt::AutoText) format = Qt::mightBeRichText(text) ? Qt::RichText : Qt::PlainText;
    QTextDocument document;
    switch (format) {
        case Qt::RichText: document.setHtml(text); return document.toPlainText();
        case Qt::MarkdownText: document.setMarkdown(text); return document.toPlainText().trimmed();
        default: return text;
    }
}

MessageBoxProbe::MessageBoxProbe() { qApp->installEventFilter(this); }

MessageBoxProbe::~MessageBoxProbe() { qApp->removeEventFilter(this); }

bool MessageBoxProbe::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QMessageBox*>(watched);
    // Returning false everywhere lets every event through, so the box still shows.
    if (box == nullptr || event->type() != QEvent::Show) return false;
    seen.push_back({box->text(), box->textFormat(), ReadAs(box->text(), box->textFormat())});
    if (onSeen) onSeen(seen.back());
    // Answered with Escape from the box's own loop, once it runs: the box picks the button.
    QTimer::singleShot(0, box, [box = QPointer<QMessageBox>(box)] {
        // The QPointer is null if the box was destroyed before the timer fired.
        if (box.isNull()) return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
    });
    return false;
}

}  // namespace kelvara::test
