#include "publishing/TemplateDialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "platform/qt/QtText.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "utilities/ui/ControlHelpers.h"

namespace kelvara {
namespace {

class TemplateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Blue", "green_frames"}) std::filesystem::create_directories(templates_ / name);
    }

    // Opens the dialog over chooser_ and runs `script` on it while it is shown.
    int Run(const std::function<void(QDialog&)>& script) {
        services_.modal.script = script;
        return RunTemplateDialog(nullptr, chooser_, {templates_.Path()});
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

}  // namespace
}  // namespace kelvara
