/*
 * Checks the folder commands the tree runs: choosing the next free "New Folder" name, making that
 * folder on disk, renaming a folder without replacing anything, and starting a search that hands
 * its folder back to a window. The name tests work on plain lists. The disk tests run in a
 * temporary folder, and the search test runs the event loop until the posted step arrives.
 */
#include "shell/FolderCommands.h"

#include <gtest/gtest.h>

#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

TEST(FolderCommandsTest, NewFolderNamesCountUpIgnoringCase) {
    struct Case {
        StringList existing;
        std::string expected;
    };
    // Names are matched without case, and the lowest free number is chosen: with "New Folder" and
    // "New Folder (3)" taken the answer is "New Folder (2)", and a lone "New Folder (2)" leaves
    // the plain name free.
    const std::vector<Case> cases = {
        {{}, "New Folder"},
        {{"Photos"}, "New Folder"},
        {{"New Folder"}, "New Folder (2)"},
        {{"new folder"}, "New Folder (2)"},
        {{"New Folder", "New Folder (2)"}, "New Folder (3)"},
        {{"New Folder", "New Folder (3)"}, "New Folder (2)"},
        {{"New Folder (2)"}, "New Folder"},
    };
    for (const Case& c : cases) EXPECT_EQ(NextNewFolderName(c.existing), c.expected) << testing::PrintToString(c.existing);
}

TEST(FolderCommandsTest, NewFolderCreatesTheNextFreeName) {
    TempDir dir;
    EXPECT_EQ(CreateNewFolder(dir.Path() + "/"), dir / "New Folder");
    // The same folder given without its trailing slash still sees the first folder made, so the
    // count reaches 2.
    EXPECT_EQ(CreateNewFolder(dir.Path()), dir / "New Folder (2)");
    // A file takes a name as well as a folder does.
    WriteFile(dir / "New Folder (3)", "x");
    // A file holds "New Folder (3)", so the count passes over it to 4.
    EXPECT_EQ(CreateNewFolder(dir.Path()), dir / "New Folder (4)");
    EXPECT_TRUE(IsFolderAt(dir / "New Folder (2)"));
    EXPECT_TRUE(IsFolderAt(dir / "New Folder (4)"));

    // The My Computer path "|" and a folder that is not there both give an empty path.
    EXPECT_EQ(CreateNewFolder("|"), "");
    EXPECT_EQ(CreateNewFolder(dir / "missing"), "");
}

TEST(FolderCommandsTest, RenameNeverReplacesAndRefusesBadNames) {
    TempDir dir;
    MakeFolder(dir / "Trip");
    WriteFile(dir / "Trip/photo.jpg", "photo");
    MakeFolder(dir / "Empty");
    WriteFile(dir / "notes", "notes");

    struct Case {
        std::string newName;
        RenameResult expected;
    };
    const std::vector<Case> refused = {
        {"Empty", RenameResult::NameTaken},  // rename() would silently drop the empty folder
        {"notes", RenameResult::NameTaken},
        {"a/b", RenameResult::BadName},
        {"..", RenameResult::BadName},
        {".", RenameResult::BadName},
        {"/", RenameResult::BadName},
        {"", RenameResult::Unchanged},
        {"Trip", RenameResult::Unchanged},
    };
    // Each refusal must leave the folder's photo, the empty folder and the file as they were; an
    // empty or unchanged name reports Unchanged instead.
    for (const Case& c : refused) {
        EXPECT_EQ(RenameFolder(dir / "Trip", c.newName), c.expected) << c.newName;
        EXPECT_EQ(ReadFile(dir / "Trip/photo.jpg"), "photo") << c.newName;
        EXPECT_TRUE(IsFolderAt(dir / "Empty")) << c.newName;
        EXPECT_EQ(ReadFile(dir / "notes"), "notes") << c.newName;
    }
    // The name with a slash made no folder "a" on the way.
    EXPECT_FALSE(FileExists(dir / "a"));

    EXPECT_EQ(RenameFolder(dir / "Trip", "Trip.2004"), RenameResult::Renamed);
    EXPECT_EQ(ReadFile(dir / "Trip.2004/photo.jpg"), "photo");
    EXPECT_FALSE(IsFolderAt(dir / "Trip"));
    EXPECT_EQ(RenameFolder(dir / "Trip", "Other"), RenameResult::Failed) << "the folder has gone";
    EXPECT_EQ(RenameFolder("|", "Other"), RenameResult::Failed);
}

TEST(FolderCommandsTest, SearchPostsTheFolderToTheTree) {
    std::vector<std::string> folders;
    Inbox tree;
    tree.On<WM_SEARCH_FOLDER_STEP>([&](WM_SEARCH_FOLDER_STEP& step) { folders.push_back(step.folder); });
    // The "|" path is refused at once; a real folder arrives only once the event loop delivers the
    // posted step.
    EXPECT_FALSE(StartFolderSearch(tree.Handle(), "|"));
    ASSERT_TRUE(StartFolderSearch(tree.Handle(), "/home/anna/Photos/"));
    ASSERT_TRUE(DeliverUntil([&] { return !folders.empty(); }));
    EXPECT_EQ(folders, StringList{"/home/anna/Photos/"});
}

}  // namespace
}  // namespace kelvara::test
