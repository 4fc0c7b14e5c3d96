/*
 * Checks FolderTree's path helpers without any tree widget. TemporaryHome gives each test its own
 * home, and ScopedEnvironment sets XDG_DESKTOP_DIR for a scope. These back the checks on how the
 * desktop folder is found. The other checks cover listing the visible subfolders of a folder,
 * building a node's folder path, and matching a typed path to one of the tree's roots (desktop, My
 * Documents or a drive under My Computer) with the components still to walk. MatchRootFolder then
 * turns a match back into its root folder.
 */
#include "shell/FolderTree.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

TEST(FolderTreeTest, DesktopFollowsUserDirsAndFallsBackToHome) {
    TemporaryHome home;
    EXPECT_EQ(HomeFolder(), home.Path());
    // With neither user-dirs.dirs nor the variable, both the home and the desktop are the home
    // folder.
    EXPECT_EQ(DesktopFolder(), home.Path()) << "no user-dirs.dirs, no variable";

    MakeFolder(home / "Schreibtisch");
    WriteFile(home / ".config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    // "$HOME" in the file is replaced by the home, and the desktop line is picked out from among
    // the others.
    EXPECT_EQ(DesktopFolder(), home / "Schreibtisch");

    // The folder named does not exist: the home folder stands in, as it does for the variable.
    WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    EXPECT_EQ(DesktopFolder(), home.Path());

    MakeFolder(home / "elsewhere");
    WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + (home / "elsewhere") + "/\"\n");
    EXPECT_EQ(DesktopFolder(), home / "elsewhere") << "absolute path, trailing separator dropped";

    ::unlink((home / ".config/user-dirs.dirs").c_str());
    const ScopedEnvironment variable("XDG_DESKTOP_DIR", home / "Schreibtisch");
    // Once the file is removed, the variable names the desktop.
    EXPECT_EQ(DesktopFolder(), home / "Schreibtisch");

    const TreeRoots roots = CurrentTreeRoots();
    EXPECT_EQ(roots.desktop, home / "Schreibtisch");
    EXPECT_EQ(roots.myDocuments, home.Path());
}

// ".hidden", the file, the link to a file and the broken link are left out, and the link to a
// folder is kept. The names sort ignoring case: a, b, C, link, Trip.2004. A bad or missing path
// gives an empty list, and "/" never yields "//".
TEST(FolderTreeTest, ListsVisibleSubfoldersSortedWithDotsInNames) {
    TempDir dir;
    for (const char* name : {"b", "Trip.2004", "a", ".hidden", "C"}) MakeFolder(dir / name);
    WriteFile(dir / "file.txt", "x");
    ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "file.txt").c_str(), (dir / "filelink").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "broken").c_str()), 0);

    EXPECT_EQ(ListSubfolders(dir.Path()),
              (StringList{dir / "a", dir / "b", dir / "C", dir / "link", dir / "Trip.2004"}));
    EXPECT_EQ(ListSubfolders(dir.Path() + "/"), ListSubfolders(dir.Path()));
    EXPECT_TRUE(ListSubfolders("|").empty());
    EXPECT_TRUE(ListSubfolders(dir / "missing").empty());
    for (const std::string& folder : ListSubfolders("/")) EXPECT_EQ(folder.find("//"), std::string::npos) << folder;
}

TEST(FolderTreeTest, NodePathsEndWithASeparator) {
    // Components join the root with single separators, and the result always ends with one '/',
    // even for "/" alone.
    EXPECT_EQ(NodeFolderPath("/home/anna", {"Photos", "2004"}), "/home/anna/Photos/2004/");
    EXPECT_EQ(NodeFolderPath("/", {}), "/");
    EXPECT_EQ(NodeFolderPath("/", {"media"}), "/media/");
    EXPECT_EQ(NodeFolderPath("/home/anna/Desktop", {}), "/home/anna/Desktop/");
}

// The tree's roots in a temporary home: My Documents is the home, the desktop a folder in it.
class SelectPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeFolder(home / "Desktop");
        MakeFolder(home / "Desktop/Trip.2004");
        MakeFolder(home / "Photos");
        MakeFolder(home / "Photos/2004");
        MakeFolder(home / "Photos/.cache");
        MakeFolder(home / "Desktopper");
        // Photos is also given as a removable drive, and the last drive lies directly under "/".
        // Desktopper exists to test that a name prefix is not a folder prefix.
        roots = {home / "Desktop", home.Path()};
        drives = {{"/", DriveKind::Fixed}, {home / "Photos", DriveKind::Removable}, {"/kelvara-test-drive", DriveKind::Removable}};
    }

    TemporaryHome home;
    TreeRoots roots;
    std::vector<DriveNode> drives;
};

TEST_F(SelectPathTest, MatchesRootsByFolderPrefix) {
    using Root = TreePathMatch::Root;
    struct Case {
        std::string path;
        Root root;
        std::string drive;
        StringList components;
    };
    const std::string h = home.Path();
    // The drive case "/kelvara-test-drive-2" shows the same rule: it only begins with the drive's
    // name, so it belongs to "/" with one component.
    const std::vector<Case> cases = {
        // The desktop lies inside My Documents; the longer root wins.
        {h + "/Desktop/Trip.2004/", Root::Desktop, "", {"Trip.2004"}},
        {h + "/Desktop", Root::Desktop, "", {}},
        {h + "/Photos/2004", Root::MyDocuments, "", {"Photos", "2004"}},
        {h + "/", Root::MyDocuments, "", {}},
        // "Desktopper" begins with the desktop's name but is not below it.
        {h + "/Desktopper", Root::MyDocuments, "", {"Desktopper"}},
        // Only the text counts: the disk decides later how deep the tree gets.
        {h + "/Photos/2004/missing/deeper", Root::MyDocuments, "", {"Photos", "2004", "missing", "deeper"}},
        {h + "/Photos/.cache", Root::MyDocuments, "", {"Photos", ".cache"}},
        {h + "/nothing", Root::MyDocuments, "", {"nothing"}},
        // The home's name appearing later in a path, or a different case, is no match.
        {"/srv/backup" + h + "/Photos", Root::MyComputer, "/", {}},
        {ToUpper(h) + "/PHOTOS", Root::MyComputer, "/", {}},
        {"/", Root::MyComputer, "/", {}},
        {"/usr/share", Root::MyComputer, "/", {"usr", "share"}},
        {"/kelvara-test-drive/DCIM", Root::MyComputer, "/kelvara-test-drive", {"DCIM"}},
        {"/kelvara-test-drive-2", Root::MyComputer, "/", {"kelvara-test-drive-2"}},
        {"|", Root::MyComputer, "", {}},
        {"", Root::None, "", {}},
        {"relative/path", Root::None, "", {}},
    };
    for (const Case& c : cases) {
        const TreePathMatch match = MatchTreePath(c.path, roots, drives);
        EXPECT_EQ(match.root, c.root) << c.path;
        EXPECT_EQ(match.drive, c.drive) << c.path;
        // The temporary home's own components are not known ahead, so these paths check only a
        // count: one component per '/', as "/usr/share" gives two.
        if (c.path.starts_with("/srv") || c.path.starts_with(ToUpper(h))) {
            // Walked from "/": the components are the whole path.
            EXPECT_EQ(match.components.size(), static_cast<std::size_t>(std::count(c.path.begin(), c.path.end(), '/')))
                << c.path;
            continue;
        }
        EXPECT_EQ(match.components, c.components) << c.path;
    }
}

TEST_F(SelectPathTest, DesktopEqualToHomeGoesToMyDocuments) {
    // When the desktop is the home, a path below it goes to My Documents, whose root folder is the
    // home.
    roots.desktop = home.Path();
    const TreePathMatch match = MatchTreePath(home / "Photos", roots, drives);
    EXPECT_EQ(match.root, TreePathMatch::Root::MyDocuments);
    EXPECT_EQ(MatchRootFolder(match, roots), home.Path());
}

TEST_F(SelectPathTest, AMountBelowHomeStillBelongsToMyDocuments) {
    // The tree shows the home's folders under My Documents, whatever is mounted there.
    const TreePathMatch match = MatchTreePath(home / "Photos/2004", roots, drives);
    EXPECT_EQ(match.root, TreePathMatch::Root::MyDocuments);
    EXPECT_EQ(match.components, (StringList{"Photos", "2004"}));
    EXPECT_EQ(MatchRootFolder(match, roots), home.Path());
}

}  // namespace
}  // namespace kelvara::test
