#include "shell/ExpView.h"
#include "shell/FolderSearchWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>

#include <filesystem>

#include "platform/qt/WorkerThreads.h"
#include "platform/ui/FakeServices.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/SlowFolderSource.h"

namespace kelvara::test {
namespace {

// A home with a desktop folder of its own, drives the test decides, and folders listed through
// a source the test can hold.
class ExpViewTest : public ::testing::Test {
protected:
    ExpViewTest() {
        MakeFolder(home / "Desktop");
        WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
        MakeFolder(drive.Path() + "/Scans");
        drives = {{"/", DriveKind::Fixed}, {drive.Path(), DriveKind::Fixed}};
    }

    // The tree once it has read the folders it opens with.
    std::unique_ptr<CExpView> MakeTree() {
        auto tree = MakeTreeReading();
        Settle(*tree);
        return tree;
    }
    std::unique_ptr<CExpView> MakeTreeReading() {
        auto tree = std::make_unique<CExpView>(nullptr, [this] { return drives; }, source.Source());
        tree->SetFolderSelectedHandler([this](const std::string& folder) { selected.push_back(folder); });
        return tree;
    }

    // Runs the event loop until every listing and walk of the tree has ended.
    static void Settle(const CExpView& tree) { ASSERT_TRUE(DeliverUntil([&] { return !tree.Busy(); })); }

    // Runs the event loop until every listing started has returned, its worker has ended and
    // what it posted has been handled.
    void DeliverAnswers(int answers) {
        ASSERT_TRUE(DeliverUntilSeen([&] { return source.Answered() >= answers && ProgramWorkers().RunningCount() == 0; }));
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    }

    // The labels of a node's children, the placeholder shown as "Reading...".
    static QStringList Labels(const QTreeWidgetItem* node) {
        QStringList labels;
        for (int i = 0; i < node->childCount(); ++i) {
            const QTreeWidgetItem* child = node->child(i);
            labels << (CExpView::KindOf(child) == ExpNodeKind::Placeholder ? QStringLiteral("Reading...") : child->text(0));
        }
        return labels;
    }

    static QTreeWidgetItem* Child(QTreeWidgetItem* parent, const std::string& name) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (CExpView::NameOf(parent->child(i)) == name) return parent->child(i);
        }
        return nullptr;
    }

    TemporaryHome home;
    TempDir drive;
    std::vector<DriveNode> drives;
    StringList selected;
    FakeServices services;
    SlowFolderSource source;
};

TEST_F(ExpViewTest, FixedNodesAndPathsOfEveryKind) {
    MakeFolder(home / "Photos");
    auto tree = MakeTree();
    QTreeWidgetItem* desktop = tree->DesktopNode();
    EXPECT_EQ(desktop->text(0), QStringLiteral("Desktop"));
    EXPECT_EQ(tree->MyDocumentsNode()->text(0), QStringLiteral("My Documents"));
    EXPECT_EQ(tree->MyComputerNode()->text(0), QStringLiteral("My Computer"));
    EXPECT_EQ(tree->GetItemPath(desktop), home / "Desktop/");
    EXPECT_EQ(tree->GetItemPath(tree->MyComputerNode()), "|");
    QTreeWidgetItem* photos = Child(tree->MyDocumentsNode(), "Photos");
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(tree->GetItemPath(photos), home / "Photos/");
    // A folder shows its expand button before it is read: one placeholder child, greyed,
    // which says that the folder is being read once it is opened.
    ASSERT_EQ(photos->childCount(), 1);
    EXPECT_EQ(CExpView::KindOf(photos->child(0)), ExpNodeKind::Placeholder);
    EXPECT_EQ(photos->child(0)->text(0), QStringLiteral("Reading\u2026"));
    EXPECT_FALSE(photos->child(0)->flags() & (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    QTreeWidgetItem* driveNode = Child(tree->MyComputerNode(), drive.Path());
    ASSERT_NE(driveNode, nullptr);
    EXPECT_EQ(driveNode->text(0), QString::fromStdString(drive.Path()));
    EXPECT_EQ(tree->GetItemPath(driveNode), drive.Path() + "/");
    // Filling the tree reports nothing; selecting My Computer reports "|".
    EXPECT_TRUE(selected.empty());
    tree->setCurrentItem(tree->MyComputerNode());
    EXPECT_EQ(selected, StringList{"|"});
}

TEST_F(ExpViewTest, SelectPathReachesTheDeepestNodeUnderItsRoot) {
    MakeFolder(home / "Photos");
    MakeFolder(home / "Photos/2004");
    MakeFolder(home / "Photos/2004/Summer");
    MakeFolder(home / "Photos/.cache");
    MakeFolder(home / "Desktop/Trip");
    MakeFolder(drive.Path() + "/Scans/Old");
    auto tree = MakeTree();
    struct Case {
        std::string path;
        std::string selected;
    };
    for (const Case& c : std::vector<Case>{
             {home / "Photos/2004/Summer", home / "Photos/2004/Summer/"},
             {home / "Desktop/Trip/", home / "Desktop/Trip/"},
             {home / "Photos/2004/Summer/Missing/Deeper", home / "Photos/2004/Summer/"},
             {home / "Photos/.cache", home / "Photos/"},  // hidden folders are not listed
             {drive.Path() + "/Scans/Old", drive.Path() + "/Scans/Old/"},
             {"|", "|"},
         }) {
        selected.clear();
        tree->SelectPath(c.path);
        Settle(*tree);
        ASSERT_NE(tree->currentItem(), nullptr) << c.path;
        EXPECT_EQ(tree->GetItemPath(tree->currentItem()), c.selected) << c.path;
        EXPECT_EQ(selected, StringList{c.selected}) << c.path;
    }
    // The desktop's folder is found under the Desktop node, not under My Documents.
    tree->SelectPath(home / "Desktop/Trip");
    Settle(*tree);
    EXPECT_EQ(tree->currentItem()->parent(), tree->DesktopNode());
    // A relative path, or one whose first folder is not there, leads nowhere: the selection
    // stays.
    selected.clear();
    for (const std::string& nowhere : {std::string("Photos/2004"), home / "Nothing/2004"}) {
        tree->SelectPath(nowhere);
        Settle(*tree);
        EXPECT_TRUE(selected.empty()) << nowhere;
        EXPECT_EQ(tree->GetItemPath(tree->currentItem()), home / "Desktop/Trip/") << nowhere;
    }
}

TEST_F(ExpViewTest, FoldersKeepTheirRawNames) {
    const std::string name = "Caf\xe9";  // Latin-1, not UTF-8
    MakeFolder(home / name);
    MakeFolder(home / (name + "/Inside"));
    auto tree = MakeTree();
    QTreeWidgetItem* node = Child(tree->MyDocumentsNode(), name);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(tree->GetItemPath(node), home / (name + "/"));
    tree->SelectPath(home / (name + "/Inside"));
    Settle(*tree);
    EXPECT_EQ(selected, StringList{home / (name + "/Inside/")});
}

// A drive whose mount point is long was cut off at the pane's edge: the pane opens wide enough
// for its labels, and a mount point past thirty characters keeps its end (the drive's name).
TEST_F(ExpViewTest, ThePaneOpensWideEnoughForItsLabels) {
    const std::string camera = drive.Path() + "/media/anna/a camera card of many words/CAMERA";
    std::filesystem::create_directories(camera);
    for (const bool longDrive : {false, true}) {
        SCOPED_TRACE(longDrive);
        if (longDrive) drives.push_back({camera, DriveKind::Removable});
        auto tree = MakeTree();
        tree->resize(tree->PreferredPaneWidth(), 400);
        tree->show();
        QCoreApplication::processEvents();
        // Every label shown is whole: nothing to scroll sideways.
        for (QTreeWidgetItemIterator it(tree.get()); *it != nullptr; ++it) {
            if (tree->visualItemRect(*it).isEmpty()) continue;  // inside a closed node
            EXPECT_LE(tree->visualItemRect(*it).right(), tree->viewport()->width()) << (*it)->text(0).toStdString();
        }
        EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
        if (!longDrive) continue;
        QTreeWidgetItem* node = Child(tree->MyComputerNode(), camera);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->text(0).endsWith(QStringLiteral(" many words/CAMERA"))) << node->text(0).toStdString();
        EXPECT_LT(node->text(0).size(), static_cast<qsizetype>(camera.size()));
        EXPECT_EQ(node->toolTip(0).toStdString(), camera);
        EXPECT_EQ(tree->GetItemPath(node), camera + "/");  // the path keeps the whole name
    }
}

// A folder name of any length does not make the pane open as wide as the screen: past the width
// a shortened drive label needs, it scrolls.
TEST_F(ExpViewTest, AVeryLongFolderNameScrollsInsteadOfWideningThePane) {
    int previous = 0;
    for (const std::size_t length : {120u, 240u}) {
        const std::string name(length, 'w');
        MakeFolder(home / ("Desktop/" + name));  // shown at once, under the Desktop
        auto tree = MakeTree();
        tree->resize(tree->PreferredPaneWidth(), 400);
        tree->show();
        QCoreApplication::processEvents();
        EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0) << length;
        if (previous != 0) {
            EXPECT_EQ(tree->PreferredPaneWidth(), previous);
        }
        previous = tree->PreferredPaneWidth();
        std::filesystem::remove(home / ("Desktop/" + name));
    }
}

TEST_F(ExpViewTest, ADriveMountedLaterGetsItsOwnNode) {
    auto tree = MakeTree();
    TempDir stick;
    drives.push_back({stick.Path(), DriveKind::Removable});
    tree->setCurrentItem(tree->MyComputerNode());  // selecting reads the drives again
    QTreeWidgetItem* node = Child(tree->MyComputerNode(), stick.Path());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QString::fromStdString(stick.Path()));
    EXPECT_EQ(CExpView::KindOf(node), ExpNodeKind::Drive);
    EXPECT_EQ(tree->GetItemPath(node), stick.Path() + "/");
    EXPECT_EQ(tree->MyComputerNode()->childCount(), 3);
    // Reading again adds no second node.
    tree->Refresh();
    EXPECT_EQ(tree->MyComputerNode()->childCount(), 3);
}

TEST_F(ExpViewTest, RenamesOnlyFoldersAndShowsARefusal) {
    MakeFolder(home / "Alpha");
    MakeFolder(home / "Beta");
    auto tree = MakeTree();
    QTreeWidgetItem* alpha = Child(tree->MyDocumentsNode(), "Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->flags() & Qt::ItemIsEditable);
    for (QTreeWidgetItem* fixed : {tree->DesktopNode(), tree->MyDocumentsNode(), tree->MyComputerNode(),
                                   tree->MyComputerNode()->child(0)}) {
        EXPECT_FALSE(fixed->flags() & Qt::ItemIsEditable) << fixed->text(0).toStdString();
    }

    // A cancelled edit and one that kept the name ask nothing of the disk.
    EXPECT_FALSE(tree->OnEndLabelEdit(alpha, ""));
    EXPECT_FALSE(tree->OnEndLabelEdit(alpha, "Alpha"));
    EXPECT_FALSE(tree->Busy());

    EXPECT_TRUE(tree->OnEndLabelEdit(alpha, "Beta"));  // renamed on a worker
    Settle(*tree);
    EXPECT_EQ(alpha->text(0), QStringLiteral("Alpha"));
    EXPECT_TRUE(IsFolderAt(home / "Alpha"));
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_NE(services.messageBoxes.shown[0].text.find("\"Beta\" already exists"), std::string::npos);

    EXPECT_TRUE(tree->OnEndLabelEdit(alpha, "Gamma"));
    Settle(*tree);
    EXPECT_EQ(alpha->text(0), QStringLiteral("Gamma"));
    EXPECT_EQ(tree->GetItemPath(alpha), home / "Gamma/");
    EXPECT_TRUE(IsFolderAt(home / "Gamma"));
    EXPECT_EQ(services.messageBoxes.shown.size(), 1u);
}

TEST_F(ExpViewTest, MenuCommandsOnAFolderAndOnMyComputer) {
    MakeFolder(home / "Photos");
    auto tree = MakeTree();
    ASSERT_NE(tree->ContextMenu(), nullptr);
    QStringList texts;
    for (QAction* action : tree->ContextMenu()->actions()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Open Folder...", "Search Folder...", "", "New Folder...", "Refresh"}));

    tree->setCurrentItem(tree->MyComputerNode());
    tree->OnNewFolder();
    tree->OnOpenFolder();
    tree->OnSearchFolder();
    EXPECT_TRUE(services.launcher.opened.empty());

    tree->SelectPath(home / "Photos");
    Settle(*tree);
    tree->OnNewFolder();
    Settle(*tree);
    tree->OnNewFolder();
    Settle(*tree);
    QTreeWidgetItem* photos = tree->currentItem();
    ASSERT_EQ(photos->childCount(), 2);
    EXPECT_EQ(photos->child(0)->text(0), QStringLiteral("New Folder"));
    EXPECT_EQ(photos->child(1)->text(0), QStringLiteral("New Folder (2)"));

    // The search opens a search window on the folder, not the folder itself.
    tree->OnSearchFolder();
    const auto searchWindow = [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* search = dynamic_cast<FolderSearchWindow*>(window); search != nullptr && search->isVisible()) return search;
        }
        return static_cast<FolderSearchWindow*>(nullptr);
    };
    ASSERT_TRUE(DeliverUntil([&] { return searchWindow() != nullptr; }));
    EXPECT_EQ(searchWindow()->Folder(), home / "Photos/");
    EXPECT_TRUE(services.launcher.opened.empty());
    searchWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(searchWindow(), nullptr);
}

// A folder is read when it is first opened; closing and opening it again reads nothing, and
// what is open below it stays open. Refresh reads it again and keeps what is still there.
TEST_F(ExpViewTest, OpeningAFolderReadBeforeListsNothing) {
    MakeFolder(home / "Photos");
    MakeFolder(home / "Photos/2004");
    MakeFolder(home / "Photos/2004/Summer");
    auto tree = MakeTree();
    QTreeWidgetItem* photos = Child(tree->MyDocumentsNode(), "Photos");
    ASSERT_NE(photos, nullptr);
    photos->setExpanded(true);
    Settle(*tree);
    ASSERT_NE(Child(photos, "2004"), nullptr);
    Child(photos, "2004")->setExpanded(true);
    Settle(*tree);
    EXPECT_EQ(source.Listings(home / "Photos"), 1);

    MakeFolder(home / "Photos/2005");
    photos->setExpanded(false);
    photos->setExpanded(true);
    tree->MyDocumentsNode()->setExpanded(false);
    tree->MyDocumentsNode()->setExpanded(true);
    Settle(*tree);
    EXPECT_EQ(source.Listings(home / "Photos"), 1);
    EXPECT_EQ(source.Listings(home.Path()), 1);
    EXPECT_EQ(Labels(photos), QStringList{"2004"});
    EXPECT_TRUE(Child(photos, "2004")->isExpanded());

    // Selecting reads the folder again, and so does Refresh.
    tree->setCurrentItem(photos);
    Settle(*tree);
    EXPECT_EQ(source.Listings(home / "Photos"), 2);
    EXPECT_EQ(Labels(photos), (QStringList{"2004", "2005"}));
    std::filesystem::remove(home / "Photos/2005");
    tree->Refresh();
    Settle(*tree);
    EXPECT_EQ(source.Listings(home / "Photos"), 3);
    EXPECT_EQ(Labels(photos), QStringList{"2004"});
    EXPECT_TRUE(Child(photos, "2004")->isExpanded());
    EXPECT_EQ(Labels(Child(photos, "2004")), QStringList{"Summer"});
}

// A folder on a mount that does not answer: the window goes on answering, the folder shows
// that it is being read and fills, in the listing's order, once the mount answers.
TEST_F(ExpViewTest, ASlowFolderFillsWhenItAnswersAndTheWindowAnswersMeanwhile) {
    MakeFolder(home / "Slow");
    for (const char* name : {"b", "A", "c", ".hidden", "B"}) MakeFolder(home / (std::string("Slow/") + name));
    auto tree = MakeTree();
    source.Hold(home / "Slow");
    QTreeWidgetItem* slow = Child(tree->MyDocumentsNode(), "Slow");
    ASSERT_NE(slow, nullptr);
    slow->setExpanded(true);
    ASSERT_TRUE(DeliverUntilSeen([&] { return source.Waiting() == 1; }));

    // The window's thread takes events while the listing blocks; opening, closing and
    // selecting other nodes go on.
    bool answered = false;
    QTimer::singleShot(0, tree.get(), [&] { answered = true; });
    ASSERT_TRUE(DeliverUntil([&] { return answered; }));
    tree->MyComputerNode()->setExpanded(false);
    tree->MyComputerNode()->setExpanded(true);
    tree->setCurrentItem(tree->MyComputerNode());
    EXPECT_EQ(selected, StringList{"|"});
    EXPECT_EQ(source.Waiting(), 1);
    EXPECT_TRUE(tree->Busy());
    EXPECT_EQ(Labels(slow), QStringList{"Reading..."});

    source.Open();
    Settle(*tree);
    EXPECT_EQ(Labels(slow), (QStringList{"A", "B", "b", "c"}));  // by folded name, then bytes
    EXPECT_EQ(tree->GetItemPath(Child(slow, "B")), home / "Slow/B/");
    EXPECT_EQ(source.Listings(home / "Slow"), 1);
}

// Leaving a folder before it answers: what it answers later shows nowhere.
TEST_F(ExpViewTest, LeavingAFolderBeforeItAnswersShowsNothingStale) {
    MakeFolder(home / "Slow");
    MakeFolder(home / "Slow/Inner");
    MakeFolder(home / "Slow/Inner/Deep");
    for (const std::string way : {"closed", "refreshed", "walk given up", "view destroyed"}) {
        SCOPED_TRACE(way);
        selected.clear();
        auto tree = MakeTree();
        const int answers = source.Answered();
        source.Hold(home / "Slow");
        QTreeWidgetItem* slow = Child(tree->MyDocumentsNode(), "Slow");
        ASSERT_NE(slow, nullptr);
        if (way == "walk given up") {
            tree->SelectPath(home / "Slow/Inner/Deep");
        } else {
            slow->setExpanded(true);
        }
        ASSERT_TRUE(DeliverUntilSeen([&] { return source.Waiting() == 1; }));

        int listings = 1;
        if (way == "closed") {
            slow->setExpanded(false);
            EXPECT_FALSE(tree->Busy());
        } else if (way == "refreshed") {
            // The folder changes while its first listing waits; the second listing answers
            // first, and the first one's answer, older, must not undo it.
            MakeFolder(home / "Slow/Later");
            tree->PopulateChildren(slow);
            ++listings;
            ASSERT_TRUE(DeliverUntilSeen([&] { return source.Waiting() == 2; }));
            source.AllowNewest();
            ASSERT_TRUE(DeliverUntilSeen([&] { return source.Answered() == answers + 1; }));
            Settle(*tree);
            EXPECT_EQ(Labels(slow), (QStringList{"Inner", "Later"}));
        } else if (way == "walk given up") {
            tree->setCurrentItem(tree->MyComputerNode());
        } else {
            tree.reset();
        }
        source.Open();
        DeliverAnswers(answers + listings);
        if (tree == nullptr) continue;  // nothing was left to show it; the sanitizers watch

        if (way == "closed") {
            EXPECT_EQ(Labels(slow), QStringList{"Reading..."});  // unread: opening reads it again
            slow->setExpanded(true);
            Settle(*tree);
            EXPECT_EQ(Labels(slow), QStringList{"Inner"});
        } else if (way == "refreshed") {
            Settle(*tree);
            EXPECT_EQ(Labels(slow), (QStringList{"Inner", "Later"}));
            std::filesystem::remove(home / "Slow/Later");
        } else {
            // The walk waited on Slow; the user chose My Computer meanwhile and keeps it.
            Settle(*tree);
            EXPECT_EQ(tree->currentItem(), tree->MyComputerNode());
            EXPECT_EQ(selected, StringList{"|"});
            EXPECT_EQ(Labels(slow), QStringList{"Inner"});  // the folder opened on the way fills
        }
        EXPECT_EQ(source.Listings(home / "Slow/Inner"), 0);
    }
}

// A typed path deep below folders that each answer late: the walk opens each level as it
// arrives and selects the folder at the end, while the window answers throughout.
TEST_F(ExpViewTest, SelectingADeepPathThroughASlowSourceEndsSelected) {
    MakeFolder(home / "Photos");
    MakeFolder(home / "Photos/2004");
    MakeFolder(home / "Photos/2004/Summer");
    MakeFolder(home / "Photos/2004/Summer/Beach");
    source.Hold(home.Path());  // My Documents and the Desktop too
    auto tree = MakeTreeReading();
    tree->SelectPath(home / "Photos/2004/Summer/Beach");
    // Taking the focus makes the first node current: nobody chose it, and the walk goes on.
    QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(tree.get(), &focus);
    EXPECT_EQ(tree->currentItem(), tree->DesktopNode());
    selected.clear();
    // One listing answers at a time (the Desktop's among them) until the walk selects.
    int answers = 0;
    while (selected.empty()) {
        ASSERT_TRUE(DeliverUntilSeen([&] { return source.Waiting() > 0 || !selected.empty(); }));
        if (!selected.empty()) break;
        ASSERT_LT(answers, 10);
        source.Allow(1);
        ++answers;
        ASSERT_TRUE(DeliverUntilSeen([&] { return source.Answered() == answers; }));
    }
    EXPECT_GE(answers, 4);  // My Documents, Photos, 2004 and Summer
    source.Open();
    Settle(*tree);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->GetItemPath(tree->currentItem()), home / "Photos/2004/Summer/Beach/");
    EXPECT_EQ(selected, StringList{home / "Photos/2004/Summer/Beach/"});
    for (const char* folder : {"Photos", "Photos/2004", "Photos/2004/Summer"}) {
        EXPECT_EQ(source.Listings(home / folder), 1) << folder;
    }
    for (QTreeWidgetItem* node = tree->currentItem()->parent(); node != nullptr; node = node->parent()) {
        EXPECT_TRUE(node->isExpanded()) << node->text(0).toStdString();
    }
}

// New Folder and a rename on a mount that does not answer: the window answers and the tree
// goes on meanwhile, and the change lands (or its refusal is told) when the mount answers.
TEST_F(ExpViewTest, FolderChangesOnASlowMountLandWhenItAnswers) {
    for (const std::string change : {"new folder", "new folder where the folder went", "rename", "rename to a taken name"}) {
        SCOPED_TRACE(change);
        std::filesystem::remove_all(home / "Slow");
        MakeFolder(home / "Slow");
        MakeFolder(home / "Slow/Inner");
        MakeFolder(home / "Slow/Other");
        services.messageBoxes.shown.clear();
        auto tree = MakeTree();
        tree->SelectPath(home / "Slow");
        Settle(*tree);
        QTreeWidgetItem* slow = tree->currentItem();
        ASSERT_EQ(tree->GetItemPath(slow), home / "Slow/");
        QTreeWidgetItem* inner = Child(slow, "Inner");
        ASSERT_NE(inner, nullptr);

        source.Hold(home / "Slow");
        if (change.starts_with("new folder")) {
            tree->OnNewFolder();
        } else {
            EXPECT_TRUE(tree->OnEndLabelEdit(inner, change == "rename" ? "Renamed" : "Other"));
            EXPECT_FALSE(inner->flags() & Qt::ItemIsEditable);  // one rename at a time
        }
        ASSERT_TRUE(DeliverUntilSeen([&] { return source.Waiting() == 1; }));
        if (change == "new folder where the folder went") std::filesystem::remove_all(home / "Slow");

        bool answered = false;
        QTimer::singleShot(0, tree.get(), [&] { answered = true; });
        ASSERT_TRUE(DeliverUntil([&] { return answered; }));
        selected.clear();
        tree->setCurrentItem(tree->MyComputerNode());
        EXPECT_EQ(selected, StringList{"|"});
        EXPECT_TRUE(tree->Busy());
        EXPECT_EQ(Labels(slow), (QStringList{"Inner", "Other"}));
        EXPECT_TRUE(services.messageBoxes.shown.empty());

        source.Open();
        Settle(*tree);
        std::string box;
        if (!services.messageBoxes.shown.empty()) box = services.messageBoxes.shown.back().text;
        EXPECT_LE(services.messageBoxes.shown.size(), 1u);
        if (change == "new folder") {
            EXPECT_EQ(Labels(slow), (QStringList{"Inner", "New Folder", "Other"}));
            EXPECT_TRUE(IsFolderAt(home / "Slow/New Folder"));
            EXPECT_EQ(box, "");
        } else if (change == "new folder where the folder went") {
            EXPECT_EQ(box, "No new folder could be made in \"" + home / "Slow" + "\".");
        } else if (change == "rename") {
            EXPECT_EQ(Labels(slow), (QStringList{"Renamed", "Other"}));
            EXPECT_EQ(tree->GetItemPath(inner), home / "Slow/Renamed/");
            EXPECT_TRUE(IsFolderAt(home / "Slow/Renamed"));
            EXPECT_FALSE(IsFolderAt(home / "Slow/Inner"));
            EXPECT_EQ(box, "");
        } else {
            EXPECT_EQ(Labels(slow), (QStringList{"Inner", "Other"}));
            EXPECT_TRUE(IsFolderAt(home / "Slow/Inner"));
            EXPECT_NE(box.find("\"Other\" already exists"), std::string::npos) << box;
        }
        if (!change.starts_with("new folder")) {
            EXPECT_TRUE(inner->flags() & Qt::ItemIsEditable);
        }
    }
}

// The Desktop's and My Documents' folders are found on a worker: until a slow home answers,
// the window answers, My Computer works, and what was asked of the two nodes meanwhile is done,
// in order, once it has.
TEST_F(ExpViewTest, TheHomeFoldersAreFoundOnAWorker) {
    MakeFolder(home / "Photos");
    source.Hold(home.Path());
    auto tree = MakeTreeReading();
    ASSERT_TRUE(DeliverUntilSeen([&] { return source.Waiting() == 1; }));
    bool answered = false;
    QTimer::singleShot(0, tree.get(), [&] { answered = true; });
    ASSERT_TRUE(DeliverUntil([&] { return answered; }));
    for (QTreeWidgetItem* node : {tree->DesktopNode(), tree->MyDocumentsNode()}) {
        EXPECT_EQ(tree->GetItemPath(node), "") << node->text(0).toStdString();
    }
    EXPECT_EQ(tree->Roots().desktop, "");
    EXPECT_NE(Child(tree->MyComputerNode(), drive.Path()), nullptr);

    // The Desktop chosen, then a path asked for: the Desktop is handed on once it names its
    // folder, and the path is walked to after it.
    tree->setCurrentItem(tree->DesktopNode());
    tree->SelectPath(home / "Photos");
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(tree->Busy());
    source.Open();
    Settle(*tree);
    EXPECT_EQ(selected, (StringList{home / "Desktop/", home / "Photos/"}));
    EXPECT_EQ(tree->GetItemPath(tree->currentItem()), home / "Photos/");
    EXPECT_EQ(tree->Roots().desktop, home / "Desktop");
    EXPECT_EQ(source.Listings(home.Path()), 1);

    // A tree that goes before its home answers leaves nothing to arrive.
    source.Hold(home.Path());
    const int answers = source.Answered();
    tree = MakeTreeReading();
    ASSERT_TRUE(DeliverUntilSeen([&] { return source.Waiting() == 1; }));
    tree.reset();
    source.Open();
    DeliverAnswers(answers + 1);
}

}  // namespace
}  // namespace kelvara::test
