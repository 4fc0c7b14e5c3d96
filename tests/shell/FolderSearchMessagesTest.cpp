// The messages of "Search Folder...", posted as the worker and the tree post them: each
// reaches its own handler through the inbox of the window that takes it, and nothing of
// another search does.
#include "shell/ExpView.h"
#include "shell/FolderCommands.h"
#include "shell/FolderSearchWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>

#include <memory>

#include "platform/qt/Channel.h"
#include "platform/ui/FakeServices.h"
#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

StringList Names(const QTreeWidget& results) {
    StringList names;
    for (int row = 0; row < results.topLevelItemCount(); ++row) names.push_back(results.topLevelItem(row)->text(0).toStdString());
    return names;
}

TEST(FolderSearchMessagesTest, OnlyTheAwaitedSearchReachesTheWindow) {
    FakeServices services;
    TempDir root;
    FolderSearchWindow window(root.Path() + "/");
    window.StartSearch();  // an empty folder: the search ends at once
    ASSERT_TRUE(DeliverUntil([&] { return !window.Searching(); }));
    const std::uint64_t search = window.SearchNumber();
    ASSERT_NE(search, 0u);
    const QString idle = window.Status()->text();

    FolderSearchResult earlier;
    earlier.found = 9;
    FolderSearchResult result;
    result.found = 2;
    result.foldersRead = 3;
    Post(window.Handle(), WM_SEARCH_FOLDER_FOUND{search - 1, {{"/p/old.jpg", false}}});  // an earlier search's
    Post(window.Handle(), WM_SEARCH_FOLDER_ENDED{search - 1, earlier});
    Post(window.Handle(), WM_SEARCH_FOLDER_FOUND{search + 1, {{"/p/later.jpg", false}}});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.Results()->topLevelItemCount(), 0);
    EXPECT_EQ(window.Status()->text(), idle);

    Post(window.Handle(), WM_SEARCH_FOLDER_FOUND{search, {{"/p/a.jpg", false}, {"/p/beach", true}}});
    Post(window.Handle(), WM_SEARCH_FOLDER_ENDED{search, result});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Names(*window.Results()), (StringList{"a.jpg", "beach"}));
    EXPECT_EQ(window.Status()->text().toStdString(), FolderSearchSummary(result, FolderSearchLimits{}));
}

// The search windows open now, by their folders.
StringList OpenSearchWindows() {
    StringList folders;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<FolderSearchWindow*>(widget); window != nullptr && window->isVisible()) {
            folders.push_back(window->Folder());
        }
    }
    return folders;
}

void CloseSearchWindows() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (dynamic_cast<FolderSearchWindow*>(widget) != nullptr) widget->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The tree hands the requested folder on to itself and opens its search from there; a
// request without a folder opens nothing.
TEST(FolderSearchMessagesTest, TheTreesRequestIsHandedOnThenOpened) {
    FakeServices services;
    CExpView tree(nullptr, [] { return std::vector<DriveNode>{}; });
    Post(tree.Handle(), WM_SEARCH_FOLDER_STEP{""});
    Post(tree.Handle(), WM_SEARCH_FOLDER_RUN{""});
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(OpenSearchWindows().empty());

    Post(tree.Handle(), WM_SEARCH_FOLDER_STEP{"/home/anna/Photos/"});
    ASSERT_TRUE(DeliverUntil([] { return !OpenSearchWindows().empty(); }));
    EXPECT_EQ(OpenSearchWindows(), StringList{"/home/anna/Photos/"});
    CloseSearchWindows();

    Post(tree.Handle(), WM_SEARCH_FOLDER_RUN{"/home/anna/Trips/"});
    ASSERT_TRUE(DeliverUntil([] { return !OpenSearchWindows().empty(); }));
    EXPECT_EQ(OpenSearchWindows(), StringList{"/home/anna/Trips/"});
    CloseSearchWindows();
}

}  // namespace
}  // namespace kelvara::test
