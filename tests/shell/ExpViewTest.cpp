#include "shell/ExpView.h"
#include "shell/FolderSearchWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>

#include <filesystem>

#include "platform/ui/FakeServices.h"
#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

// A home with a desktop folder of its own, and drives the test decides.
class ExpViewTest : public ::testing::Test {
protected:
    ExpViewTest() {
        MakeFolder(home / "Desktop");
        WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
        MakeFolder(drive.Path() + "/Scans");
        drives = {{"/", DriveKind::Fixed}, {drive.Path(), DriveKind::Fixed}};
    }

    std::unique_ptr<CExpView> MakeTree() {
        auto tree = std::make_unique<CExpView>(nullptr, [this] { return drives; });
        tree->SetFolderSelectedHandler([this](const std::string& folder) { selected.push_back(folder); });
        return tree;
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
    // A folder shows its expand button before it is read: one placeholder child.
    ASSERT_EQ(photos->childCount(), 1);
    EXPECT_EQ(CExpView::KindOf(photos->child(0)), ExpNodeKind::Placeholder);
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
    MakeFolder(home / "Desktop/Trip");
    MakeFolder(drive.Path() + "/Scans/Old");
    auto tree = MakeTree();
    struct Case {
        std::string path;
        std::string selected;  // "" when nothing is selected
    };
    for (const Case& c : std::vector<Case>{
             {home / "Photos/2004/Summer", home / "Photos/2004/Summer/"},
             {home / "Desktop/Trip/", home / "Desktop/Trip/"},
             {home / "Photos/2004/Summer/Missing/Deeper", home / "Photos/2004/Summer/"},
             {drive.Path() + "/Scans/Old", drive.Path() + "/Scans/Old/"},
             {"|", "|"},
         }) {
        selected.clear();
        tree->SelectPath(c.path);
        ASSERT_NE(tree->currentItem(), nullptr) << c.path;
        EXPECT_EQ(tree->GetItemPath(tree->currentItem()), c.selected) << c.path;
        EXPECT_EQ(selected, StringList{c.selected}) << c.path;
    }
    // The desktop's folder is found under the Desktop node, not under My Documents.
    tree->SelectPath(home / "Desktop/Trip");
    EXPECT_EQ(tree->currentItem()->parent(), tree->DesktopNode());
    // A relative path leads nowhere: the selection stays.
    selected.clear();
    tree->SelectPath("Photos/2004");
    EXPECT_TRUE(selected.empty());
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

    EXPECT_FALSE(tree->OnEndLabelEdit(alpha, "Beta"));
    EXPECT_EQ(alpha->text(0), QStringLiteral("Alpha"));
    EXPECT_TRUE(IsFolderAt(home / "Alpha"));
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_NE(services.messageBoxes.shown[0].text.find("\"Beta\" already exists"), std::string::npos);

    EXPECT_TRUE(tree->OnEndLabelEdit(alpha, "Gamma"));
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
    tree->OnNewFolder();
    tree->OnNewFolder();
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

TEST_F(ExpViewTest, CollapsingReadsTheFolderAgain) {
    MakeFolder(home / "Photos");
    MakeFolder(home / "Photos/2004");
    auto tree = MakeTree();
    // Expanding reads My Documents again, which makes its folder nodes anew.
    tree->MyDocumentsNode()->setExpanded(true);
    QTreeWidgetItem* photos = Child(tree->MyDocumentsNode(), "Photos");
    ASSERT_NE(photos, nullptr);
    photos->setExpanded(true);
    ASSERT_NE(Child(photos, "2004"), nullptr);
    Child(photos, "2004")->setExpanded(true);
    MakeFolder(home / "Photos/2005");
    photos->setExpanded(false);
    ASSERT_EQ(photos->childCount(), 2);
    EXPECT_NE(Child(photos, "2005"), nullptr);
    EXPECT_FALSE(Child(photos, "2004")->isExpanded());
}

}  // namespace
}  // namespace kelvara::test
