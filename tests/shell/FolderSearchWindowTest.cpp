/*
 * Drives FolderSearchWindow on the offscreen platform with FakeServices. A search is started from
 * the name edit and the Search button, then DeliverUntil pumps events until Searching() turns
 * false, and the results, status label and buttons are checked. The worker runs on ProgramWorkers,
 * which the fixture joins in its destructor. Opened results go to the fake launcher, whose opened
 * list the tests read. A swapped open function, OpenHeld, parks the worker inside its first
 * subfolder, so that stopping and closing can be tested while a search is still running.
 */
#include "shell/FolderSearchWindow.h"

#include <gtest/gtest.h>

#include "platform/ui/FakeServices.h"
#include "utilities/StringHelpers.h"
#include "tests/shell/ShellTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace kelvara::test {
namespace {

void Touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, "x");
}

// Each row is the name column with the folder column. Sorting the pairs makes the check
// independent of the order the worker reported them in.
std::vector<std::pair<std::string, std::string>> Rows(const QTreeWidget& results) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int row = 0; row < results.topLevelItemCount(); ++row) {
        rows.emplace_back(results.topLevelItem(row)->text(0).toStdString(), results.topLevelItem(row)->text(1).toStdString());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

class FolderSearchWindowTest : public ::testing::Test {
protected:
    // There are five folders: the root, Day 1, Day 2, Day 2/more and beach towels. "beach" finds
    // beach.jpg, Beach Walk.JPG and the folder beach towels: 3 found in 5 folders.
    FolderSearchWindowTest() {
        Touch(root / "Day 1/beach.jpg");
        Touch(root / "Day 2/more/Beach Walk.JPG");
        Touch(root / "Day 2/notes.txt");
        Touch(root / "beach towels/list.txt");
    }
    // The destructor body runs before the members are destroyed, so the workers are joined while
    // root and services still exist.
    ~FolderSearchWindowTest() override { ProgramWorkers().JoinAll(); }

    TempDir root;
    FakeServices services;
};

TEST_F(FolderSearchWindowTest, FindsNestedFilesListsThemAndOpensTheirFolder) {
    FolderSearchWindow window(root.Path() + "/");
    window.show();
    // The root is passed with a trailing '/', yet the title is built from the last folder name, as
    // FileNameOf gives it for the path without the '/'.
    EXPECT_EQ(window.windowTitle().toStdString(), "Search in " + FileNameOf(root.Path()));
    EXPECT_FALSE(window.StopButton()->isEnabled());
    window.NameEdit()->setText(QStringLiteral("beach"));
    window.SearchButton()->click();
    // Searching turns true at the click itself, and the Search button stays disabled until the end
    // arrives.
    EXPECT_TRUE(window.Searching());
    EXPECT_FALSE(window.SearchButton()->isEnabled());
    ASSERT_TRUE(DeliverUntil([&] { return !window.Searching(); }));

    EXPECT_EQ(Rows(*window.Results()), (std::vector<std::pair<std::string, std::string>>{
                                           {"Beach Walk.JPG", root / "Day 2/more"},
                                           {"beach towels", root.Path()},
                                           {"beach.jpg", root / "Day 1"},
                                       }));
    EXPECT_EQ(window.Status()->text().toStdString(), "3 found in 5 folders.");
    EXPECT_TRUE(window.SearchButton()->isEnabled());
    EXPECT_FALSE(window.StopButton()->isEnabled());

    // A file opens the folder that holds it, a folder opens itself.
    for (int row = 0; row < window.Results()->topLevelItemCount(); ++row) window.OpenResult(row);
    std::vector<std::string> opened;
    for (const QUrl& url : services.launcher.opened) opened.push_back(url.toLocalFile().toStdString());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{root / "Day 1", root / "Day 2/more", root / "beach towels"}));

    // Enter on a result and a double click open it, and start no new search.
    services.launcher.opened.clear();
    // Exactly two opens are expected, one from the key and one from the double click. The plain
    // click before the double click opens nothing on its own.
    window.Results()->setCurrentItem(window.Results()->topLevelItem(0));
    QTest::keyClick(window.Results(), Qt::Key_Return);
    const QRect second = window.Results()->visualItemRect(window.Results()->topLevelItem(1));
    // As the platform sends a double click: a click, then a press that is a double click.
    QTest::mouseClick(window.Results()->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseDClick(window.Results()->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseRelease(window.Results()->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(services.launcher.opened.size(), 2u);
    EXPECT_EQ(services.launcher.opened[0].toLocalFile().toStdString(), root / "Day 2/more");
    EXPECT_EQ(services.launcher.opened[1].toLocalFile().toStdString(), root / "beach towels");
    EXPECT_FALSE(window.Searching());

    // Without subfolders, a new search lists only the folder's own entries.
    window.SubfoldersBox()->setChecked(false);
    window.SearchButton()->click();
    ASSERT_TRUE(DeliverUntil([&] { return !window.Searching(); }));
    // With subfolders off, the files in Day 1 and Day 2/more are no longer found; only the root's
    // own folder beach towels is listed.
    EXPECT_EQ(Rows(*window.Results()), (std::vector<std::pair<std::string, std::string>>{{"beach towels", root.Path()}}));
}

// Holds the search inside its first folder below the top until released.
std::atomic<bool> g_held{false};
std::atomic<bool> g_release{false};

// g_held is set before the wait, so the test knows the worker sits inside a subfolder. Every call
// waits while g_release is false. Both flags are globals, so each test resets them first.
int OpenHeld(int parent, const char* name) {
    g_held = true;
    while (!g_release) std::this_thread::yield();
    return OpenChildFolderNoFollow(parent, name);
}

TEST_F(FolderSearchWindowTest, StopEndsTheSearchAndSaysSo) {
    g_held = false;
    g_release = false;
    FolderSearchWindow window(root.Path(), nullptr, {}, OpenHeld);
    window.show();
    window.SearchButton()->click();
    ASSERT_TRUE(DeliverUntil([] { return g_held.load(); }));
    window.StopButton()->click();
    // Stop is disabled and "Stopping..." is shown at once, before the parked worker has seen the
    // stop.
    EXPECT_FALSE(window.StopButton()->isEnabled());
    EXPECT_EQ(window.Status()->text(), QStringLiteral("Stopping..."));
    g_release = true;
    ASSERT_TRUE(DeliverUntil([&] { return !window.Searching(); }));
    EXPECT_EQ(window.Status()->text().left(8), QStringLiteral("Stopped:"));
    EXPECT_LT(window.Results()->topLevelItemCount(), 9);
}

TEST_F(FolderSearchWindowTest, ClosingDuringASearchStopsItAndDropsWhatItStillSends) {
    g_held = false;
    g_release = false;
    // The window is deleted on close. The DeferredDelete delivery destroys it while the worker is
    // still held, and the test passes if the worker's later posts, handled by processEvents, do
    // not crash.
    auto* window = new FolderSearchWindow(root.Path(), nullptr, {}, OpenHeld);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->SearchButton()->click();
    ASSERT_TRUE(DeliverUntil([] { return g_held.load(); }));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_release = true;
    ProgramWorkers().JoinAll();  // the worker ends on its stop and posts to a window that has gone
    QCoreApplication::processEvents();
}

TEST_F(FolderSearchWindowTest, AFolderThatCannotBeReadIsSaidInTheStatus) {
    // The folder does not exist, so the search ends as unreadable with no rows.
    FolderSearchWindow window(root / "gone");
    window.show();
    window.SearchButton()->click();
    ASSERT_TRUE(DeliverUntil([&] { return !window.Searching(); }));
    EXPECT_EQ(window.Status()->text(), QStringLiteral("The folder could not be read."));
    EXPECT_EQ(window.Results()->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace kelvara::test
