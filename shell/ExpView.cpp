#include "shell/ExpView.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/Path.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "shell/ContextMenu.h"
#include "shell/FolderCommands.h"
#include "shell/FolderSearchWindow.h"
#include "utilities/StringHelpers.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {
namespace {

constexpr int kKindRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;
// The key of the listing a node is being read by; 0 when none is going.
constexpr int kListingRole = Qt::UserRole + 2;

// The tree's images in index order: Desktop, My Computer, fixed, network, CD-ROM and removable
// drive, folder, My Documents, open folder, placeholder.
constexpr int kImageIcons[] = {132, 134, 136, 187, 189, 188, 133, 137, 135, 138};
// A drive's label is its mount point; a longer one is shortened at its start, so the end that
// names the drive stays (its tip shows it whole).
constexpr int kDriveLabelChars = 30;
constexpr int kNarrowestPane = 200;
constexpr int kFolderImage = 6;
constexpr int kOpenFolderImage = 8;
constexpr int kPlaceholderImage = 9;
// The longest the window's thread merges arrived names before it answers events again.
constexpr auto kFillSlice = std::chrono::milliseconds(5);
// The pause before the next slice: the view's own relayout of the names just merged runs
// first, in a turn of the event loop of its own, so the two pauses never add up.
constexpr int kFillPauseMs = 1;
constexpr int kRowsMeasuredForWidth = 200;
// How many names are merged between two looks at the clock.
constexpr int kNamesPerClockCheck = 64;

using Clock = std::chrono::steady_clock;

// Whether `item` is `ancestor` or lies below it.
bool IsWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    for (; item != nullptr; item = item->parent()) {
        if (item == ancestor) return true;
    }
    return false;
}

QString Label(const std::string& name) { return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())); }

// Label edits end in the tree's rename, not in the model: the label changes only when the
// folder was renamed.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    explicit LabelEditDelegate(CExpView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* node = tree_->itemFromIndex(index);
        if (line == nullptr || node == nullptr) return;
        const QByteArray name = line->text().toUtf8();
        tree_->OnEndLabelEdit(node, std::string(name.constData(), static_cast<std::size_t>(name.size())));
    }

private:
    CExpView* tree_;
};

std::string RenameRefusal(RenameResult result, const std::string& name) {
    switch (result) {
        case RenameResult::NameTaken:
            return "The folder cannot be renamed: \"" + name + "\" already exists.";
        case RenameResult::BadName:
            return "The folder cannot be renamed: \"" + name + "\" is not a valid folder name.";
        case RenameResult::Failed:
            return "The folder cannot be renamed to \"" + name + "\".";
        case RenameResult::Renamed:
        case RenameResult::Unchanged:
            break;
    }
    return {};
}

}  // namespace

CExpView::CExpView(QWidget* parent, DriveLister drives, TreeFolderSource folders)
    : QTreeWidget(parent), listDrives_(std::move(drives)), folders_(std::move(folders)) {
    // The search opens from a message of its own, after the popup menu has gone.
    inbox_.On<WM_SEARCH_FOLDER_STEP>([this](WM_SEARCH_FOLDER_STEP& message) {
              if (!message.folder.empty()) Post(inbox_.Handle(), WM_SEARCH_FOLDER_RUN{std::move(message.folder)});
          })
        .On<WM_SEARCH_FOLDER_RUN>([this](WM_SEARCH_FOLDER_RUN& message) {
            if (!message.folder.empty()) RunCommand(this, [&] { OpenFolderSearch(this, message.folder); });
        })
        .On<WM_TREE_FOLDER_MADE>([this](WM_TREE_FOLDER_MADE& message) { RunCommand(this, [&] { OnFolderMade(message); }); })
        .On<WM_TREE_FOLDER_RENAMED>(
            [this](WM_TREE_FOLDER_RENAMED& message) { RunCommand(this, [&] { OnFolderRenamed(message); }); });
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new LabelEditDelegate(this));
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // The column's width follows the labels in sight and a few rows around them, not a
    // thousand: the view measures them again at every layout, and an open folder of many
    // thousands of subfolders is laid out again each time a slice of names joins it.
    header()->setResizeContentsPrecision(kRowsMeasuredForWidth);
    // Every row is one icon and one line: the view then lays out such a folder without
    // measuring each row's height.
    setUniformRowHeights(true);

    for (int id : kImageIcons) images_.push_back(LoadIconResource(id));
    // A folder shows the open folder while it is selected.
    images_[kFolderImage].addPixmap(LoadIconResource(kImageIcons[kOpenFolderImage]).pixmap(16, 16), QIcon::Selected);

    // Opening a folder reads it the first time only; closing one gives up what is being read
    // inside it (and a walk towards a node in it), so nothing arrives in a folder left closed.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        if (!suppress_ && IsUnread(node)) RunCommand(this, [&] { StartListing(node, false); });
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
        if (suppress_) return;
        if (walk_ && IsWithin(NodeAt(walk_->node), node)) walk_.reset();
        StopListingsWithin(node);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node, QTreeWidgetItem*) {
        RunCommand(this, [&] { OnSelectionChanged(node); });
    });
    fillTimer_.setSingleShot(true);
    fillTimer_.setInterval(kFillPauseMs);
    connect(&fillTimer_, &QTimer::timeout, this, [this] { RunCommand(this, [&] { FillArrived(); }); });
    FillTree();
}

CExpView::~CExpView() {
    // The nodes go with the widget: nothing may react to their removal any more.
    blockSignals(true);
    StopAllListings();
}

ExpNodeKind CExpView::KindOf(const QTreeWidgetItem* node) {
    return static_cast<ExpNodeKind>(node->data(0, kKindRole).toInt());
}

std::string CExpView::NameOf(const QTreeWidgetItem* node) {
    const QByteArray name = node->data(0, kNameRole).toByteArray();
    return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

// With no parent the node stands alone until it is inserted (roots are made by FillTree).
QTreeWidgetItem* CExpView::AddNode(QTreeWidgetItem* parent, ExpNodeKind kind, const std::string& name, int image) {
    auto* node = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
    node->setText(0, Label(name));
    node->setData(0, kKindRole, static_cast<int>(kind));
    node->setData(0, kNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    node->setIcon(0, images_[static_cast<std::size_t>(image)]);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only folders can be renamed; the fixed nodes and drives refuse the edit.
    if (kind == ExpNodeKind::Folder) flags |= Qt::ItemIsEditable;
    // The placeholder only says that the folder is being read: greyed, never chosen.
    if (kind == ExpNodeKind::Placeholder) flags = Qt::NoItemFlags;
    node->setFlags(flags);
    return node;
}

// A folder node with its placeholder, made before it joins the tree, so a batch of them is
// inserted in one step.
QTreeWidgetItem* CExpView::MakeFolderNode(const std::string& name) {
    QTreeWidgetItem* node = AddNode(nullptr, ExpNodeKind::Folder, name, kFolderImage);
    node->addChild(AddNode(nullptr, ExpNodeKind::Placeholder, kPlaceholderLabel, kPlaceholderImage));
    return node;
}

QTreeWidgetItem* CExpView::AddDriveNode(const DriveNode& drive) {
    QTreeWidgetItem* node = AddNode(myComputerNode_, ExpNodeKind::Drive, drive.mountPoint, static_cast<int>(drive.kind));
    const QString label = node->text(0);
    node->setText(0, fontMetrics().elidedText(label, Qt::ElideLeft, DriveLabelWidth()));
    node->setToolTip(0, PlainToolTip(label));
    AddNode(node, ExpNodeKind::Placeholder, kPlaceholderLabel, kPlaceholderImage);
    return node;
}

void CExpView::FillTree() {
    suppress_ = true;
    StopAllListings();
    walk_.reset();
    deferredPath_.reset();
    clear();
    rootFolders_ = {};
    rootsKnown_ = false;
    selectionOwed_ = false;
    desktopNode_ = AddNode(nullptr, ExpNodeKind::Desktop, kDesktopLabel, 0);
    addTopLevelItem(desktopNode_);
    myDocumentsNode_ = AddNode(desktopNode_, ExpNodeKind::MyDocuments, kMyDocumentsLabel, 7);
    AddNode(myDocumentsNode_, ExpNodeKind::Placeholder, kPlaceholderLabel, kPlaceholderImage);
    myComputerNode_ = AddNode(desktopNode_, ExpNodeKind::MyComputer, kMyComputerLabel, 1);
    for (const DriveNode& drive : listDrives_()) AddDriveNode(drive);
    AddNode(desktopNode_, ExpNodeKind::Placeholder, kPlaceholderLabel, kPlaceholderImage);
    desktopNode_->setExpanded(true);
    myComputerNode_->setExpanded(true);
    // Finding the desktop reads the user's settings file and looks at the folder, either of
    // which may lie on a mount that does not answer.
    roots_.Request([find = folders_.roots](std::stop_token) { return find(); });
    suppress_ = false;
}

void CExpView::OnRootsFound(TreeRoots& roots) {
    rootFolders_ = std::move(roots);
    rootsKnown_ = true;
    // The two folders the tree opens with are read at once, as the tree shows them.
    RunCommand(this, [&] {
        StartListing(myDocumentsNode_, false);
        StartListing(desktopNode_, false);
        // In the order they were asked: the node chosen before it named a folder is handed
        // on, then a path asked for since is walked to.
        const std::optional<std::string> deferred = std::exchange(deferredPath_, std::nullopt);
        if (std::exchange(selectionOwed_, false)) {
            if (QTreeWidgetItem* node = currentItem(); node == desktopNode_ || node == myDocumentsNode_) {
                OnSelectionChanged(node);
            }
        }
        if (deferred) SelectPath(*deferred);
    });
}

int CExpView::DriveLabelWidth() const {
    return fontMetrics().horizontalAdvance(QString(kDriveLabelChars, QLatin1Char('n')));
}

int CExpView::PreferredPaneWidth() const {
    const int edges = 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // A drive sits two levels down, behind the root's decoration; its picture, the gap and the
    // item's margins take about one more indentation.
    const int widest = DriveLabelWidth() + 4 * indentation() + iconSize().width() + edges;
    // The column's hint holds each shown node's indentation, picture and label.
    return std::clamp(sizeHintForColumn(0) + edges, kNarrowestPane, std::max(kNarrowestPane, widest));
}

QSize CExpView::sizeHint() const { return {PreferredPaneWidth(), QTreeWidget::sizeHint().height()}; }

std::string CExpView::GetItemPath(const QTreeWidgetItem* node) const {
    if (node == nullptr) return {};
    StringList labels;
    for (; node != nullptr; node = node->parent()) {
        switch (KindOf(node)) {
            case ExpNodeKind::MyComputer:
                return kMyComputerText;
            case ExpNodeKind::Placeholder:
                break;
            case ExpNodeKind::Folder:
                labels.insert(labels.begin(), NameOf(node));
                break;
            case ExpNodeKind::Desktop:
                return rootsKnown_ ? NodeFolderPath(rootFolders_.desktop, labels) : std::string();
            case ExpNodeKind::MyDocuments:
                return rootsKnown_ ? NodeFolderPath(rootFolders_.myDocuments, labels) : std::string();
            default:  // a drive
                return NodeFolderPath(NameOf(node), labels);
        }
    }
    return {};
}

void CExpView::PopulateChildren(QTreeWidgetItem* node) {
    if (node == nullptr) return;
    if (node != myComputerNode_) {
        StartListing(node, true);
        return;
    }
    // The drives come from the mount table, which never waits on a disk. Their nodes stay; a
    // drive mounted since gets its node, with its kind's image.
    const QScopedValueRollback<bool> suppressed(suppress_, true);
    for (const DriveNode& drive : listDrives_()) {
        if (FindChildByName(node, drive.mountPoint) == nullptr) AddDriveNode(drive);
    }
}

QTreeWidgetItem* CExpView::NodeAt(const QPersistentModelIndex& index) const {
    return index.isValid() ? itemFromIndex(index) : nullptr;
}

std::uint64_t CExpView::ListingOf(const QTreeWidgetItem* node) {
    return node->data(0, kListingRole).toULongLong();
}

// Never read, and not being read: its last child is the placeholder.
bool CExpView::IsUnread(const QTreeWidgetItem* node) {
    return ListingOf(node) == 0 && node->childCount() > 0 &&
           KindOf(node->child(node->childCount() - 1)) == ExpNodeKind::Placeholder;
}

// Starts reading the node's subfolders on a worker. A node being read already keeps its
// listing, unless `restart` asks for a fresh one (after a change the running one may miss),
// which replaces it.
void CExpView::StartListing(QTreeWidgetItem* node, bool restart) {
    const std::string path = GetItemPath(node);
    if (const std::uint64_t running = ListingOf(node); running != 0) {
        if (!restart) return;
        if (!ReadListing(listings_.at(running), path)) StopListing(running);
        return;
    }
    if (path.empty() || path == kMyComputerText) return;
    const std::uint64_t key = nextListing_++;
    Listing listing;
    listing.node = QPersistentModelIndex(indexFromItem(node));
    listing.wasRead = !IsUnread(node);
    listing.reading = std::make_unique<LatestRequest<StringList>>(
        [this, key](StringList& names) { OnFoldersListed(key, names); });
    if (!ReadListing(listing, path)) return;  // the program is closing
    // A node read before shows that it is read again at the end of its children.
    if (listing.wasRead) AddNode(node, ExpNodeKind::Placeholder, kPlaceholderLabel, kPlaceholderImage);
    node->setData(0, kListingRole, QVariant::fromValue<qulonglong>(key));
    listings_.emplace(key, std::move(listing));
}

// Asks for the folder's names afresh; what an earlier request of the listing still brings is
// dropped, and nothing of it has been merged yet.
bool CExpView::ReadListing(Listing& listing, const std::string& path) {
    listing.arrived.clear();
    listing.complete = false;
    listing.cursor = -1;
    return listing.reading->Request([path, lister = folders_.list](std::stop_token stop) {
        return ListSubfolderNames(path, lister, std::move(stop));
    });
}

// Gives the listing up: its worker is asked to stop (never waited for), its answer still on
// the way is dropped, and the node is as before: unread, or read with its children.
void CExpView::StopListing(std::uint64_t key) {
    const auto found = listings_.find(key);
    if (found == listings_.end()) return;
    if (QTreeWidgetItem* node = NodeAt(found->second.node)) {
        node->setData(0, kListingRole, QVariant());
        if (found->second.wasRead) {
            const QScopedValueRollback<bool> suppressed(suppress_, true);
            for (int i = node->childCount() - 1; i >= 0; --i) {
                if (KindOf(node->child(i)) == ExpNodeKind::Placeholder) delete node->takeChild(i);
            }
        }
    }
    listings_.erase(found);
}

void CExpView::StopListingsWithin(QTreeWidgetItem* node) {
    std::vector<std::uint64_t> within;
    for (const auto& [key, listing] : listings_) {
        if (IsWithin(NodeAt(listing.node), node)) within.push_back(key);
    }
    for (const std::uint64_t key : within) StopListing(key);
}

// Removes a folder node, giving up what is being read inside it.
void CExpView::DeleteChild(QTreeWidgetItem* node, int index) {
    QTreeWidgetItem* child = node->child(index);
    if (listings_.size() > 1) StopListingsWithin(child);
    delete node->takeChild(index);
}

void CExpView::StopAllListings() { listings_.clear(); }

// Only a listing still wanted answers (a given-up one's request went with it).
void CExpView::OnFoldersListed(std::uint64_t key, StringList& names) {
    Listing& listing = listings_.at(key);
    std::move(names.begin(), names.end(), std::back_inserter(listing.arrived));
    listing.complete = true;
    fillTimer_.start();
}

// One slice: merges what arrived, oldest listing first, until the slice's time is up; the rest
// waits for the next turn of the event loop.
void CExpView::FillArrived() {
    const Clock::time_point deadline = Clock::now() + kFillSlice;
    std::vector<std::uint64_t> ready;
    for (const auto& [key, listing] : listings_) {
        if (!listing.arrived.empty() || listing.complete) ready.push_back(key);
    }
    std::sort(ready.begin(), ready.end());
    for (const std::uint64_t key : ready) {
        if (Clock::now() >= deadline) break;
        const auto found = listings_.find(key);
        if (found == listings_.end()) continue;
        QTreeWidgetItem* node = NodeAt(found->second.node);
        if (node == nullptr) {  // the node went with a folder that went
            StopListing(key);
            continue;
        }
        MergeArrived(found->second, node, deadline);
        if (found->second.arrived.empty() && found->second.complete) FinishListing(key, node);
        if (walk_ && NodeAt(walk_->node) == node) ContinueWalk();
    }
    for (const auto& [key, listing] : listings_) {
        if (!listing.arrived.empty() || listing.complete) {
            fillTimer_.start();
            break;
        }
    }
}

// Walks the node's folder children and the arrived names, both in the listing's order: a
// child whose name comes first has gone, one of the same name stays (with what is open below
// it), a name without a child becomes a new node. New nodes are inserted in runs.
void CExpView::MergeArrived(Listing& listing, QTreeWidgetItem* node, Clock::time_point deadline) {
    const QScopedValueRollback<bool> suppressed(suppress_, true);
    if (listing.cursor < 0) {
        // After the nodes that are not folders (the Desktop's My Documents and My Computer).
        listing.cursor = 0;
        while (listing.cursor < node->childCount()) {
            const ExpNodeKind kind = KindOf(node->child(listing.cursor));
            if (kind == ExpNodeKind::Folder || kind == ExpNodeKind::Placeholder) break;
            ++listing.cursor;
        }
    }
    QList<QTreeWidgetItem*> fresh;
    const auto insertFresh = [&] {
        if (fresh.isEmpty()) return;
        node->insertChildren(listing.cursor, fresh);
        listing.cursor += static_cast<int>(fresh.size());
        fresh.clear();
    };
    int merged = 0;
    while (!listing.arrived.empty()) {
        if (++merged % kNamesPerClockCheck == 0 && Clock::now() >= deadline) break;
        const std::string& name = listing.arrived.front();
        while (listing.cursor < node->childCount()) {
            QTreeWidgetItem* child = node->child(listing.cursor);
            if (KindOf(child) != ExpNodeKind::Folder || !LessFoldedThenBytes(NameOf(child), name)) break;
            DeleteChild(node, listing.cursor);
        }
        QTreeWidgetItem* child = listing.cursor < node->childCount() ? node->child(listing.cursor) : nullptr;
        if (child != nullptr && KindOf(child) == ExpNodeKind::Folder && NameOf(child) == name) {
            insertFresh();
            ++listing.cursor;
        } else {
            fresh.append(MakeFolderNode(name));
        }
        listing.arrived.pop_front();
    }
    insertFresh();
}

// Every name has been merged: the children left after them have gone, and the placeholder goes.
void CExpView::FinishListing(std::uint64_t key, QTreeWidgetItem* node) {
    const QScopedValueRollback<bool> suppressed(suppress_, true);
    for (int i = node->childCount() - 1; i >= listings_.at(key).cursor; --i) {
        const ExpNodeKind kind = KindOf(node->child(i));
        if (kind == ExpNodeKind::Folder || kind == ExpNodeKind::Placeholder) DeleteChild(node, i);
    }
    node->setData(0, kListingRole, QVariant());
    listings_.erase(key);
}

void CExpView::Refresh() {
    if (QTreeWidgetItem* node = currentItem()) PopulateChildren(node);
}

QTreeWidgetItem* CExpView::FindChildByName(QTreeWidgetItem* parent, const std::string& name) const {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (KindOf(child) != ExpNodeKind::Placeholder && NameOf(child) == name) return child;
    }
    return nullptr;
}

void CExpView::SelectPath(const std::string& path) {
    walk_.reset();
    deferredPath_.reset();
    // Which root the path lies under is known once the root folders are.
    if (!rootsKnown_) {
        deferredPath_ = path;
        return;
    }
    const TreePathMatch match = MatchTreePath(path, rootFolders_, listDrives_());
    QTreeWidgetItem* start = nullptr;
    switch (match.root) {
        case TreePathMatch::Root::None:
            return;
        case TreePathMatch::Root::Desktop:
            start = desktopNode_;
            break;
        case TreePathMatch::Root::MyDocuments:
            start = myDocumentsNode_;
            break;
        case TreePathMatch::Root::MyComputer:
            start = match.drive.empty() ? myComputerNode_ : FindChildByName(myComputerNode_, match.drive);
            if (start == nullptr) {
                PopulateChildren(myComputerNode_);
                start = FindChildByName(myComputerNode_, match.drive);
            }
            break;
    }
    if (start == nullptr) return;
    walk_ = PathWalk{QPersistentModelIndex(indexFromItem(start)), match.components};
    ContinueWalk();
}

// One step per part whose node is in the tree; a node whose children are still being read
// makes the walk wait for them (FillArrived continues it), and a part missing from a node read
// for this walk ends it at the deepest node reached.
void CExpView::ContinueWalk() {
    while (walk_) {
        QTreeWidgetItem* node = NodeAt(walk_->node);
        if (node == nullptr) {
            walk_.reset();
            return;
        }
        if (walk_->next == walk_->parts.size()) {
            EndWalk(node);
            return;
        }
        if (QTreeWidgetItem* found = FindChildByName(node, walk_->parts[walk_->next])) {
            node->setExpanded(true);  // read already, or being read: lists nothing again
            scrollToItem(found);
            walk_->node = QPersistentModelIndex(indexFromItem(found));
            walk_->reread = false;
            // Opening a node on the way starts reading it and shows that it is read.
            if (++walk_->next < walk_->parts.size()) found->setExpanded(true);
            continue;
        }
        if (ListingOf(node) != 0) {
            walk_->reread = true;  // what is being read now is recent enough
            return;
        }
        if (!walk_->reread) {
            // Read earlier: the folder may have been made since.
            walk_->reread = true;
            StartListing(node, false);
            return;
        }
        EndWalk(node);
        return;
    }
}

void CExpView::EndWalk(QTreeWidgetItem* reached) {
    const bool reachedAny = walk_->next > 0 || walk_->parts.empty();
    walk_.reset();
    if (!reachedAny) return;
    scrollToItem(reached);
    setCurrentItem(reached);
}

std::string CExpView::SelectedPath() const { return GetItemPath(currentItem()); }

void CExpView::OnSelectionChanged(QTreeWidgetItem* node) {
    if (suppress_ || node == nullptr) return;
    // A node chosen now wins over a walk still waiting to choose one.
    if (!keepWalk_) {
        walk_.reset();
        deferredPath_.reset();
    }
    const std::string path = GetItemPath(node);
    // The Desktop or My Documents names its folder once the root folders are known; a node
    // the view made current by itself is handed on by nobody.
    selectionOwed_ = path.empty() && !keepWalk_;
    if (path.empty()) return;
    if (node == myComputerNode_) {
        PopulateChildren(node);
    } else {
        StartListing(node, false);
    }
    if (folderSelected_) folderSelected_(path);
}

void CExpView::OnOpenFolder() {
    const std::string path = SelectedPath();
    if (!path.empty() && path != kMyComputerText) OpenFolderInExplorer(path);
}

void CExpView::OnSearchFolder() { StartFolderSearch(inbox_.Handle(), SelectedPath()); }

void CExpView::OnNewFolder() {
    QTreeWidgetItem* node = currentItem();
    const std::string path = GetItemPath(node);
    if (path.empty() || path == kMyComputerText) return;
    StartChange(node, path, {}, [path, make = folders_.makeFolder](WindowHandle tree, std::uint64_t change) {
        Post(tree, WM_TREE_FOLDER_MADE{change, make(path)});
    });
}

// Each change is awaited to its end: a second New Folder or a rename of another folder runs
// beside it. 0 when the program is closing and nothing started.
std::uint64_t CExpView::StartChange(QTreeWidgetItem* node, std::string folder, std::string newName,
                                    std::function<void(WindowHandle tree, std::uint64_t change)> work) {
    const std::uint64_t change = nextChange_++;
    const WorkerId worker = ProgramWorkers().Start(
        [tree = inbox_.Handle(), change, work = std::move(work)](std::stop_token) { work(tree, change); });
    if (worker == kNoWorker) return 0;
    changes_.emplace(change, FolderChange{QPersistentModelIndex(indexFromItem(node)), std::move(folder), std::move(newName)});
    return change;
}

// The change the answer is for, which is no longer under way.
std::optional<CExpView::FolderChange> CExpView::TakeChange(std::uint64_t number) {
    const auto found = changes_.find(number);
    if (found == changes_.end()) return std::nullopt;
    FolderChange change = std::move(found->second);
    changes_.erase(found);
    return change;
}

void CExpView::OnFolderMade(WM_TREE_FOLDER_MADE& message) {
    const std::optional<FolderChange> change = TakeChange(message.change);
    if (!change) return;
    if (message.path.empty()) {
        ShowMessageBox(this, "No new folder could be made in \"" + WithoutTrailingSeparators(change->folder) + "\".",
                       MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The folder it was made in shows it; one that has gone from the tree meanwhile shows it
    // when it is read again.
    if (QTreeWidgetItem* node = NodeAt(change->node)) PopulateChildren(node);
}

void CExpView::OnRefresh() { Refresh(); }

bool CExpView::OnEndLabelEdit(QTreeWidgetItem* node, const std::string& newName) {
    if (KindOf(node) != ExpNodeKind::Folder || !(node->flags() & Qt::ItemIsEditable)) return false;
    // A cancelled edit, or one that kept the name, asks nothing of the disk.
    if (newName.empty() || newName == NameOf(node)) return false;
    const std::string folder = WithoutTrailingSeparators(GetItemPath(node));
    const std::uint64_t change = StartChange(node, folder, newName,
        [folder, newName, rename = folders_.rename](WindowHandle tree, std::uint64_t change) {
            Post(tree, WM_TREE_FOLDER_RENAMED{change, rename(folder, newName)});
        });
    if (change == 0) return false;
    // One rename of a folder at a time: a second would start from the name the first changes.
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    return true;
}

void CExpView::OnFolderRenamed(WM_TREE_FOLDER_RENAMED& message) {
    const std::optional<FolderChange> change = TakeChange(message.change);
    if (!change) return;
    QTreeWidgetItem* node = NodeAt(change->node);
    if (node != nullptr) node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (message.result != RenameResult::Renamed) {
        const std::string refusal = RenameRefusal(message.result, change->newName);
        if (!refusal.empty()) ShowMessageBox(this, refusal, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A node that went meanwhile (its parent read again) shows the new name from the disk.
    if (node == nullptr) return;
    node->setText(0, Label(change->newName));
    node->setData(0, kNameRole, QByteArray(change->newName.data(), static_cast<qsizetype>(change->newName.size())));
    // A listing of the parent may have been read before the rename: it would bring the old
    // name back.
    if (QTreeWidgetItem* parent = node->parent(); parent != nullptr && ListingOf(parent) != 0) {
        StartListing(parent, true);
    }
}

QMenu* CExpView::ContextMenu() {
    if (menu_ == nullptr) {
        menu_ = CreateContextMenu(144, this, [this](int command) {
            switch (command) {
                case kOpenFolderCommand: OnOpenFolder(); break;
                case kSearchFolderCommand: OnSearchFolder(); break;
                case kNewFolderCommand: OnNewFolder(); break;
                case kRefreshCommand: OnRefresh(); break;
                default: break;
            }
        });
    }
    return menu_;
}

void CExpView::focusInEvent(QFocusEvent* event) {
    // The first time the tree takes the focus with no current node, the view makes the first
    // node current: nobody chose it, so a walk under way goes on.
    const bool keepWalk = std::exchange(keepWalk_, true);
    QTreeWidget::focusInEvent(event);
    keepWalk_ = keepWalk;
}

void CExpView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A right click on a node selects it and opens the menu; beside every node, nothing.
        if (QTreeWidgetItem* node = itemAt(event->position().toPoint())) {
            setCurrentItem(node);
            if (QMenu* menu = ContextMenu()) menu->popup(viewport()->mapToGlobal(event->position().toPoint()));
        }
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}


}  // namespace kelvara
