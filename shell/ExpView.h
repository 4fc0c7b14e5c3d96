// The folder tree: the Desktop, My Documents, My Computer with its drives, and their folders.
// Folders are read lazily: a folder node carries a placeholder child until it is expanded,
// collapsed or selected, which reads its subfolders again from the disk. Selecting a node
// hands its folder path (or "|" for My Computer) to the folder-selected handler.
//
// Every node keeps its kind and its raw byte name (a folder's name on the disk, a drive's
// mount point); the label is only for display, so names that are not UTF-8 still lead to
// their folders.
#pragma once

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/Messages.h"
#include "shell/FolderSearchReceiver.h"
#include "shell/FolderTree.h"
#include "shell/MountTable.h"

class QMenu;

namespace kelvara {

class CExpView : public QTreeWidget {
public:
    using DriveLister = std::function<std::vector<DriveNode>()>;
    using FolderHandler = std::function<void(const std::string& folder)>;

    // Menu 144's commands.
    static constexpr int kOpenFolderCommand = 32792;
    static constexpr int kSearchFolderCommand = 32793;
    static constexpr int kNewFolderCommand = 32771;
    static constexpr int kRefreshCommand = 32772;

    // `drives` lists My Computer's drives (the system's mount table by default).
    explicit CExpView(QWidget* parent = nullptr, DriveLister drives = ListDrives);
    ~CExpView() override;

    // Called with the folder of every node the user or SelectPath selects.
    void SetFolderSelectedHandler(FolderHandler handler) { folderSelected_ = std::move(handler); }

    // Builds the fixed nodes; the constructor does it once.
    void FillTree();
    // The node's folder path, ending with a separator; "|" for My Computer, "" for none.
    std::string GetItemPath(const QTreeWidgetItem* node) const;
    // Reads the node's children again from the disk (My Computer: the drives).
    void PopulateChildren(QTreeWidgetItem* node);
    // PopulateChildren of the selected node.
    void Refresh();
    // Selects the deepest node on the way to a folder path; a path whose first part is not in
    // the tree selects nothing.
    void SelectPath(const std::string& path);

    static ExpNodeKind KindOf(const QTreeWidgetItem* node);
    // The raw byte name of a folder or drive node.
    static std::string NameOf(const QTreeWidgetItem* node);

    QTreeWidgetItem* DesktopNode() const { return desktopNode_; }
    QTreeWidgetItem* MyDocumentsNode() const { return myDocumentsNode_; }
    QTreeWidgetItem* MyComputerNode() const { return myComputerNode_; }
    const TreeRoots& Roots() const { return roots_; }

    // Menu 144's commands on the selected node. New Folder, Open and Search do nothing on My
    // Computer, which names no folder.
    void OnOpenFolder();
    void OnSearchFolder();
    void OnNewFolder();
    void OnRefresh();
    // The end of a label edit: renames the folder and keeps the new label only when that
    // worked; a refusal is shown in a message box.
    bool OnEndLabelEdit(QTreeWidgetItem* node, const std::string& newName);

    // The width the pane opens with: enough to show the labels of the nodes shown now whole
    // (a drive's mount point is shortened at its start past 30 characters), with room for a
    // vertical scroll bar; at least 200 pixels, and no wider than a shortened drive label
    // needs (a longer folder name scrolls).
    int PreferredPaneWidth() const;
    // The preferred width, so the main frame opens wide enough for the tree and the form.
    QSize sizeHint() const override;

    // Menu 144 (built on first use).
    QMenu* ContextMenu();
    WindowHandle Handle() const { return target_.Handle(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, ExpNodeKind kind, const std::string& name, int image);
    QTreeWidgetItem* AddFolderNode(QTreeWidgetItem* parent, const std::string& path);
    QTreeWidgetItem* AddDriveNode(const DriveNode& drive);
    int DriveLabelWidth() const;
    QTreeWidgetItem* FindChildByName(QTreeWidgetItem* parent, const std::string& name) const;
    std::string SelectedPath() const;
    void OnSelectionChanged(QTreeWidgetItem* node);

    DriveLister listDrives_;
    FolderHandler folderSelected_;
    TreeRoots roots_;
    std::vector<QIcon> images_;
    bool suppress_ = false;
    QTreeWidgetItem* desktopNode_ = nullptr;
    QTreeWidgetItem* myDocumentsNode_ = nullptr;
    QTreeWidgetItem* myComputerNode_ = nullptr;
    QMenu* menu_ = nullptr;
    FolderSearchRequestReceiver searchRequests_;
    MessageTarget target_;
};

}  // namespace kelvara
