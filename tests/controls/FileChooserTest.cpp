/*
 * Checks FileChooser against the fake pickers and message boxes of FakeServices, which record each
 * file request and answer from scripted lists. Save browsing returns the picked path, appends a
 * default extension unless the name already holds it, asks before a path made by appending would
 * replace a file, and remembers the last folder and filter across calls. Open browsing returns the
 * path as picked.
 */
#include "controls/FileChooser.h"

#include "platform/ui/FakeServices.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

// The pipe-separated filter form, ending in "||"; the picker receives it rewritten as "Executables
// (*.exe);;All Files (*)".
constexpr const char* kPackageFilter = "Executables (*.exe)|*.exe|All Files (*.*)|*.*||";

TEST(FileChooser, CancelKeepsFolderAndFilter) {
    FakeServices services;
    FileChooser chooser;
    services.pickers.filesAnswer = {"/packages/saver.exe"};
    EXPECT_EQ(chooser.Browse(kPackageFilter, "exe", "/start"), "/packages/saver.exe");
    services.pickers.filesAnswer.clear();
    // An empty answer list stands for a cancelled picker, so Browse returns "". The empty filter
    // and folder passed here fall back to those stored by the first choice, as the second request
    // shows.
    EXPECT_EQ(chooser.Browse("", "exe", ""), "");
    EXPECT_EQ(chooser.Folder(), "/packages");
    EXPECT_EQ(chooser.Filter(), kPackageFilter);
    ASSERT_EQ(services.pickers.fileRequests.size(), 2u);
    EXPECT_EQ(services.pickers.fileRequests[0].initialFolder, "/start");
    EXPECT_EQ(services.pickers.fileRequests[1].initialFolder, "/packages");  // the previous choice's folder
    EXPECT_EQ(services.pickers.fileRequests[1].filter, QStringLiteral("Executables (*.exe);;All Files (*)"));
    EXPECT_TRUE(services.pickers.fileRequests[1].save);
}

TEST(FileChooser, DefaultExtensionTable) {
    struct Case {
        const char* chosen;
        const char* extension;
        const char* returned;
    };
    // Here ".exe" is matched without regard to case, and a name with some other extension still
    // gets the default appended.
    const Case cases[] = {
        {"/p/saver", "exe", "/p/saver.exe"},
        {"/p/SAVER.EXE", "exe", "/p/SAVER.EXE"},
        {"/p/saver.exe.bak", "exe", "/p/saver.exe.bak"},  // containment, not the ending
        {"/p/saver.scr", "exe", "/p/saver.scr.exe"},
        {"/p/saver", "", "/p/saver"},  // no default extension: the name as chosen, no lone "."
        {"/p/saver.scr", "", "/p/saver.scr"},
    };
    for (const Case& c : cases) {
        FakeServices services;
        FileChooser chooser;
        services.pickers.filesAnswer = {c.chosen};
        EXPECT_EQ(chooser.Browse(kPackageFilter, c.extension, ""), c.returned) << c.chosen << " " << c.extension;
        EXPECT_TRUE(services.messageBoxes.shown.empty()) << c.chosen;
    }
}

TEST(FileChooser, AnAppendedNameThatExistsIsAskedAboutFirst) {
    test::TempDir folder;
    test::WriteFile(folder / "saver.exe", "old");
    FakeServices services;
    FileChooser chooser;
    services.pickers.filesAnswer = {folder / "saver"};  // the typed name does not exist
    // IDNO sends the chooser back to the picker, which gives the same answer; IDYES then accepts
    // it, hence two boxes and two file requests.
    services.messageBoxes.answers = {IDNO, IDYES};
    EXPECT_EQ(chooser.Browse(kPackageFilter, "exe", ""), folder / "saver.exe");
    ASSERT_EQ(services.messageBoxes.shown.size(), 2u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, "saver.exe already exists.\nDo you want to replace it?");
    EXPECT_EQ(services.pickers.fileRequests.size(), 2u);  // "no" chose again
    // Browse only chooses a path: the file it would replace keeps its contents.
    EXPECT_EQ(test::ReadFile(folder / "saver.exe"), "old");
}

TEST(FileChooser, OpenKeepsThePathAndFolderOf) {
    FakeServices services;
    FileChooser chooser;
    services.pickers.filesAnswer = {"/marks/logo"};
    EXPECT_EQ(chooser.BrowseOpen("Images|*.bmp;*.jpg||", ""), "/marks/logo");
    EXPECT_FALSE(services.pickers.fileRequests[0].save);
    EXPECT_EQ(chooser.Folder(), "/marks");
    // A path without a separator is returned unchanged as its own folder.
    EXPECT_EQ(FileChooser::FolderOf("logo.bmp"), "logo.bmp");
    EXPECT_EQ(FileChooser::FolderOf("/a/b/c.jpg"), "/a/b");
}

}  // namespace
}  // namespace kelvara
