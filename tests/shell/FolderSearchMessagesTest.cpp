// The messages of "Search Folder...": the tree's request reaches its handler through the
// tree's inbox, and nothing of a replaced search reaches the search window.
#include "shell/ExpView.h"
#include "shell/FolderCommands.h"
#include "shell/FolderSearchWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"
#include "platform/ui/FakeServices.h"
#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

StringList Names(const QTreeWidget& results) {
    StringList names;
    for (int row = 0; row < results.topLevelItemCount(); ++row) names.push_back(results.topLevelItem(row)->text(0).toStdString());
    return names;
}

// Holds the first search that enters a folder below the top until released; later ones pass.
std::atomic<int> g_entered{0};
std::atomic<bool> g_release{false};

int OpenFirstHeld(int parent, const char* name) {
    if (g_entered++ == 0) {
        while (!g_release) std::this_thread::yield();
    }
    return OpenChildFolderNoFollow(parent, name);
}

// A search replaced while it still runs: what it finds and how it ends, sent after the newer
// search has ended, reach the window not at all.
TEST(FolderSearchMessagesTest, OnlyTheAwaitedSearchReachesTheWindow) {
    FakeServices services;
    TempDir root;
    WriteFile(root / "old.jpg", "x");
    std::filesystem::create_directories(root / "Sub");
    WriteFile(root / "Sub/new.jpg", "x");
    g_entered = 0;
    g_release = false;
    FolderSearchWindow window(root.Path() + "/", nullptr, {}, OpenFirstHeld);
    window.NameEdit()->setText(QStringLiteral("old"));
    window.StartSearch();
    // The worker posts nothing while it is held: look again every millisecond.
    ASSERT_TRUE(QTest::qWaitFor([] { return g_entered.load() == 1; }, 60000));

    window.NameEdit()->setText(QStringLiteral("new"));
    window.StartSearch();
    ASSERT_TRUE(DeliverUntil([&] { return !window.Searching(); }));
    const QString ended = window.Status()->text();
    EXPECT_EQ(Names(*window.Results()), StringList{"new.jpg"});

    g_release = true;
    ProgramWorkers().JoinAll();  // the first search has found old.jpg and posted its end
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Names(*window.Results()), StringList{"new.jpg"});
    EXPECT_EQ(window.Status()->text(), ended);
    EXPECT_FALSE(window.Searching());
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
