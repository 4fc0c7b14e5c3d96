#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileException.h"
#include "tests/support/TestSupport.h"
#include "utilities/TextFiles.h"

namespace kelvara {
namespace {

class TextFilesTest : public ::testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(TextFilesTest, ReadTurnsCrLfIntoLfAndAppends) {
    test::WriteFile(dir_ / "crlf.txt", "a\r\nb\rc\r\n");
    std::string text = "head:";
    ReadTextFile(dir_ / "crlf.txt", text);
    EXPECT_EQ(text, "head:a\nb\rc\n");  // a lone CR stays

    test::WriteFile(dir_ / "empty.txt", "");
    ReadTextFile(dir_ / "empty.txt", text);
    EXPECT_EQ(text, "head:a\nb\rc\n");

    test::WriteFile(dir_ / "nul.txt", std::string("ab\0cd", 5));
    std::string cut;
    ReadTextFile(dir_ / "nul.txt", cut);
    EXPECT_EQ(cut, "ab");
}

TEST_F(TextFilesTest, WriteUsesCrLfAndRoundTrips) {
    const std::string page = "<html>\n<body>\xC3\xA9</body>\n</html>";
    ASSERT_TRUE(WriteTextFile(dir_ / "page.htm", page));
    EXPECT_EQ(test::ReadFile(dir_ / "page.htm"), "<html>\r\n<body>\xC3\xA9</body>\r\n</html>");
    std::string readBack;
    ReadTextFile(dir_ / "page.htm", readBack);
    EXPECT_EQ(readBack, page);

    // An existing file is truncated; an empty text leaves an empty file.
    ASSERT_TRUE(WriteTextFile(dir_ / "page.htm", ""));
    EXPECT_EQ(test::ReadFile(dir_ / "page.htm"), "");

    ASSERT_TRUE(WriteTextFile(dir_ / "nul.txt", std::string("ab\0cd", 5)));
    EXPECT_EQ(test::ReadFile(dir_ / "nul.txt"), "ab");
    ASSERT_TRUE(WriteTextFileCount(dir_ / "count.txt", std::string("a\nb\0c", 5), 4));
    EXPECT_EQ(test::ReadFile(dir_ / "count.txt"), std::string("a\r\nb\0", 5));
    ASSERT_TRUE(WriteTextFileCount(dir_ / "count.txt", "ab", 1000));  // cut to the text
    EXPECT_EQ(test::ReadFile(dir_ / "count.txt"), "ab");
}

TEST_F(TextFilesTest, FailuresAreReportedNotHidden) {
    // Missing folder, a folder path and a FIFO: nothing is written and false comes back.
    EXPECT_FALSE(WriteTextFile(dir_ / "missing/page.htm", "x"));
    EXPECT_FALSE(WriteTextFile(dir_.Path(), "x"));
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(WriteTextFile(dir_ / "fifo", "x"));  // would block without a reader

    std::string text = "unchanged";
    struct Case {
        std::string path;
        int error;
    };
    for (const Case& c : {Case{dir_ / "missing.txt", ENOENT}, Case{dir_.Path(), EISDIR},
                          Case{dir_ / "fifo", EINVAL}}) {
        try {
            ReadTextFile(c.path, text);
            ADD_FAILURE() << "no exception for " << c.path;
        } catch (const FileException& error) {
            EXPECT_EQ(error.Path(), c.path);
            EXPECT_EQ(error.Error(), c.error) << c.path;
        }
    }
    EXPECT_EQ(text, "unchanged");
}

// A page that does not fit never replaces the one there: the old page stays whole and no
// part of the new one is left beside it.
TEST_F(TextFilesTest, AWriteThatDoesNotFitLeavesTheOldFileWhole) {
    const test::FullFolder full([](const std::string& folder) { test::WriteFile(folder + "/index.htm", "old page"); });
    if (!full.Available()) GTEST_SKIP() << full.Why();
    EXPECT_FALSE(WriteTextFile(full / "index.htm", std::string(200 * 1024, 'x')));
    EXPECT_FALSE(WriteTextFile(full / "page2.htm", "a new page"));
    EXPECT_EQ(test::ReadFile(full / "index.htm"), "old page");
    EXPECT_FALSE(test::FileExists(full / "page2.htm"));
}

TEST_F(TextFilesTest, CanOpenFileOnlyForReadableRegularFiles) {
    test::WriteFile(dir_ / "a.jpg", "x");
    ASSERT_EQ(::symlink("a.jpg", (dir_ / "link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("gone.jpg", (dir_ / "broken.jpg").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(CanOpenFile(dir_ / "a.jpg"));
    EXPECT_TRUE(CanOpenFile(dir_ / "link.jpg"));
    EXPECT_FALSE(CanOpenFile(dir_ / "broken.jpg"));
    EXPECT_FALSE(CanOpenFile(dir_ / "missing.jpg"));
    EXPECT_FALSE(CanOpenFile(dir_.Path()));  // a folder opens on Linux, but is no file
    EXPECT_FALSE(CanOpenFile(dir_ / "fifo"));
    EXPECT_FALSE(CanOpenFile("/dev/null"));
    if (::geteuid() != 0) {  // root reads anything
        test::WriteFile(dir_ / "locked.jpg", "x");
        ::chmod((dir_ / "locked.jpg").c_str(), 0);
        EXPECT_FALSE(CanOpenFile(dir_ / "locked.jpg"));
    }
}

TEST_F(TextFilesTest, CreateFolderAcceptsOnlyAFolderThatIsThere) {
    EXPECT_TRUE(CreateFolder(dir_ / "out"));
    EXPECT_TRUE(CreateFolder(dir_ / "out"));  // already there
    test::WriteFile(dir_ / "file", "x");
    EXPECT_FALSE(CreateFolder(dir_ / "file"));  // a file of that name is no folder
    EXPECT_FALSE(CreateFolder(dir_ / "missing/out"));
    EXPECT_FALSE(CreateFolder(""));
}

}  // namespace
}  // namespace kelvara
