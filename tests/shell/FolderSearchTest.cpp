/*
 * Runs SearchFolderTree over real temporary folders and checks what it hands to its callback, the
 * counters in its FolderSearchResult and the text FolderSearchSummary makes of them. Search
 * collects every entry the callback gets, and Found turns those entries into sorted paths relative
 * to the root for comparison. The open function passed in can be swapped: the tests use this to
 * refuse chosen folders as unreadable. FolderSearchLimits caps the depth, the number found and the
 * number of folders read, and a stop token ends a walk early. Each limit and the stop token leave
 * their own end value and summary.
 */
#include "shell/FolderSearch.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include "tests/shell/ShellTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvara::test {
namespace {

// Entries keep the order the callback received them in; Relative sorts a copy.
struct Found {
    std::vector<FoundEntry> entries;
    FolderSearchResult result;

    // The found paths relative to root, sorted, a folder marked with a trailing '/'.
    std::vector<std::string> Relative(const std::string& root) const {
        std::vector<std::string> paths;
        for (const FoundEntry& entry : entries) {
            // substr drops the root and the separator after it, so root must come without a
            // trailing '/': root "/tmp/r" and entry "/tmp/r/Day 2/a.jpg" give "Day 2/a.jpg". A
            // folder gains '/', giving "Beaches/".
            paths.push_back(entry.path.substr(root.size() + 1) + (entry.folder ? "/" : ""));
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

// A default-constructed stop_token can never be stopped, so these searches end only on their
// limits or when the tree is done.
Found Search(const FolderSearchRequest& request, const FolderSearchLimits& limits = {},
             OpenChildFolder open = OpenChildFolderNoFollow) {
    Found found;
    found.result = SearchFolderTree(request, limits, std::stop_token(),
                                    [&found](const FoundEntry& entry) { found.entries.push_back(entry); }, open);
    return found;
}

// Creates the missing parent folders first, so a nested path can be written in one call.
void Touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, "x");
}

// A holiday's photos: a nested file, a folder whose name matches, files that do not.
class FolderSearchTest : public ::testing::Test {
protected:
    // Five folders in all: the root, Day 2, deeper, still and Beaches. "beach" in any case matches
    // three files and the folder Beaches. notes.txt and index.htm match nothing.
    FolderSearchTest() {
        Touch(root / "beach day.jpg");
        Touch(root / "notes.txt");
        Touch(root / "Day 2/IMG_BEACH_2.JPG");
        Touch(root / "Day 2/deeper/still/beach-sunset.png");
        Touch(root / "Beaches/index.htm");
    }
    std::string Root() const { return root.Path(); }

    TempDir root;
};

// The text matches as a part of the name, ignoring case: "BeAcH" finds IMG_BEACH_2.JPG and the
// folder Beaches alike.
TEST_F(FolderSearchTest, FindsNestedFilesAndFoldersByAPartOfTheNameInAnyCase) {
    const Found found = Search({Root(), "BeAcH", true});
    EXPECT_EQ(found.Relative(Root()), (std::vector<std::string>{"Beaches/", "Day 2/IMG_BEACH_2.JPG",
                                                                "Day 2/deeper/still/beach-sunset.png", "beach day.jpg"}));
    EXPECT_EQ(found.result.end, FolderSearchEnd::Finished);
    EXPECT_EQ(found.result.found, 4u);
    EXPECT_EQ(found.result.foldersRead, 5u);  // the folder itself, Day 2, deeper, still, Beaches
    EXPECT_EQ(FolderSearchSummary(found.result, {}), "4 found in 5 folders.");

    // With a trailing separator, the same.
    EXPECT_EQ(Search({Root() + "/", "beach", true}).Relative(Root()), found.Relative(Root()));
}

TEST_F(FolderSearchTest, WithoutSubfoldersOnlyTheFolderItselfAndAnEmptyTextFindsEverything) {
    EXPECT_EQ(Search({Root(), "beach", false}).Relative(Root()), (std::vector<std::string>{"Beaches/", "beach day.jpg"}));
    EXPECT_EQ(Search({Root(), "", false}).Relative(Root()),
              (std::vector<std::string>{"Beaches/", "Day 2/", "beach day.jpg", "notes.txt"}));
    // Empty text with subfolders lists every entry below the root: five files and four folders
    // (Day 2, deeper, still, Beaches), so 9.
    EXPECT_EQ(Search({Root(), "", true}).entries.size(), 9u);
    const Found none = Search({Root(), "mountain", true});
    EXPECT_TRUE(none.entries.empty());
    // Nothing matched, yet all five folders were read, and the summary says so.
    EXPECT_EQ(FolderSearchSummary(none.result, {}), "Nothing found in 5 folders.");
}

TEST_F(FolderSearchTest, LinksToFoldersAreListedButNeverFollowedAndPipesAreLeftOut) {
    TempDir outside;
    Touch(outside / "beach secret.jpg");
    ASSERT_EQ(symlink(outside.Path().c_str(), (root / "beach link").c_str()), 0);
    ASSERT_EQ(symlink(Root().c_str(), (root / "Day 2/loop").c_str()), 0);  // a cycle back to the top
    ASSERT_EQ(mkfifo((root / "beach pipe.jpg").c_str(), 0600), 0);
    // Empty text lists every name, so both links appear. foldersRead stays 5, the same as without
    // them, which shows that neither link was entered.
    const Found found = Search({Root(), "", true});
    const std::vector<std::string> paths = found.Relative(Root());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "beach link"), paths.end()) << "the link is a name like any";
    EXPECT_NE(std::find(paths.begin(), paths.end(), "Day 2/loop"), paths.end());
    for (const std::string& path : paths) {
        EXPECT_EQ(path.find("secret"), std::string::npos) << path;
        EXPECT_EQ(path.find("pipe"), std::string::npos) << path;
        EXPECT_EQ(path.find("loop/"), std::string::npos) << path;
    }
    EXPECT_EQ(found.result.foldersRead, 5u);
}

// Folders named "locked" cannot be read, as for a person without the right to.
int OpenRefusingLocked(int parent, const char* name) {
    // The refusal goes by name alone, so a "locked" folder at any depth fails with EACCES. Every
    // other name goes to the real no-follow open.
    if (std::strcmp(name, "locked") == 0) {
        errno = EACCES;
        return -1;
    }
    return OpenChildFolderNoFollow(parent, name);
}

TEST_F(FolderSearchTest, UnreadableFoldersAreSkippedAndCounted) {
    Touch(root / "locked/beach hidden.jpg");
    Touch(root / "Day 2/locked/beach hidden too.jpg");
    // Both locked folders count as skipped. The four usual matches are still found, because the
    // files hidden inside the locked folders are never listed. The read count stays at 5.
    const Found found = Search({Root(), "beach", true}, {}, OpenRefusingLocked);
    EXPECT_EQ(found.result.foldersSkipped, 2u);
    EXPECT_EQ(found.entries.size(), 4u);
    EXPECT_EQ(FolderSearchSummary(found.result, {}), "4 found in 5 folders. 2 folders could not be read.");

    // When the root itself cannot be opened, the end is NotReadable, not Finished, and the summary
    // speaks of the folder alone.
    const Found missing = Search({root / "no such folder", "beach", true});
    EXPECT_EQ(missing.result.end, FolderSearchEnd::NotReadable);
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_EQ(FolderSearchSummary(missing.result, {}), "The folder could not be read.");
}

TEST_F(FolderSearchTest, DepthResultsAndFoldersAreBounded) {
    FolderSearchLimits shallow;
    // With maxDepth 2, only still is too deep. That leaves out beach-sunset.png, giving 3 found,
    // and the folders read drop from 5 to 4.
    shallow.maxDepth = 2;  // Day 2 and deeper are entered, still is not
    const Found notDeep = Search({Root(), "beach", true}, shallow);
    EXPECT_EQ(notDeep.result.foldersTooDeep, 1u);
    EXPECT_EQ(notDeep.entries.size(), 3u);
    EXPECT_EQ(FolderSearchSummary(notDeep.result, shallow),
              "3 found in 4 folders. 1 folder lies too deep and was not searched.");

    FolderSearchLimits few;
    few.maxFound = 2;
    // The search stops at the second entry with TooManyFound. The summary reads the cap from the
    // limits it is given, which is why those limits are passed in.
    const Found firstTwo = Search({Root(), "", true}, few);
    EXPECT_EQ(firstTwo.entries.size(), 2u);
    EXPECT_EQ(firstTwo.result.end, FolderSearchEnd::TooManyFound);
    EXPECT_EQ(FolderSearchSummary(firstTwo.result, few), "The first 2 found are listed; type more of the name to find fewer.");

    FolderSearchLimits twoFolders;
    twoFolders.maxFolders = 2;
    // The walk ends with TooManyFolders after exactly two folders have been read.
    const Found cut = Search({Root(), "", true}, twoFolders);
    EXPECT_EQ(cut.result.end, FolderSearchEnd::TooManyFolders);
    EXPECT_EQ(cut.result.foldersRead, 2u);
}

TEST_F(FolderSearchTest, AStopEndsTheSearchAtTheNextEntry) {
    std::stop_source stop;
    std::vector<FoundEntry> entries;
    // The callback asks to stop after its first entry, and the walk checks the token before the
    // next one, so exactly one entry arrives.
    const FolderSearchResult result = SearchFolderTree({Root(), "", true}, {}, stop.get_token(), [&](const FoundEntry& entry) {
        entries.push_back(entry);
        stop.request_stop();
    });
    EXPECT_EQ(result.end, FolderSearchEnd::Stopped);
    EXPECT_EQ(entries.size(), 1u);
    // The folder count is not fixed here, because the stop may come in any folder; the summary
    // uses the singular only when one folder was read.
    EXPECT_EQ(FolderSearchSummary(result, {}), "Stopped: 1 found in " + std::to_string(result.foldersRead) +
                                                   (result.foldersRead == 1 ? " folder." : " folders."));
}

// There are 301 photos: one in each of the 300 folders, plus bottom.jpg. The folders read are the
// root, the 300 siblings, "chain" and its 40 nested "d" folders: 1 + 300 + 41.
TEST(FolderSearch, AWideTreeIsWalkedWithOneOpenFolderPerLevel) {
    TempDir root;
    // 300 folders side by side, each with a photo; one deep chain of 40.
    for (int i = 0; i < 300; ++i) Touch(root / Format("f%d/p%d.jpg", i, i));
    std::string chain = root / "chain";
    for (int i = 0; i < 40; ++i) chain += "/d";
    Touch(chain + "/bottom.jpg");
    const Found found = Search({root.Path(), ".jpg", true});
    EXPECT_EQ(found.result.end, FolderSearchEnd::Finished);
    EXPECT_EQ(found.entries.size(), 301u);
    EXPECT_EQ(found.result.foldersRead, 1u + 300u + 41u);
}

}  // namespace
}  // namespace kelvara::test
