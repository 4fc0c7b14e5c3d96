#include "shell/ExpView.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include "platform/Path.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "shell/ContextMenu.h"
#include "shell/FolderCommands.h"
#include "shell/FolderSearchReceiver.h"
#include "shell/FolderSearchWindow.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {
namespace {

constexpr int kKindRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

// The tree's images in index order: Desktop, My Computer, fixed, network, CD-ROM and removable
// drive, folder, My Documents, open folder, placeholder.
constexpr int kImageIcons[] = {132, 134, 136, 187, 189, 188, 133, 137, 135, 138};
// A drive's label is its mount point; a longer one is shortened at its start, so the end that
// names the drive stays (its tip shows it whole).
constexpr int kDriveLabelChars = 30;
constexpr int kNarrowestPane = 200;
constexpr int kFolderImage = 6;
constexpr int kOpenFolderImage = 8;

std::string AfterLastSeparator(const std::string& path) {
    const std::size_t slash = path.find_last_of(kPathSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

CExpView::CExpView(QWidget* parent, DriveLister drives)
    : QTreeWidget(parent), listDrives_(std::move(drives)), target_([this](Message& message) {
          RunCommand(this, [&] { searchRequests_.Deliver(message); });
      }) {
    // The search opens from a message of its own, after the popup menu has gone.
    searchRequests_.requested = [this](const std::string& folder) { PostSearchOpened(target_.Handle(), folder); };
    searchRequests_.opened = [this](const std::string& folder) { OpenFolderSearch(this, folder); };
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new LabelEditDelegate(this));
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);

    for (int id : kImageIcons) images_.push_back(LoadIconResource(id));
    // A folder shows the open folder while it is selected.
    images_[kFolderImage].addPixmap(LoadIconResource(kImageIcons[kOpenFolderImage]).pixmap(16, 16), QIcon::Selected);

    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        if (!suppress_) RunCommand(this, [&] { PopulateChildren(node); });
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
        if (!suppress_) RunCommand(this, [&] { PopulateChildren(node); });
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node, QTreeWidgetItem*) {
        RunCommand(this, [&] { OnSelectionChanged(node); });
    });
    FillTree();
}

CExpView::~CExpView() = default;

ExpNodeKind CExpView::KindOf(const QTreeWidgetItem* node) {
    return static_cast<ExpNodeKind>(node->data(0, kKindRole).toInt());
}

std::string CExpView::NameOf(const QTreeWidgetItem* node) {
    const QByteArray name = node->data(0, kNameRole).toByteArray();
    return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

QTreeWidgetItem* CExpView::AddNode(QTreeWidgetItem* parent, ExpNodeKind kind, const std::string& name, int image) {
    auto* node = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, Label(name));
    node->setData(0, kKindRole, static_cast<int>(kind));
    node->setData(0, kNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    node->setIcon(0, images_[static_cast<std::size_t>(image)]);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only folders can be renamed; the fixed nodes and drives refuse the edit.
    if (kind == ExpNodeKind::Folder) flags |= Qt::ItemIsEditable;
    node->setFlags(flags);
    return node;
}

QTreeWidgetItem* CExpView::AddFolderNode(QTreeWidgetItem* parent, const std::string& path) {
    QTreeWidgetItem* node = AddNode(parent, ExpNodeKind::Folder, AfterLastSeparator(path), kFolderImage);
    AddNode(node, ExpNodeKind::Placeholder, kPlaceholderLabel, 9);
    return node;
}

QTreeWidgetItem* CExpView::AddDriveNode(const DriveNode& drive) {
    QTreeWidgetItem* node = AddNode(myComputerNode_, ExpNodeKind::Drive, drive.mountPoint, static_cast<int>(drive.kind));
    const QString label = node->text(0);
    node->setText(0, fontMetrics().elidedText(label, Qt::ElideLeft, DriveLabelWidth()));
    node->setToolTip(0, PlainToolTip(label));
    AddNode(node, ExpNodeKind::Placeholder, kPlaceholderLabel, 9);
    return node;
}

void CExpView::FillTree() {
    suppress_ = true;
    clear();
    roots_ = CurrentTreeRoots();
    desktopNode_ = AddNode(nullptr, ExpNodeKind::Desktop, kDesktopLabel, 0);
    myDocumentsNode_ = AddNode(desktopNode_, ExpNodeKind::MyDocuments, kMyDocumentsLabel, 7);
    for (const std::string& folder : ListSubfolders(roots_.myDocuments)) AddFolderNode(myDocumentsNode_, folder);
    myComputerNode_ = AddNode(desktopNode_, ExpNodeKind::MyComputer, kMyComputerLabel, 1);
    for (const DriveNode& drive : listDrives_()) AddDriveNode(drive);
    for (const std::string& folder : ListSubfolders(roots_.desktop)) AddFolderNode(desktopNode_, folder);
    desktopNode_->setExpanded(true);
    myComputerNode_->setExpanded(true);
    suppress_ = false;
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
                return NodeFolderPath(roots_.desktop, labels);
            case ExpNodeKind::MyDocuments:
                return NodeFolderPath(roots_.myDocuments, labels);
            default:  // a drive
                return NodeFolderPath(NameOf(node), labels);
        }
    }
    return {};
}

void CExpView::PopulateChildren(QTreeWidgetItem* node) {
    const std::string path = GetItemPath(node);
    if (path.empty()) return;
    setUpdatesEnabled(false);
    const bool wasSuppressed = suppress_;
    suppress_ = true;
    if (path == kMyComputerText) {
        // The drive nodes stay; a drive mounted since gets its node, with its kind's image.
        for (const DriveNode& drive : listDrives_()) {
            if (FindChildByName(node, drive.mountPoint) == nullptr) AddDriveNode(drive);
        }
    } else {
        for (int i = node->childCount() - 1; i >= 0; --i) {
            const ExpNodeKind kind = KindOf(node->child(i));
            if (kind == ExpNodeKind::Folder || kind == ExpNodeKind::Placeholder) delete node->takeChild(i);
        }
        for (const std::string& folder : ListSubfolders(path)) AddFolderNode(node, folder);
    }
    suppress_ = wasSuppressed;
    setUpdatesEnabled(true);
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
    const TreePathMatch match = MatchTreePath(path, roots_, listDrives_());
    QTreeWidgetItem* current = nullptr;
    switch (match.root) {
        case TreePathMatch::Root::None:
            return;
        case TreePathMatch::Root::Desktop:
            current = desktopNode_;
            break;
        case TreePathMatch::Root::MyDocuments:
            current = myDocumentsNode_;
            break;
        case TreePathMatch::Root::MyComputer:
            current = match.drive.empty() ? myComputerNode_ : FindChildByName(myComputerNode_, match.drive);
            if (current == nullptr) {
                PopulateChildren(myComputerNode_);
                current = FindChildByName(myComputerNode_, match.drive);
            }
            break;
    }
    if (current == nullptr) return;
    for (const std::string& part : match.components) {
        QTreeWidgetItem* found = FindChildByName(current, part);
        if (found == nullptr) {
            PopulateChildren(current);
            found = FindChildByName(current, part);
        }
        if (found == nullptr) break;
        // Expanding here would read the node again and delete `found`: the walk has read it.
        suppress_ = true;
        current->setExpanded(true);
        suppress_ = false;
        current = found;
    }
    scrollToItem(current);
    setCurrentItem(current);
}

std::string CExpView::SelectedPath() const { return GetItemPath(currentItem()); }

void CExpView::OnSelectionChanged(QTreeWidgetItem* node) {
    if (suppress_ || node == nullptr) return;
    PopulateChildren(node);
    if (folderSelected_) folderSelected_(GetItemPath(node));
}

void CExpView::OnOpenFolder() {
    const std::string path = SelectedPath();
    if (!path.empty() && path != kMyComputerText) OpenFolderInExplorer(path);
}

void CExpView::OnSearchFolder() { StartFolderSearch(target_.Handle(), SelectedPath()); }

void CExpView::OnNewFolder() {
    const std::string path = SelectedPath();
    if (path.empty() || path == kMyComputerText) return;
    if (!CreateNewFolder(path).empty()) Refresh();
}

void CExpView::OnRefresh() { Refresh(); }

bool CExpView::OnEndLabelEdit(QTreeWidgetItem* node, const std::string& newName) {
    if (KindOf(node) != ExpNodeKind::Folder) return false;
    std::string folder = GetItemPath(node);
    while (folder.size() > 1 && folder.back() == kPathSeparator) folder.pop_back();
    const RenameResult result = RenameFolder(folder, newName);
    if (result == RenameResult::Renamed) {
        node->setText(0, Label(newName));
        node->setData(0, kNameRole, QByteArray(newName.data(), static_cast<qsizetype>(newName.size())));
        return true;
    }
    const std::string refusal = RenameRefusal(result, newName);
    if (!refusal.empty()) ShowMessageBox(this, refusal, MB_OK | MB_ICONEXCLAMATION);
    return false;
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
