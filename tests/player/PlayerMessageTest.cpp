// The player's own boxes name the package's file, which anybody may have named: read as the
// person in front of them would, a name shows as written.
#include "player/PlayerMessages.h"

#include "tests/support/MessageBoxProbe.h"

#include <QTextEdit>

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

TEST(PlayerMessage, ShowsNamesAsWritten) {
    MessageBoxProbe probe;
    for (const char* name : {"slideShow_<img src=x>.scr", "<b>saver</b>", "a&amp;b.scr", "<!--x-->y.scr"}) {
        probe.seen.clear();
        const QString text = QStringLiteral("The screen saver is installed as /home/anna/%1.").arg(QString::fromUtf8(name));
        // Answered with Escape: No in a question.
        EXPECT_EQ(ShowPlayerMessage(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No), QMessageBox::No);
        ASSERT_EQ(probe.seen.size(), 1u) << name;
        EXPECT_EQ(probe.seen[0].format, Qt::PlainText) << name;
        EXPECT_EQ(probe.seen[0].read, text) << name;
    }
}

// A refusal's box: its package's caption, and details shown as written too.
TEST(PlayerMessage, DetailsAreShownAsWrittenUnderTheMessagesCaption) {
    const QString details = QStringLiteral("Photo 1: <b>damaged</b> &amp;\nPhoto 2: <img src=x>");
    const std::unique_ptr<QMessageBox> box = BuildPlayerMessageBox(
        {QMessageBox::Critical, QStringLiteral("<i>cannot</i>"), QMessageBox::Ok, details, QStringLiteral("Slide Show")});
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Slide Show"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const QTextEdit* shown = box->findChild<QTextEdit*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->toPlainText(), details);
}

}  // namespace
}  // namespace kelvara::test
