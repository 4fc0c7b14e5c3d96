/*
 * Tests `FolderScanner` on a small real tree that the fixture builds in a fresh temporary folder.
 * The tree holds regular files, file and folder links, a broken link, a FIFO and nested folders.
 * The tests cover listing and ordering, recursive scans, the extension filter, how `SetRoot`
 * treats its path, 64-bit sizes, failing file queries and the oldest-file search. File sizes of 1
 * to 5 bytes make each total show which files were counted.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/TestSupport.h"
#include "utilities/FolderScanner.h"

namespace kelvara {
namespace {

bool Lists(const FolderScanner& scanner, const std::string& name) {
    const StringList& names = scanner.FileNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

StringList ChildNames(const FolderScanner& scanner) {
    StringList names;
    scanner.GetChildNames(names);
    return names;
}

// Sets access and modification times to whole seconds; a failed ASSERT here returns from this
// helper only, not from the test.
void SetModificationTime(const std::string& path, std::time_t time) {
    const timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// root/
//   _x.jpg a.jpg b.JPG c.jpeg Notes.txt   files of 1 to 5 bytes
//   link.jpg -> a.jpg                       a link to a file counts as a file
//   broken -> missing, fifo                 neither is a file
//   Alpha/                                  empty
//   loop -> .                               a link back to the root
//   sub/d.png  sub/deeper/e.gif
class FolderScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFile(dir_ / "_x.jpg", "1");
        test::WriteFile(dir_ / "a.jpg", "22");
        test::WriteFile(dir_ / "b.JPG", "333");
        test::WriteFile(dir_ / "c.jpeg", "4444");
        test::WriteFile(dir_ / "Notes.txt", "55555");
        // The link target is relative, so it resolves inside `dir_`.
        ASSERT_EQ(::symlink("a.jpg", (dir_ / "link.jpg").c_str()), 0);
        ASSERT_EQ(::symlink("missing", (dir_ / "broken").c_str()), 0);
        ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        ASSERT_EQ(::mkdir((dir_ / "Alpha").c_str(), 0700), 0);
        ASSERT_EQ(::symlink(".", (dir_ / "loop").c_str()), 0);
        ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((dir_ / "sub/deeper").c_str(), 0700), 0);
        test::WriteFile(dir_ / "sub/d.png", "d");
        test::WriteFile(dir_ / "sub/deeper/e.gif", "e");
        root_ = dir_.Path();
    }

    test::TempDir dir_;
    std::string root_;
};

TEST_F(FolderScannerTest, ListsRegularFilesAndSubfoldersInCaseFoldedOrder) {
    FolderScanner scanner;
    scanner.SetRoot(root_, false);
    // '_' (0x5F) sorts after 'A' (0x41) but before 'a' (0x61), so this order matches comparing
    // lower-cased names. `broken` and `fifo` are absent, while `link.jpg` is listed.
    EXPECT_EQ(scanner.FileNames(),
              (StringList{"_x.jpg", "a.jpg", "b.JPG", "c.jpeg", "link.jpg", "Notes.txt"}));
    // 17 bytes in all: `link.jpg` adds the 2 bytes of its target `a.jpg`.
    EXPECT_EQ(scanner.TotalSize(), 1u + 2 + 3 + 4 + 2 + 5);
    EXPECT_EQ(ChildNames(scanner), (StringList{"Alpha", "loop", "sub"}));

    // Without recursion the children know their path and name but were never listed.
    const FolderScanner* sub = scanner.FindChild("SUB");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->Path(), dir_ / "sub");
    EXPECT_EQ(sub->Name(), "sub");
    EXPECT_TRUE(sub->FileNames().empty());
    EXPECT_TRUE(sub->Children().IsEmpty());
    EXPECT_EQ(scanner.FindChild("nothing"), nullptr);
}

TEST_F(FolderScannerTest, RecursiveScanDescendsRealFoldersButNeverFollowsLinks) {
    ASSERT_EQ(::symlink("sub", (dir_ / "shortcut").c_str()), 0);
    FolderScanner scanner;
    scanner.SetRoot(root_, true);
    EXPECT_EQ(ChildNames(scanner), (StringList{"Alpha", "loop", "shortcut", "sub"}));
    const FolderScanner* sub = scanner.FindChild("sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->FileNames(), StringList{"d.png"});
    ASSERT_NE(sub->FindChild("deeper"), nullptr);
    EXPECT_EQ(sub->FindChild("deeper")->FileNames(), StringList{"e.gif"});

    // Links to folders are children, never listed: no endless loop, no file twice.
    for (const char* name : {"loop", "shortcut"}) {
        const FolderScanner* link = scanner.FindChild(name);
        ASSERT_NE(link, nullptr) << name;
        EXPECT_TRUE(link->FileNames().empty()) << name;
        EXPECT_TRUE(link->Children().IsEmpty()) << name;
    }

    // Bare names for the top folder, full paths below it.
    StringList files;
    // With the third argument true, subfolders' files are added too; only `Notes.txt` of the top
    // folder matches the filter.
    scanner.CollectFiles(files, "png,gif,txt", true, false);
    EXPECT_EQ(files, (StringList{"Notes.txt", dir_ / "sub/d.png", dir_ / "sub/deeper/e.gif"}));
}

TEST_F(FolderScannerTest, ExtensionFilterMatchesUpperCasedSubstrings) {
    FolderScanner scanner;
    scanner.SetRoot(root_, false);
    struct Case {
        const char* extensions;
        StringList expected;
    };
    // The filter is upper-cased and matched as a substring of the whole upper-cased name. "JPG" is
    // not inside "C.JPEG", "NOTE" matches through the name, CR and LF are dropped, " JPEG" keeps
    // its blank and matches nothing, and ",,," holds only empty entries, which lets every file
    // through.
    const Case cases[] = {
        {"", {"_x.jpg", "a.jpg", "b.JPG", "c.jpeg", "link.jpg", "Notes.txt"}},
        {"jpg", {"_x.jpg", "a.jpg", "b.JPG", "link.jpg"}},  // 'JPEG' holds no 'JPG'
        {"jpg,\r\njpeg", {"_x.jpg", "a.jpg", "b.JPG", "c.jpeg", "link.jpg"}},
        {"note", {"Notes.txt"}},       // any substring matches
        {"TXT, jpeg", {"Notes.txt"}},  // ' jpeg' keeps its blank
        {",,,", {"_x.jpg", "a.jpg", "b.JPG", "c.jpeg", "link.jpg", "Notes.txt"}},
    };
    for (const Case& c : cases) {
        // The leading "kept" shows that `CollectFiles` appends to the list instead of clearing it.
        StringList names{"kept"};
        scanner.CollectFiles(names, c.extensions, false, false);
        StringList expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(names, expected) << "extensions '" << c.extensions << "'";
    }
    StringList paths;
    scanner.CollectFilePaths(paths, "jpeg", false);
    EXPECT_EQ(paths, StringList{dir_ / "c.jpeg"});
}

TEST_F(FolderScannerTest, SetRootStripsTheTrailingSeparatorAndSkipsARepeatedPath) {
    std::string withSeparator = root_ + "/";
    FolderScanner scanner;
    scanner.SetRoot(withSeparator, false);
    EXPECT_EQ(withSeparator, root_);  // the caller's own text changed
    EXPECT_EQ(scanner.Path(), root_);

    test::WriteFile(dir_ / "new.jpg", "n");
    // A path equal to the current root skips the scan; only `Scan` re-reads the folder and picks
    // up `new.jpg`.
    scanner.SetRoot(withSeparator, false);  // same path: the earlier listing stays
    EXPECT_FALSE(Lists(scanner, "new.jpg"));
    EXPECT_TRUE(scanner.Scan(false));
    EXPECT_TRUE(Lists(scanner, "new.jpg"));

    // The root folder keeps its only separator and has an empty name.
    std::string rootFolder = "/";
    FolderScanner rootScanner;
    rootScanner.SetRoot(rootFolder, false);
    EXPECT_EQ(rootFolder, "/");
    EXPECT_EQ(rootScanner.Path(), "/");
    EXPECT_EQ(rootScanner.Name(), "");
    EXPECT_FALSE(rootScanner.Children().IsEmpty());
}

TEST_F(FolderScannerTest, FoldersDifferingOnlyInCaseAreDifferentFolders) {
    ASSERT_EQ(::mkdir((dir_ / "Photos").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir_ / "photos").c_str(), 0700), 0);
    test::WriteFile(dir_ / "Photos/upper.jpg", "u");
    test::WriteFile(dir_ / "photos/lower.jpg", "l");
    FolderScanner scanner;
    std::string upper = dir_ / "Photos";
    std::string lower = dir_ / "photos";
    scanner.SetRoot(upper, false);
    // This path differs from the first only in case, yet it is treated as new and rescanned, so
    // the repeated-path check is case-sensitive.
    scanner.SetRoot(lower, false);
    EXPECT_EQ(scanner.FileNames(), StringList{"lower.jpg"});
}

TEST_F(FolderScannerTest, MissingOrEmptyPathLeavesTheScannerEmpty) {
    FolderScanner scanner;
    std::string empty;
    scanner.SetRoot(empty, true);
    EXPECT_EQ(scanner.Path(), "");
    EXPECT_TRUE(scanner.FileNames().empty());
    // `Scan` still reports true on an empty path but lists nothing.
    EXPECT_TRUE(scanner.Scan(false));  // an empty path lists nothing, not the working folder
    EXPECT_TRUE(scanner.FileNames().empty());

    scanner.SetRoot(root_, true);
    ASSERT_FALSE(scanner.FileNames().empty());
    std::string missing = dir_ / "missing";
    // Moving to a missing folder clears the earlier root's files, children and size, while `Name`
    // still takes the last path component.
    scanner.SetRoot(missing, true);
    EXPECT_TRUE(scanner.FileNames().empty());
    EXPECT_TRUE(scanner.Children().IsEmpty());
    EXPECT_EQ(scanner.TotalSize(), 0u);
    EXPECT_EQ(scanner.Name(), "missing");
}

TEST_F(FolderScannerTest, MyComputerIsNoFolderEvenWhenOneHasItsName) {
    // "|" is a valid relative folder name on Linux; the folder tree's "My Computer" text must
    // still list nothing, wherever the program was started.
    ASSERT_EQ(::mkdir((dir_ / "|").c_str(), 0700), 0);
    test::WriteFile(dir_ / "|/photo.jpg", "p");
    const std::string previous = std::filesystem::current_path();
    // In the root folder, "|" names the real folder just made, so an empty result comes from the
    // scanner, not from a missing folder.
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    for (const char* text : {"|", "|/"}) {
        FolderScanner scanner;
        std::string path = text;
        scanner.SetRoot(path, true);
        EXPECT_TRUE(scanner.FileNames().empty()) << text;
        EXPECT_TRUE(scanner.Children().IsEmpty()) << text;
        EXPECT_TRUE(scanner.Scan(true));
        EXPECT_TRUE(scanner.FileNames().empty()) << text;
    }
    ASSERT_EQ(::chdir(previous.c_str()), 0);
}

TEST_F(FolderScannerTest, ByteOrderSortsAndRenaming) {
    FolderScanner scanner;
    scanner.SetRoot(root_, false);
    scanner.SortFileNames();
    // Byte order: 'N' (0x4E) comes before '_' (0x5F), which comes before the lower-case letters.
    EXPECT_EQ(scanner.FileNames(),
              (StringList{"Notes.txt", "_x.jpg", "a.jpg", "b.JPG", "c.jpeg", "link.jpg"}));
    ASSERT_EQ(::mkdir((dir_ / "Zed").c_str(), 0700), 0);
    scanner.Scan(false);
    scanner.SortChildren();
    // 'Z' (0x5A) sorts before 'l', so "Zed" follows "Alpha" and precedes "loop".
    EXPECT_EQ(ChildNames(scanner), (StringList{"Alpha", "Zed", "loop", "sub"}));

    scanner.SetNameAndRescan("OTHER");
    EXPECT_EQ(scanner.Name(), "OTHER");
    ASSERT_NE(scanner.FindChild("sub"), nullptr);
    // Although `SetRoot` was not recursive, the rescan after renaming lists `sub`'s files.
    EXPECT_EQ(scanner.FindChild("sub")->FileNames(), StringList{"d.png"});  // rescanned deep
}

TEST_F(FolderScannerTest, FileTimesAndSizesAreSixtyFourBit) {
    const std::string big = dir_ / "big.tif";
    const int descriptor = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    // 5 << 30 is 5,368,709,120, beyond 32 bits. `ftruncate` makes a sparse file, so no data is
    // written.
    constexpr std::uint64_t kFiveGiB = 5ull << 30;
    const bool sparse = ::ftruncate(descriptor, static_cast<off_t>(kFiveGiB)) == 0;
    ::close(descriptor);
    ASSERT_TRUE(sparse);
    SetModificationTime(big, 1'000'000'000);

    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::time_t created = 0;
    ASSERT_TRUE(GetFileTimes(big, size, modified, created));
    EXPECT_EQ(size, kFiveGiB);
    EXPECT_EQ(modified, 1'000'000'000);
    EXPECT_GT(created, 0);

    FolderScanner scanner;
    scanner.SetRoot(root_, false);
    // The fixture's 17 bytes plus the big file.
    EXPECT_EQ(scanner.TotalSize(), kFiveGiB + 17);

    // A missing path, a FIFO and a folder all fail, and the sentinels 7, 8 and 9 show that the
    // outputs are left untouched.
    for (const std::string& path : {dir_ / "missing", dir_ / "fifo", dir_ / "sub"}) {
        std::uint64_t untouchedSize = 7;
        std::time_t untouchedModified = 8;
        std::time_t untouchedCreated = 9;
        EXPECT_FALSE(GetFileTimes(path, untouchedSize, untouchedModified, untouchedCreated))
            << path;
        EXPECT_EQ(untouchedSize, 7u);
        EXPECT_EQ(untouchedModified, 8);
        EXPECT_EQ(untouchedCreated, 9);
    }
}

TEST_F(FolderScannerTest, FindOldestFileTakesTheFirstOfTheEarliest) {
    FolderScanner scanner;
    scanner.SetRoot(root_, false);
    // `utimensat` with flags 0 follows links, so `link.jpg`'s time lands on `a.jpg`; both are set
    // to 2000 anyway.
    for (const std::string& name : scanner.FileNames()) SetModificationTime(dir_ / name, 2000);
    SetModificationTime(dir_ / "b.JPG", 1000);
    SetModificationTime(dir_ / "Notes.txt", 1000);
    std::time_t time = 0;
    // Both `b.JPG` and `Notes.txt` are at 1000; `b.JPG` comes first in listing order and wins.
    EXPECT_EQ(scanner.FindOldestFile(time), dir_ / "b.JPG");
    EXPECT_EQ(time, 1000);

    FolderScanner empty;
    std::string alpha = dir_ / "Alpha";
    empty.SetRoot(alpha, false);
    time = 42;
    // An empty folder gives an empty path and leaves the time at 42.
    EXPECT_EQ(empty.FindOldestFile(time), "");
    EXPECT_EQ(time, 42);
}

}  // namespace
}  // namespace kelvara
