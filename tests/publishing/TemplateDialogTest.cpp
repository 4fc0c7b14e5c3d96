#include "publishing/TemplateDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "platform/qt/QtText.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "tests/publishing/BlockingSource.h"
#include "tests/support/TestSupport.h"
#include "utilities/ui/ControlHelpers.h"

namespace kelvara {
namespace {

class TemplateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Blue", "green_frames"}) std::filesystem::create_directories(templates_ / name);
    }

    // Opens the dialog over chooser_ and runs `script` on it while it is shown, once it has
    // read the templates.
    int Run(const std::function<void(QDialog&)>& script) {
        services_.modal.script = [script](QDialog& dialog) {
            auto& window = dynamic_cast<TemplateDialogWindow&>(dialog);
            ASSERT_TRUE(test::ProcessEventsUntil([&] { return !window.ReadingTemplates(); }));
            script(dialog);
        };
        return RunTemplateDialog(nullptr, chooser_, {templates_.Path()});
    }

    static void PressEnter(QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    }

    static void SetText(QDialog& dialog, int id, const char* text) {
        FindControlAs<QLineEdit>(&dialog, id)->setText(QString::fromUtf8(text));
    }
    static void PressOk(QDialog& dialog) { FindControlAs<QPushButton>(&dialog, IDOK)->click(); }

    test::TempDir templates_;
    TemplateChooser chooser_;
    FakeServices services_;
};

TEST_F(TemplateDialogTest, ListsTheTemplatesAndSelectsTheRememberedOne) {
    chooser_.templateName = "GREEN_FRAMES";
    chooser_.websiteTitle = "Garden";
    const int result = Run([](QDialog& dialog) {
        auto* list = FindControlAs<QTreeWidget>(&dialog, kTemplateListId);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Blue"));
        EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("green_frames"));
        EXPECT_EQ(FindSelectedListItem(list), 1);
        EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("template"));
        EXPECT_EQ(FindControlAs<QLineEdit>(&dialog, kWebsiteTitleId)->text(), QStringLiteral("Garden"));
        EXPECT_EQ(FindControlAs<QLineEdit>(&dialog, kImagesPerPageId)->text(), QStringLiteral("10"));
        // OK with no row selected takes the first.
        list->clearSelection();
        SetText(dialog, kImagesPerPageId, " 24 ");
        SetText(dialog, kWebsiteTitleId, "Summer");
        PressOk(dialog);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(services_.modal.titles, StringList{"Select a template"});
    EXPECT_EQ(chooser_.templateName, "Blue");
    EXPECT_EQ(chooser_.imagesPerPage, 24);
    EXPECT_EQ(chooser_.websiteTitle, "Summer");

    // Cancel drops what was typed.
    EXPECT_EQ(Run([](QDialog& dialog) {
                  SetText(dialog, kWebsiteTitleId, "Dropped");
                  dialog.reject();
              }),
              IDCANCEL);
    EXPECT_EQ(chooser_.websiteTitle, "Summer");
}

TEST_F(TemplateDialogTest, RefusedImagesPerPageKeepTheDialogOpenWithTheMessage) {
    chooser_.imagesPerPage = 7;
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0", "Please enter an integer between 1 and 1000."},
        {"1001", "Please enter an integer between 1 and 1000."},
        {"abc", "Please enter an integer."},
    };
    const int result = Run([&](QDialog& dialog) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            services_.messageBoxes.shown.clear();
            SetText(dialog, kImagesPerPageId, c.text);
            PressOk(dialog);
            ASSERT_EQ(services_.messageBoxes.shown.size(), 1u);
            EXPECT_EQ(services_.messageBoxes.shown[0].text, c.message);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_EQ(chooser_.imagesPerPage, 7);
        }
        SetText(dialog, kImagesPerPageId, "1000");
        PressOk(dialog);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(chooser_.imagesPerPage, 1000);
    EXPECT_EQ(chooser_.templateName, "Blue");
}

// Enter is OK's wherever the focus is, also once Tab has passed Cancel: a long title typed
// then is taken, not dropped. A button with the focus takes Enter itself.
TEST_F(TemplateDialogTest, EnterIsOkAfterTabHasPassedCancel) {
    const std::string title(500, 't');
    const int result = Run([&](QDialog& dialog) {
        dialog.activateWindow();
        QApplication::processEvents();
        auto* titleField = FindControlAs<QLineEdit>(&dialog, kWebsiteTitleId);
        FindControl(&dialog, IDCANCEL)->setFocus(Qt::TabFocusReason);
        titleField->setFocus(Qt::TabFocusReason);
        titleField->setText(QString::fromStdString(title));
        PressEnter(titleField);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(chooser_.websiteTitle, title);

    // From the list too.
    EXPECT_EQ(Run([](QDialog& dialog) {
                  auto* list = FindControlAs<QTreeWidget>(&dialog, kTemplateListId);
                  list->setCurrentItem(list->topLevelItem(1));
                  PressEnter(list);
              }),
              IDOK);
    EXPECT_EQ(chooser_.templateName, "green_frames");
}

// The templates come from a source that does not answer: the window answers and says that it
// reads them, OK (and Enter) waits, and the list fills with the remembered one selected when
// the source answers; the source is never asked on the window's thread.
TEST_F(TemplateDialogTest, TheListFillsWhenASearchFolderThatHangsAnswers) {
    test::BlockingSource source;
    chooser_.templateName = "green_frames";
    TemplateDialogWindow window(chooser_, {templates_.Path()}, nullptr,
                                source.Source<StringList, const StringList&>({"Blue", "green_frames"}));
    window.show();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return source.TimesAsked() == 1; }));
    auto* list = FindControlAs<QTreeWidget>(&window, kTemplateListId);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QString::fromUtf8(kReadingTemplatesText));
    EXPECT_FALSE(list->topLevelItem(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(FindControl(&window, IDOK)->isEnabled());
    PressEnter(FindControl(&window, kWebsiteTitleId));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(chooser_.templateName, "green_frames");

    source.Answer();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !window.ReadingTemplates(); }));
    EXPECT_FALSE(source.AskedOnThisThread());
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(FindSelectedListItem(list), 1);
    EXPECT_TRUE(FindControl(&window, IDOK)->isEnabled());
}

// Closed before its folders answer, the dialog goes at once and its late listing reaches
// neither the chooser nor the next dialog.
TEST_F(TemplateDialogTest, AListingThatAnswersLateShowsNothingStale) {
    test::BlockingSource hanging;
    {
        TemplateDialogWindow window(chooser_, {templates_.Path()}, nullptr,
                                    hanging.Source<StringList, const StringList&>({"stale_template"}));
        window.show();
        window.reject();
        EXPECT_FALSE(window.isVisible());
    }
    hanging.Answer();
    EXPECT_EQ(Run([](QDialog& dialog) {
                  auto* list = FindControlAs<QTreeWidget>(&dialog, kTemplateListId);
                  // The late listing's worker has ended and its message had the chance to land.
                  ASSERT_TRUE(test::ProcessEventsUntil([] { return ProgramWorkers().RunningCount() == 0; }));
                  QApplication::processEvents();
                  ASSERT_EQ(list->topLevelItemCount(), 2);
                  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Blue"));
                  PressOk(dialog);
              }),
              IDOK);
    EXPECT_EQ(chooser_.Rows(), (StringList{"Blue", "green_frames"}));
    EXPECT_EQ(chooser_.templateName, "Blue");
}

}  // namespace
}  // namespace kelvara
