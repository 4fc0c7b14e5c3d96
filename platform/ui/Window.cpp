/*
 * Gives widgets integer ids kept as dynamic properties and finds them breadth first inside one
 * window, reads and writes a control's text by its widget kind, and makes Enter press a default
 * button through an event filter the window owns. The filter carries a fixed object name, so
 * SetDefaultButton finds and reuses it instead of stacking a second one. Handlers connected by
 * OnClicked run through RunCommand, which turns a FileException into a message box worded by
 * FileExceptionMessage. Dialog template sizes become pixels through fixed base units.
 */
#include "platform/ui/Window.h"

#include "platform/FileException.h"
#include "platform/Text.h"
#include "platform/qt/QtText.h"
#include "platform/ui/PathField.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QQueue>

#include <cerrno>

namespace kelvara {
namespace {

// Dynamic property names: the setter and the reader of each must use the same string, or ids and
// boundary marks are never seen.
constexpr char kControlIdProperty[] = "kelvaraControlId";
constexpr char kWindowBoundaryProperty[] = "kelvaraWindow";
// The filter's object name, the only way FindDefaultButtonFilter tells it apart from the window's
// other children.
constexpr char kDefaultButtonFilterName[] = "kelvaraDefaultButton";

// Presses the window's default button on Enter that no child took.
class DefaultButtonFilter : public QObject {
public:
    // Parented to the window, so the filter is deleted with it.
    DefaultButtonFilter(QWidget* window, QAbstractButton* button) : QObject(window), button_(button) {
        setObjectName(QString::fromLatin1(kDefaultButtonFilterName));
    }

    QAbstractButton* Button() const { return button_; }
    void SetButton(QAbstractButton* button) { button_ = button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Only a bare Enter counts; the keypad modifier is masked out so the keypad's Enter works,
        // while Shift+Enter or Ctrl+Enter pass on.
        if (key->modifiers() & ~(Qt::KeypadModifier)) return false;
        auto* window = static_cast<QWidget*>(watched);
        // A focused push button inside this window wins; focus on an edit or on a button of
        // another window leaves the default button the target.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QAbstractButton* target = focused != nullptr && window->isAncestorOf(focused) ? focused : button_.data();
        // A window without a default button takes Enter here, so no button a dialog would
        // pick for itself is pressed.
        if (target == nullptr) return true;
        // Returning false passes Enter on to the window itself instead of swallowing it.
        if (!target->isEnabled() || !target->isVisible()) return false;
        target->click();
        return true;
    }

private:
    // A QPointer turns null when the button is deleted, so a deleted default acts as none.
    QPointer<QAbstractButton> button_;
};

DefaultButtonFilter* FindDefaultButtonFilter(const QWidget* window) {
    // Direct children only, so the filter of a nested window is never taken for this one's.
    return window->findChild<DefaultButtonFilter*>(QString::fromLatin1(kDefaultButtonFilterName),
                                                   Qt::FindDirectChildrenOnly);
}

}  // namespace

void SetControlId(QWidget* control, int id) { control->setProperty(kControlIdProperty, id); }

int ControlId(const QWidget* control) {
    const QVariant id = control->property(kControlIdProperty);
    // A widget without the property gives 0, the same as one stored with id 0.
    return id.isValid() ? id.toInt() : 0;
}

std::string WindowText(const QWidget* control) {
    if (control == nullptr) return {};
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return PathText(edit);
    if (auto* combo = qobject_cast<const QComboBox*>(control)) return FromQString(combo->currentText());
    if (auto* text = qobject_cast<const QPlainTextEdit*>(control)) return FromQString(text->toPlainText());
    if (auto* text = qobject_cast<const QTextEdit*>(control)) return FromQString(text->toPlainText());
    if (auto* label = qobject_cast<const QLabel*>(control)) return FromQString(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return FromQString(button->text());
    // Later casts are tried only after the more specific kinds above fail; a widget of no listed
    // kind gives its window title.
    return FromQString(control->windowTitle());
}

void SetWindowText(QWidget* control, const std::string& value) {
    auto* edit = qobject_cast<QLineEdit*>(control);
    // A path field takes the bytes through SetPathText; any other edit gets the text converted by
    // ToQString.
    if (edit != nullptr && IsPathField(edit)) {
        SetPathText(edit, value);
        return;
    }
    const QString text = ToQString(value);
    if (edit != nullptr) edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setEditText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(control)) rich->setPlainText(text);
    else if (auto* label = qobject_cast<QLabel*>(control)) {
        // Plain text format keeps a name that looks like markup from rendering as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(text);
    else control->setWindowTitle(text);
}

QString PlainToolTip(const QString& text) {
    // Qt::WhiteSpacePre keeps the escaped tip's spaces and line breaks as written.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

void MarkWindowBoundary(QWidget* window) { window->setProperty(kWindowBoundaryProperty, true); }

bool IsWindowBoundary(const QWidget* widget) {
    // A top-level widget counts as a boundary without being marked.
    return widget->isWindow() || widget->property(kWindowBoundaryProperty).toBool();
}

QWidget* FindControl(const QWidget* window, int id) {
    if (window == nullptr) return nullptr;
    QQueue<const QWidget*> pending;
    pending.enqueue(window);
    while (!pending.isEmpty()) {
        const QWidget* parent = pending.dequeue();
        for (QObject* child : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // The boundary widget itself is skipped too, so its own id is not found from the outer
            // window.
            if (widget == nullptr || IsWindowBoundary(widget)) continue;
            // Tested before enqueuing, so the shallowest match wins: id 5 on a child beats id 5 on
            // a grandchild.
            if (ControlId(widget) == id) return widget;
            pending.enqueue(widget);
        }
    }
    return nullptr;
}

void EnableIds(const QWidget* window, std::initializer_list<int> ids, bool enable) {
    for (const int id : ids) {
        // Each id searches the whole tree again from the window.
        if (QWidget* control = FindControl(window, id)) control->setEnabled(enable);
    }
}

void FocusRefusedField(QWidget* field) {
    if (field == nullptr) return;
    field->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
}

void SetDefaultButton(QWidget* window, QAbstractButton* button) {
    if (DefaultButtonFilter* existing = FindDefaultButtonFilter(window)) {
        // The old button loses its default frame before the filter points elsewhere.
        if (auto* old = qobject_cast<QPushButton*>(existing->Button())) old->setDefault(false);
        existing->SetButton(button);
    } else {
        window->installEventFilter(new DefaultButtonFilter(window, button));
    }
    // The style draws the default button's frame.
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setDefault(true);
    if (button == nullptr) {
        // Without a default, a dialog makes its first button the default when it shows, and a
        // button the default while it has the focus: none of them may be.
        for (QPushButton* push : window->findChildren<QPushButton*>()) {
            // Buttons of a nested top-level window keep their own default settings.
            if (push->window() != window) continue;
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }
}

QAbstractButton* DefaultButton(const QWidget* window) {
    const DefaultButtonFilter* filter = FindDefaultButtonFilter(window);
    return filter != nullptr ? filter->Button() : nullptr;
}

QSize DialogUnitsToPixels(int width, int height) {
    constexpr int kBaseX = 6;
    constexpr int kBaseY = 13;
    // Rounds to the nearest pixel: width 100 gives (600 + 2) / 4 = 150, height 50 gives (650 + 4)
    // / 8 = 81.
    return QSize((width * kBaseX + 2) / 4, (height * kBaseY + 4) / 8);
}

void ApplyDialogTemplateSize(QWidget* window, int templateId) {
    if (const auto dialog = FindDialogDefinition(templateId)) {
        window->resize(DialogUnitsToPixels(dialog->width, dialog->height));
        // A title already set stays; the template's caption only fills an empty one.
        if (window->windowTitle().isEmpty()) window->setWindowTitle(QString::fromStdString(dialog->caption));
    }
}

std::string FileExceptionMessage(const std::string& path, int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return path + " was not found.";
    case EACCES:
    case EPERM:
    case EROFS: return path + " could not be accessed.";
    case ENOSPC:
    case EDQUOT: return "Disk full while accessing " + path + ".";
    case EMFILE:
    case ENFILE: return "Too many open files while accessing " + path + ".";
    case EISDIR: return path + " is a folder.";
    // Any error number not listed gets the generic wording.
    default: return "An unexpected error occurred while accessing " + path + ".";
    }
}

void RunCommand(QWidget* owner, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const FileException& failure) {
        // Only FileException is caught; any other exception leaves RunCommand.
        ShowMessageBox(owner, FileExceptionMessage(failure.Path(), failure.Error()), MB_OK | MB_ICONEXCLAMATION);
    }
}

bool OnClicked(QWidget* window, int id, std::function<void()> handler) {
    auto* button = FindControlAs<QAbstractButton>(window, id);
    if (button == nullptr) return false;
    QObject::connect(button, &QAbstractButton::clicked, window,
                     [window, handler = std::move(handler)] { RunCommand(window, handler); });
    return true;
}

}  // namespace kelvara
