// Reads the real message boxes code under test opens, as the person in front of them would:
// each box's text, the format it is shown in and what that format makes of it, recorded when
// the box appears; the box is then answered with Escape (No in a question), so a test never
// blocks on one.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace kelvara::test {

// What a person reads of text shown in format: rich text rendered, Qt's automatic choice as
// Qt makes it, plain text as it is.
QString ReadAs(const QString& text, Qt::TextFormat format);

class MessageBoxProbe : public QObject {
public:
    struct Seen {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QString read;  // ReadAs(text, format)
    };

    MessageBoxProbe();
    ~MessageBoxProbe() override;

    std::vector<Seen> seen;
    // Called for each box as it appears, before it is answered.
    std::function<void(const Seen&)> onSeen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kelvara::test
