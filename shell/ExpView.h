// The folder tree: the Desktop, My Documents, My Computer with its drives, and their folders.
// Folders are read lazily and never on the window's thread: a folder node carries a greyed
// "Reading..." child until it is first opened or selected, which starts a listing on a worker
// (FolderListing.h, a LatestRequest a listing); the names arrive together and are merged in,
// a slice at a time, in their sorted place. Selecting or refreshing a node reads it again (a
// newer listing of a node replaces the one under way); opening a node read before and closing
// one read nothing. Closing a node gives up the listings inside it; the answer of a listing
// that was given up or replaced, or whose node has gone, is dropped. Selecting a node hands
// its folder path (or "|" for My Computer) to the folder-selected handler.
//
// Nothing the tree asks of the disk runs on the window's thread: the Desktop's and My
// Documents' folders are found on a worker when the tree is built (until they are, the two
// nodes name no folder, and a SelectPath waits for them), and New Folder and a rename run on
// a worker each; the new folder appears, or the new label lands, when the worker answers, and
// a failure is told in a box.
//
// Every node keeps its kind and its raw byte name (a folder's name on the disk, a drive's
// mount point); the label is only for display, so names that are not UTF-8 still lead to
// their folders.
#pragma once

#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/qt/Channel.h"
#include "platform/qt/LatestRequest.h"
#include "shell/FolderCommands.h"
#include "shell/FolderListing.h"
#include "shell/FolderTree.h"
#include "shell/MountTable.h"

class QMenu;

namespace kelvara {

// What the tree asks of the disk. Each is called on a worker, so a mount that does not answer
// holds up only that worker; tests stand in a source that blocks.
struct TreeFolderSource {
    // A lister alone: the rest from the disk.
    TreeFolderSource(FolderLister lister = ListSubfolders) : list(std::move(lister)) {}  // NOLINT: implicit
    FolderLister list;
    std::function<TreeRoots()> roots = CurrentTreeRoots;
    std::function<std::string(const std::string& folder)> makeFolder = CreateNewFolder;
    std::function<RenameResult(const std::string& folder, const std::string& newName)> rename = RenameFolder;
};

class CExpView : public QTreeWidget {
public:
    using DriveLister = std::function<std::vector<DriveNode>()>;
    using FolderHandler = std::function<void(const std::string& folder)>;

    // Menu 144's commands.
    static constexpr int kOpenFolderCommand = 32792;
    static constexpr int kSearchFolderCommand = 32793;
    static constexpr int kNewFolderCommand = 32771;
    static constexpr int kRefreshCommand = 32772;

    // `drives` lists My Computer's drives (the system's mount table by default); `folders`
    // reads and changes folders, on workers (the disk by default).
    explicit CExpView(QWidget* parent = nullptr, DriveLister drives = ListDrives, TreeFolderSource folders = {});
    ~CExpView() override;

    // Called with the folder of every node the user or SelectPath selects.
    void SetFolderSelectedHandler(FolderHandler handler) { folderSelected_ = std::move(handler); }

    // Builds the fixed nodes and starts finding the Desktop's and My Documents' folders; the
    // constructor does it once.
    void FillTree();
    // The node's folder path, ending with a separator; "|" for My Computer, "" for none (and
    // for the nodes below the Desktop and My Documents until their folders are known).
    std::string GetItemPath(const QTreeWidgetItem* node) const;
    // Reads the node's children again (My Computer: the drives, at once; a folder: starts a
    // listing, giving up one already going).
    void PopulateChildren(QTreeWidgetItem* node);
    // PopulateChildren of the selected node.
    void Refresh();
    // Selects the deepest node on the way to a folder path; a path whose first part is not in
    // the tree selects nothing. Returns at once: the nodes on the way are opened as their
    // folders are read, and the node is selected when it is reached. A later SelectPath, a
    // selection or a node closed meanwhile gives the walk up.
    void SelectPath(const std::string& path);
    // Whether the fixed folders, a listing, a SelectPath walk or a folder change are still
    // awaited.
    bool Busy() const {
        return roots_.Pending() || !listings_.empty() || walk_.has_value() || deferredPath_.has_value() ||
               !changes_.empty();
    }

    static ExpNodeKind KindOf(const QTreeWidgetItem* node);
    // The raw byte name of a folder or drive node.
    static std::string NameOf(const QTreeWidgetItem* node);

    QTreeWidgetItem* DesktopNode() const { return desktopNode_; }
    QTreeWidgetItem* MyDocumentsNode() const { return myDocumentsNode_; }
    QTreeWidgetItem* MyComputerNode() const { return myComputerNode_; }
    // The Desktop's and My Documents' folders; empty until they are known.
    const TreeRoots& Roots() const { return rootFolders_; }

    // Menu 144's commands on the selected node. New Folder, Open and Search do nothing on My
    // Computer, which names no folder. New Folder makes the folder on a worker and reads the
    // node again when it has; a failure is shown in a message box.
    void OnOpenFolder();
    void OnSearchFolder();
    void OnNewFolder();
    void OnRefresh();
    // The end of a label edit: starts renaming the folder on a worker, and false when there is
    // nothing to rename. The label changes when the rename has worked; a refusal is shown in
    // a message box. The node cannot be edited again until the worker has answered.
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
    WindowHandle Handle() const { return inbox_.Handle(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // A folder being read: its node (an index that turns invalid when the node goes), the
    // listing's request (dropping it gives the listing up), and the names that arrived but
    // are not in the tree yet.
    struct Listing {
        QPersistentModelIndex node;
        std::unique_ptr<LatestRequest<StringList>> reading;
        bool wasRead = false;  // read before: giving up keeps its children
        std::deque<std::string> arrived;
        bool complete = false;  // the names have arrived
        int cursor = -1;        // the child the next name is merged at; -1 before the first
    };
    // A folder change under way: the node it was asked on (its folder's for New Folder, the
    // renamed folder's for a rename) and what was asked.
    struct FolderChange {
        QPersistentModelIndex node;
        std::string folder;
        std::string newName;
    };
    // A typed path walked down as the folders on its way are read.
    struct PathWalk {
        QPersistentModelIndex node;  // the deepest node reached
        StringList parts;
        std::size_t next = 0;  // the part looked for below `node`
        bool reread = false;   // `node` has been read for this walk
    };

    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, ExpNodeKind kind, const std::string& name, int image);
    QTreeWidgetItem* MakeFolderNode(const std::string& name);
    QTreeWidgetItem* AddDriveNode(const DriveNode& drive);
    QTreeWidgetItem* NodeAt(const QPersistentModelIndex& index) const;
    static std::uint64_t ListingOf(const QTreeWidgetItem* node);
    static bool IsUnread(const QTreeWidgetItem* node);
    void OnRootsFound(TreeRoots& roots);
    std::uint64_t StartChange(QTreeWidgetItem* node, std::string folder, std::string newName,
                              std::function<void(WindowHandle tree, std::uint64_t change)> work);
    std::optional<FolderChange> TakeChange(std::uint64_t number);
    void OnFolderMade(WM_TREE_FOLDER_MADE& message);
    void OnFolderRenamed(WM_TREE_FOLDER_RENAMED& message);
    void StartListing(QTreeWidgetItem* node, bool restart);
    bool ReadListing(Listing& listing, const std::string& path);
    void StopListing(std::uint64_t key);
    void StopListingsWithin(QTreeWidgetItem* node);
    void DeleteChild(QTreeWidgetItem* node, int index);
    void StopAllListings();
    void OnFoldersListed(std::uint64_t key, StringList& names);
    void FillArrived();
    void MergeArrived(Listing& listing, QTreeWidgetItem* node, std::chrono::steady_clock::time_point deadline);
    void FinishListing(std::uint64_t key, QTreeWidgetItem* node);
    void ContinueWalk();
    void EndWalk(QTreeWidgetItem* reached);
    int DriveLabelWidth() const;
    QTreeWidgetItem* FindChildByName(QTreeWidgetItem* parent, const std::string& name) const;
    std::string SelectedPath() const;
    void OnSelectionChanged(QTreeWidgetItem* node);

    DriveLister listDrives_;
    TreeFolderSource folders_;
    FolderHandler folderSelected_;
    TreeRoots rootFolders_;
    bool rootsKnown_ = false;
    // A SelectPath made before the root folders were known, and whether a node chosen then
    // is still to be handed to the folder-selected handler.
    std::optional<std::string> deferredPath_;
    bool selectionOwed_ = false;
    std::vector<QIcon> images_;
    bool suppress_ = false;
    QTreeWidgetItem* desktopNode_ = nullptr;
    QTreeWidgetItem* myDocumentsNode_ = nullptr;
    QTreeWidgetItem* myComputerNode_ = nullptr;
    QMenu* menu_ = nullptr;
    // The listings under way by their key, which also orders them by their start.
    std::unordered_map<std::uint64_t, Listing> listings_;
    std::uint64_t nextListing_ = 1;
    std::optional<PathWalk> walk_;
    bool keepWalk_ = false;  // the current node changes, but nobody chose it
    // Merges what arrived a slice at a time, so the window answers between slices.
    QTimer fillTimer_;
    // The changes under way by their number. Not a LatestRequest: each is awaited to its end,
    // none replaces another.
    std::unordered_map<std::uint64_t, FolderChange> changes_;
    std::uint64_t nextChange_ = 1;
    // The Desktop's and My Documents' folders being found.
    LatestRequest<TreeRoots> roots_{[this](TreeRoots& found) { OnRootsFound(found); }};
    // The search command's folder and the folder changes' answers.
    Inbox inbox_;
};

}  // namespace kelvara
