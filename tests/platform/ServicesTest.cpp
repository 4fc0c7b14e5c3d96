/*
 * Checks the UI service layer. It converts file filters, installs fake services for a scope, and
 * shows message boxes and questions through fakes and through the desktop implementation. It also
 * runs modal dialogs through a script and shows user-supplied names as plain text in boxes,
 * labels, tips and the file information sheet. Each test reaches the services through free
 * functions such as ShowMessageBox, AskQuestion and RunModal. Those functions use whichever
 * ServiceSet is installed, so a test installs FakeServices or ScopedServices first.
 */
#include "platform/ui/Services.h"

#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "tests/support/MessageBoxProbe.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvara {
namespace {

// Each filter is a chain of name|pattern pairs. Semicolons in a pattern become spaces, "*.*"
// becomes "*", and pairs are joined with ";;". Any parenthesised list in the name is replaced by
// the pattern part. A name with no pattern, as in "Broken|", yields an empty filter.
TEST(ConvertFileFilter, PatternPartOnly) {
    struct Case {
        const char* filter;
        const char* converted;
    };
    const Case cases[] = {
        {"Image Files (*.bmp;*.jpg)|*.bmp;*.jpg;*.jpeg;*.png;*.gif||",
         "Image Files (*.bmp *.jpg *.jpeg *.png *.gif)"},
        {"All Files (*.*)|*.*||", "All Files (*)"},
        {"ZIP|*.zip|All|*.*||", "ZIP (*.zip);;All (*)"},
        {"Pictures|*.jpg|", "Pictures (*.jpg)"},
        {"", ""},
        {"Broken|", ""},
    };
    // The input filter is streamed with each failure so the failing case can be identified.
    for (const Case& c : cases) EXPECT_EQ(ConvertFileFilter(c.filter).toStdString(), c.converted) << c.filter;
}

TEST(FakeServices, InstalledForTheirScopeOnly) {
    // A snapshot taken before the fakes exist, so the test can check that their destructor puts
    // the previous services back.
    const ServiceSet before = Services();
    {
        FakeServices fakes;
        EXPECT_EQ(Services().messageBox, &fakes.messageBoxes);
        // Queued answers are used in order. Once the queue is empty, a YESNO box answers IDYES, as
        // the next call shows.
        fakes.messageBoxes.answers = {IDNO};
        EXPECT_EQ(ShowMessageBox(nullptr, "Would you like to see the resized images?", MB_YESNO | MB_ICONQUESTION),
                  IDNO);
        EXPECT_EQ(ShowMessageBox(nullptr, "Again?", MB_YESNO), IDYES);  // nothing queued
        EXPECT_EQ(fakes.messageBoxes.shown.size(), 2u);
        // A box shown without a caption records the default caption.
        EXPECT_EQ(fakes.messageBoxes.shown[0].caption, "Kelvara");
    }
    EXPECT_EQ(Services().messageBox, before.messageBox);
    EXPECT_EQ(Services().launcher, before.launcher);
}

// With pumpEventsWhileOpen set, the fake runs queued events while the box counts as open. The
// zero-delay timer therefore fires inside ShowMessageBox and sees openCount 1. Without it, the
// timer would not fire during the call and the value would stay -1.
TEST(FakeServices, MessageBoxDeliversQueuedEventsWhileOpen) {
    FakeServices fakes;
    fakes.messageBoxes.pumpEventsWhileOpen = true;
    int openWhenDelivered = -1;
    QTimer::singleShot(0, [&] { openWhenDelivered = fakes.messageBoxes.openCount; });
    ShowMessageBox(nullptr, "A file could not be processed.");
    EXPECT_EQ(openWhenDelivered, 1);
}

// AskQuestion returns at once without calling back. The open question counts in othersOpen of
// later boxes, and the fake's Answer delivers it exactly once.
TEST(FakeServices, AQuestionWaitsForItsAnswerOrIsDismissed) {
    FakeServices fakes;
    std::vector<int> answers;
    std::unique_ptr<OpenQuestion> first =
        AskQuestion(nullptr, "Stop?", MB_YESNO | MB_ICONQUESTION, [&](int answer) { answers.push_back(answer); });
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(fakes.messageBoxes.OpenQuestions(), 1);
    ShowMessageBox(nullptr, "Over the question.");
    EXPECT_EQ(fakes.messageBoxes.shown.back().othersOpen, 1);
    EXPECT_TRUE(fakes.messageBoxes.Answer(IDNO));
    EXPECT_EQ(answers, std::vector<int>{IDNO});
    EXPECT_FALSE(fakes.messageBoxes.Answer(IDYES));  // answered once only

    std::unique_ptr<OpenQuestion> second = AskQuestion(nullptr, "Stop now?", MB_YESNO, [&](int answer) { answers.push_back(answer); });
    // Destroying the OpenQuestion dismisses it. The Answer below fails because the first question
    // was already answered and the second was dismissed. The callback is not called.
    second.reset();  // the program takes it back
    EXPECT_TRUE(fakes.messageBoxes.questions.back()->dismissed);
    EXPECT_FALSE(fakes.messageBoxes.questions.front()->dismissed);
    EXPECT_FALSE(fakes.messageBoxes.Answer(IDYES));
    EXPECT_EQ(answers, std::vector<int>{IDNO});
    ShowMessageBox(nullptr, "Alone.");
    EXPECT_EQ(fakes.messageBoxes.shown.back().othersOpen, 0);
    // Questions are recorded in shown too: "Stop?", "Over the question.", "Stop now?", then
    // "Alone.".
    ASSERT_EQ(fakes.messageBoxes.shown.size(), 4u);
    EXPECT_EQ(fakes.messageBoxes.shown[2].text, "Stop now?");
}

// The real question box: shown without waiting, answered by its buttons after Ask returned,
// and gone unanswered when the program takes it back.
TEST(DesktopMessageBoxes, AQuestionIsAnsweredLaterOrTakenBack) {
    // Only the desktop message boxes are installed; the other three services are left null.
    ScopedServices real(ServiceSet{&DesktopMessageBoxes(), nullptr, nullptr, nullptr});
    // Returns the first visible QMessageBox among the top-level widgets, or null when none is
    // visible.
    const auto openBox = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) return box;
        }
        return static_cast<QMessageBox*>(nullptr);
    };
    QDialog owner;
    owner.show();
    std::vector<int> answers;
    const auto record = [&](int answer) { answers.push_back(answer); };
    // Each pass clicks one button, so the callback receives IDYES and then IDNO, mapped from the
    // Qt buttons.
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        std::unique_ptr<OpenQuestion> question = AskQuestion(&owner, "Stop?", MB_YESNO | MB_ICONQUESTION, record);
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Stop?"));
        // The box blocks only its owner window, not the whole application.
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        box->button(button)->click();
        // Destroying the question after it was answered must not call the callback again, so
        // answers keeps exactly two entries.
        question.reset();  // after the answer: nothing more happens
    }
    EXPECT_EQ(answers, (std::vector<int>{IDYES, IDNO}));

    std::unique_ptr<OpenQuestion> question = AskQuestion(&owner, "Stop?", MB_YESNO | MB_ICONQUESTION, record);
    QPointer<QMessageBox> box = openBox();
    ASSERT_NE(box, nullptr);
    question->Dismiss();
    // The dismissed box is deleted through a deferred delete, so posted DeferredDelete events are
    // flushed before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_EQ(answers.size(), 2u);
}

// With no script, RunModal reports Rejected. With a script, the script runs on the dialog and its
// result is returned. Each run records the dialog's title, and the dialog is hidden afterwards.
TEST(FakeServices, ModalRunnerRunsTheScriptOnTheDialog) {
    FakeServices fakes;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Rotate"));
    auto* ok = new QPushButton(&dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    EXPECT_EQ(RunModal(dialog), QDialog::Rejected);  // no script: cancelled
    fakes.modal.script = [ok](QDialog&) { ok->click(); };
    EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
    EXPECT_EQ(fakes.modal.titles, (std::vector<std::string>{"Rotate", "Rotate"}));
    EXPECT_FALSE(dialog.isVisible());
}

// Names a user can give files, folders and templates, or a server can put in a reply, that
// would be markup, an entity or a line break if a window took them for rich text.
const char* const kHostileNames[] = {
    "t_<img src=x>", "<b>x</b>", "a&amp;b", "a & b < c > d", "<!-- hidden -->shown", "line one\nline two",
    "<table><tr><td>cell</td></tr></table>", "&lt;not a tag&gt;", "caf\xC3\xA9 <i>\xE2\x80\x94</i>",
};

// The probe records each box's text format and the text as read under that format. Every name must
// come back as Qt::PlainText, unchanged, for every box type.
TEST(PlainTextWindows, TheRealMessageBoxShowsEveryTextAsWritten) {
    ScopedServices real(ServiceSet{&DesktopMessageBoxes(), nullptr, nullptr, nullptr});
    test::MessageBoxProbe probe;
    const unsigned types[] = {MB_OK, MB_OK | MB_ICONEXCLAMATION, MB_YESNO | MB_ICONQUESTION, MB_OKCANCEL, MB_ICONSTOP};
    for (const char* name : kHostileNames) {
        for (const unsigned type : types) {
            // Cleared per case so exactly one box is recorded for it.
            probe.seen.clear();
            const std::string text = std::string("The folder \"") + name + "\" could not be read.";
            ShowMessageBox(nullptr, text, type);
            ASSERT_EQ(probe.seen.size(), 1u) << name;
            EXPECT_EQ(probe.seen[0].format, Qt::PlainText) << name;
            EXPECT_EQ(probe.seen[0].read.toStdString(), text) << name << " type " << type;
        }
    }
}

// A box whose text is taller than the screen used to reach past the screen's bottom, its
// buttons off the screen (a list of failed files on a small or scaled screen). Its text now
// scrolls inside a box that fits; a short text is laid out as Qt lays it out.
TEST(DesktopMessageBoxes, ALongTextScrollsInABoxThatFitsTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    std::string longText = "The upload finished with failures.\n";
    // Two hundred failure lines, meant to make the text taller than the screen.
    for (int line = 0; line < 200; ++line) longText += "out/IMG_" + std::to_string(line) + ".jpg: 550 Permission denied.\n";
    const struct {
        const char* name;
        std::string text;
        bool scrolls;
    } cases[] = {
        {"long", longText, true},
        {"short", "The folder could not be read.", false},
    };
    for (const auto& c : cases) {
        // The caller owns the returned box. An empty caption is passed.
        std::unique_ptr<QMessageBox> box(NewDesktopMessageBox(nullptr, c.text, MB_OK | MB_ICONEXCLAMATION, ""));
        box->show();
        // Processes pending events so the box's layout and geometry are in place before they are
        // measured.
        QCoreApplication::processEvents();
        EXPECT_TRUE(available.contains(box->frameGeometry())) << c.name;
        // Finds the label that QMessageBox names qt_msgbox_label.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_EQ(label->text().toStdString(), c.text) << c.name;
        // When the label is a scroll area's widget, its parent is the viewport and its grandparent
        // is the QScrollArea. The short text must not be wrapped this way.
        auto* area = qobject_cast<QScrollArea*>(label->parentWidget()->parentWidget());
        EXPECT_EQ(area != nullptr, c.scrolls) << c.name;
        if (area != nullptr) {
            // A maximum above zero shows that the text really overflows the visible area.
            EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << c.name;
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ASSERT_NE(ok, nullptr);
            // The OK button's rectangle, mapped into the box's coordinates, must lie inside the
            // box so it stays reachable.
            EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box.get(), QPoint(0, 0)), ok->size()))) << c.name;
        }
    }
}

// The text of a box gets the box's width less its icon: a text that fitted the screen at the
// whole width could be taller than the screen in the box. Grown a paragraph at a time, every
// box lies on the screen with its buttons.
TEST(DesktopMessageBoxes, EveryLengthOfWrappedTextFitsTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const std::string paragraph =
        "288 photos were not written, refused by the output folder /media/anna/CAMERA/out: Read-only file "
        "system, and the thumbnails of twelve of them could not be read back.\n\n";
    std::string text;
    // Each size from 1 to 40 paragraphs is tried, so no intermediate length escapes the check.
    for (int paragraphs = 1; paragraphs <= 40; ++paragraphs) {
        text += paragraph;
        std::unique_ptr<QMessageBox> box(NewDesktopMessageBox(nullptr, text, MB_YESNO | MB_ICONEXCLAMATION, ""));
        box->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(available.contains(box->frameGeometry())) << paragraphs << " paragraphs";
        QAbstractButton* no = box->button(QMessageBox::No);
        ASSERT_NE(no, nullptr);
        EXPECT_TRUE(box->rect().contains(QRect(no->mapTo(box.get(), QPoint(0, 0)), no->size())))
            << paragraphs << " paragraphs";
    }
}

// Each name goes through SetWindowText and WindowText and must come back as written. ReadAs
// interprets the label's text under the label's own format. PlainToolTip must read back unchanged
// under Qt::AutoText, where Qt decides for itself whether the text is rich.
TEST(PlainTextWindows, LabelsAndTipsShowNamesAsWritten) {
    for (const char* name : kHostileNames) {
        const QString text = QString::fromUtf8(name);
        QLabel label;
        SetWindowText(&label, name);
        EXPECT_EQ(test::ReadAs(label.text(), label.textFormat()), text) << name;
        EXPECT_EQ(WindowText(&label), name);
        EXPECT_EQ(test::ReadAs(PlainToolTip(text), Qt::AutoText), text) << name;
    }
    // A tip without markup is left as it is.
    EXPECT_EQ(PlainToolTip(QStringLiteral("Toggle Interface - Explorer Mode")), QStringLiteral("Toggle Interface - Explorer Mode"));
}

TEST(PlainTextWindows, TheFileInformationSheetShowsTheNameAsWritten) {
    FakeServices fakes;
    test::TempDir folder;
    for (const char* name : kHostileNames) {
        // A name holding '/' cannot be a file name, so a file called "slash" stands in for it.
        const std::string file = std::string(name).find('/') == std::string::npos ? name : "slash";
        const std::string path = folder / file;
        test::WriteFile(path, "x");
        std::vector<QString> shown;
        // Collects every label's text as read under its format, so both the file name and the
        // folder path can be looked for among them.
        fakes.modal.script = [&shown](QDialog& dialog) {
            for (const QLabel* label : dialog.findChildren<QLabel*>()) shown.push_back(test::ReadAs(label->text(), label->textFormat()));
        };
        ShowFileInformation(nullptr, path);
        EXPECT_NE(std::find(shown.begin(), shown.end(), QString::fromStdString(file)), shown.end()) << name;
        EXPECT_NE(std::find(shown.begin(), shown.end(), QString::fromStdString(folder.Path())), shown.end()) << name;
    }
}

}  // namespace
}  // namespace kelvara
