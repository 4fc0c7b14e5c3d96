// The typed edges of "Search Folder...": what the worker and the tree post reaches one handler
// each, through a real message target, and nothing of another search does.
#include "shell/FolderSearchReceiver.h"

#include <gtest/gtest.h>

#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

// The awaited search is 2, passed to every Deliver call. The earlier search's entries and end,
// posted with 1, are still taken (true) but call no handler. The foreign WM_USER + 1 message is
// not taken (false). So the five values in taken follow the five posts, and the calls hold only
// search 2's two entries and its end, "ended 2 in 3".
TEST(FolderSearchReceiverTest, OnlyTheAwaitedSearchReachesItsHandlers) {
    std::vector<std::string> calls;
    FolderSearchReceiver receiver;
    receiver.found = [&](const std::vector<FoundEntry>& entries) {
        for (const FoundEntry& entry : entries) calls.push_back((entry.folder ? "folder " : "file ") + entry.path);
    };
    receiver.ended = [&](const FolderSearchResult& result) {
        calls.push_back("ended " + std::to_string(result.found) + " in " + std::to_string(result.foldersRead));
    };
    std::vector<bool> taken;
    bool other = false;
    // The target records each decision. other turns true only for WM_USER + 1, which is posted
    // last, so DeliverUntil stops once every search message before it has been handled.
    MessageTarget window([&](Message& message) {
        taken.push_back(receiver.Deliver(message, 2));
        other = message.id == WM_USER + 1;
    });

    FolderSearchResult earlier;
    earlier.found = 9;
    FolderSearchResult result;
    result.found = 2;
    result.foldersRead = 3;
    ASSERT_TRUE(PostFoundEntries(window.Handle(), 1, {{"/p/old.jpg", false}}));  // an earlier search's
    ASSERT_TRUE(PostSearchEnded(window.Handle(), 1, earlier));
    ASSERT_TRUE(PostFoundEntries(window.Handle(), 2, {{"/p/a.jpg", false}, {"/p/beach", true}}));
    ASSERT_TRUE(PostSearchEnded(window.Handle(), 2, result));
    ASSERT_TRUE(PostMessage(window.Handle(), WM_USER + 1, 2, 0));
    ASSERT_TRUE(DeliverUntil([&] { return other; }));

    EXPECT_EQ(calls, (std::vector<std::string>{"file /p/a.jpg", "folder /p/beach", "ended 2 in 3"}));
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, false}));
}

// Each request kind reaches its own handler with the folder it carried. An opened message with an
// empty folder is taken but calls nothing. The foreign message is not taken. Waiting for four
// decisions covers all four posts.
TEST(FolderSearchReceiverTest, TheTreesRequestIsHandedOnThenOpened) {
    std::vector<std::string> calls;
    FolderSearchRequestReceiver receiver;
    receiver.requested = [&](const std::string& folder) { calls.push_back("requested " + folder); };
    receiver.opened = [&](const std::string& folder) { calls.push_back("opened " + folder); };
    std::vector<bool> taken;
    MessageTarget tree([&](Message& message) { taken.push_back(receiver.Deliver(message)); });

    ASSERT_TRUE(PostSearchRequested(tree.Handle(), "/home/anna/Photos/"));
    ASSERT_TRUE(PostSearchOpened(tree.Handle(), "/home/anna/Photos/"));
    ASSERT_TRUE(PostSearchOpened(tree.Handle(), ""));  // no folder: nothing to open
    ASSERT_TRUE(PostMessage(tree.Handle(), WM_USER + 1, 0, 0));
    ASSERT_TRUE(DeliverUntil([&] { return taken.size() == 4; }));

    EXPECT_EQ(calls, (std::vector<std::string>{"requested /home/anna/Photos/", "opened /home/anna/Photos/"}));
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, false}));
}

}  // namespace
}  // namespace kelvara::test
