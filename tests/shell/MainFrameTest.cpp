// The main frame with its panes and the hidden Dialog-mode window, joined as the program
// joins them, on the offscreen platform with the fake services and an in-memory registry.
#include "shell/MainFrame.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScrollBar>

#include <filesystem>

#include "forms/ControlIds.h"
#include "forms/FormHooks.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "platform/RegistryStore.h"
#include "platform/qt/QtText.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "shell/Application.h"
#include "publishing/PhotoPackage.h"
#include "shell/PhotoView.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ScopedCurrentUser.h"
#include "tests/support/ScopedResource.h"

namespace kelvara::test {
namespace {

class MainFrameTest : public ::testing::Test {
protected:
    MainFrameTest() {
        for (const char* folder : {"Pictures/Start", "Pictures/Trip"}) std::filesystem::create_directories(home / folder);
        frame = std::make_unique<CMainFrame>([this] { return std::vector<DriveNode>{{home.Path(), DriveKind::Fixed}}; });
        InstallApplicationHooks(*frame);
        frame->OnCreateClient();
        JoinApplicationWindows(*frame, dialog);
        // As the program starts: the tree's first selection, which the form replaces once.
        SelectFirstTreeNode(*frame);
        frame->show();
    }
    ~MainFrameTest() override {
        frame.reset();
        ApplicationFormHooks() = {};
    }

    std::string TreeFolder() const { return frame->Tree()->GetItemPath(frame->Tree()->currentItem()); }
    std::string BrowserFolder() const { return frame->Photos()->View()->Folder(); }
    void Click(QWidget* window, int id) { FindControlAs<QAbstractButton>(window, id)->click(); }

    // Put back after the windows have gone; the application's hooks register the player.
    const ScopedCurrentUser user{RegistryStore::CreateInMemory()};
    const ScopedResource player{kPackagePlayerId, kPackagePlayerId, ResourceProvider{}};
    FakeServices services;
    TemporaryHome home;
    CLumoDlg dialog;
    std::unique_ptr<CMainFrame> frame;
};

// "browse..." used to change only the edit: the tree and the browser stayed on the old folder.
TEST_F(MainFrameTest, BrowsingForTheInputFolderMovesTheTreeAndTheBrowser) {
    LumoForm* form = frame->Form();
    SetWindowText(FindControl(form, form_ids::kInput), home / "Pictures/Start");
    services.pickers.folderAnswer = home / "Pictures/Trip";
    Click(form, form_ids::kBrowseInput);
    EXPECT_EQ(services.pickers.folderRequests, StringList{home / "Pictures/Start"});
    EXPECT_EQ(WindowText(FindControl(form, form_ids::kInput)), home / "Pictures/Trip");
    EXPECT_EQ(TreeFolder(), home / "Pictures/Trip/");
    EXPECT_EQ(BrowserFolder(), home / "Pictures/Trip/");
    EXPECT_EQ(WindowText(FindControl(form, form_ids::kOutput)), home / "Pictures/Trip/out");

    // A cancelled choice changes nothing.
    services.pickers.folderAnswer.clear();
    Click(form, form_ids::kBrowseInput);
    EXPECT_EQ(TreeFolder(), home / "Pictures/Trip/");
}

// The tree used to open 200 pixels wide whatever it showed, cutting a drive's mount point off
// (the fixture's drive is a long temporary path).
TEST_F(MainFrameTest, TheTreeOpensAsWideAsItsLabelsNeed) {
    QCoreApplication::processEvents();
    EXPECT_GT(frame->Tree()->width(), 200);
    EXPECT_EQ(frame->Tree()->horizontalScrollBar()->maximum(), 0);  // every label shown whole
}

// The windows reach each other only through what the application joined: the title is set
// when the panes are built, and each toggle hands over to the other interface.
TEST_F(MainFrameTest, TheJoinedWindowsHandOverToEachOther) {
    EXPECT_EQ(frame->windowTitle().toStdString().rfind("Kelvara by Norvale Software (", 0), 0u);
    LumoForm* form = frame->Form();
    SetWindowText(FindControl(form, form_ids::kPercent), "37");
    Click(form, form_ids::kToggle);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(WindowText(FindControl(&dialog, form_ids::kPercent)), "37");

    SetWindowText(FindControl(&dialog, form_ids::kInput), home / "Pictures/Trip");
    Click(&dialog, form_ids::kToggle);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(TreeFolder(), home / "Pictures/Trip/");
    EXPECT_EQ(BrowserFolder(), home / "Pictures/Trip/");

    // Closing the frame takes the hidden window down with it.
    Click(form, form_ids::kToggle);
    ASSERT_TRUE(dialog.isVisible());
    frame->close();
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace kelvara::test
