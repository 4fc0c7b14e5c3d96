/*
 * A non-modal dialog that searches one folder's tree on a worker and lists the matches as they
 * arrive. StartSearch copies the request and limits into a job for `searches_`. The job runs
 * SearchFolderTree and passes matches to FoundBatches, which reports them in groups. Reported
 * groups reach OnFound, set up in the constructor, which adds rows, and OnSearchEnded shows the
 * summary. Enter or a double click on a row opens the folder found, or the folder that holds the
 * file found.
 */
#include "shell/FolderSearchWindow.h"


#include "platform/qt/QtText.h"
#include "platform/ui/Window.h"
#include "utilities/StringHelpers.h"
#include "utilities/ui/ShellHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <vector>

namespace kelvara {
namespace {

// Stored as bytes so that OpenResult gets back the exact path, whatever its encoding.
constexpr int kPathRole = Qt::UserRole;    // the entry's path as bytes
// Marks a folder row, which OpenResult opens itself rather than opening its parent.
constexpr int kFolderRole = Qt::UserRole + 1;

// Found entries go to the window in batches: a few at once, or what there is after a moment,
// so a search that finds thousands does not post thousands of messages.
class FoundBatches {
public:
    using Report = std::function<void(std::vector<FoundEntry> entries)>;

    explicit FoundBatches(const Report& report) : report_(report) {}

    void Add(const FoundEntry& entry) {
        pending_.push_back(entry);
        const auto now = std::chrono::steady_clock::now();
        // The time is checked only when an entry arrives, so entries can wait in pending_ until
        // the next match, and the worker's final Post() sends what is left. For example, 10
        // matches in the first 50 ms with none after them wait until the search ends.
        if (pending_.size() >= kBatchSize || now - lastPost_ >= kBatchDelay) Post();
    }

    void Post() {
        // Reset even when nothing is pending, so the 100 ms counts from the last attempt.
        lastPost_ = std::chrono::steady_clock::now();
        if (pending_.empty()) return;
        report_(std::move(pending_));
        // Cleared after the move, so pending_ is empty again whatever state the move left it in.
        pending_.clear();
    }

private:
    static constexpr std::size_t kBatchSize = 64;
    static constexpr std::chrono::milliseconds kBatchDelay{100};

    const Report& report_;
    std::vector<FoundEntry> pending_;
    std::chrono::steady_clock::time_point lastPost_ = std::chrono::steady_clock::now();
};

// The last part of the folder path becomes the window title: with '/' as the separator,
// "/home/ann/" gives "ann". A path with no last part is used whole.
std::string FolderName(const std::string& folder) {
    const std::string name = WithoutTrailingSeparators(folder);
    const std::string last = FileNameOf(name);
    return last.empty() ? name : last;
}

std::string ContainingFolder(const std::string& path) {
    std::string folder = path;
    RemoveFileName(folder);
    return folder;
}

}  // namespace

FolderSearchWindow::FolderSearchWindow(const std::string& folder, QWidget* parent, const FolderSearchLimits& limits,
                                       OpenChildFolder openChild)
    : QDialog(parent), folder_(folder), limits_(limits), openChild_(openChild) {
    // Set before anything can start a search, so every reported batch reaches OnFound.
    searches_.SetReported([this](std::vector<FoundEntry>& entries) { OnFound(entries); });
    setWindowTitle(QStringLiteral("Search in ") + ToQString(FolderName(folder_)));
    BuildControls();
    // ConnectSignals needs the widgets that BuildControls made.
    ConnectSignals();
    UpdateButtons();
    resize(600, 420);
}

void FolderSearchWindow::BuildControls() {
    auto* place = new QLineEdit(ToQString(folder_));
    place->setReadOnly(true);
    name_ = new QLineEdit;
    name_->setPlaceholderText(QStringLiteral("a part of the name, e.g. beach or .jpg"));
    search_ = new QPushButton(QStringLiteral("&Search"));
    stop_ = new QPushButton(QStringLiteral("S&top"));
    subfolders_ = new QCheckBox(QStringLiteral("Search s&ubfolders"));
    subfolders_->setChecked(true);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(name_, 1);
    nameRow->addWidget(search_);
    nameRow->addWidget(stop_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Look in:"), place);
    form->addRow(QStringLiteral("&Name contains:"), nameRow);
    form->addRow(QString(), subfolders_);
    // The label's field is the row layout, not the line edit, so the buddy is set by hand to let
    // the label's shortcut focus the name field.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(nameRow))) label->setBuddy(name_);

    results_ = new QTreeWidget;
    results_->setColumnCount(2);
    results_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("In Folder")});
    results_->setRootIsDecorated(false);
    results_->setUniformRowHeights(true);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->header()->setStretchLastSection(true);
    results_->setColumnWidth(0, 220);
    // The end of a folder's path tells most; a click on a heading sorts by it.
    results_->setTextElideMode(Qt::ElideMiddle);
    // With sorting on, each row that OnFound adds goes into place in the current order.
    results_->setSortingEnabled(true);
    results_->sortByColumn(0, Qt::AscendingOrder);

    status_ = new QLabel;
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    close_ = new QPushButton(QStringLiteral("Close"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(close_, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(results_, 1);
    layout->addLayout(bottom);
    SetDefaultButton(this, search_);
    name_->setFocus();
}

void FolderSearchWindow::ConnectSignals() {
    connect(search_, &QPushButton::clicked, this, [this] { StartSearch(); });
    connect(stop_, &QPushButton::clicked, this, [this] { StopSearch(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    // Double clicks; Enter is taken by the event filter.
    connect(results_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OpenResult(results_->indexOfTopLevelItem(item)); });
    // The filter lets Enter on the list open the current row.
    results_->installEventFilter(this);
}

bool FolderSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == results_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter on a row opens it and is consumed here, so the dialog never sees that key press.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && results_->currentItem() != nullptr) {
            OpenResult(results_->indexOfTopLevelItem(results_->currentItem()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FolderSearchWindow::StartSearch() {
    results_->clear();
    // The request is built now and copied by value, so the worker never reads the widgets.
    const FolderSearchRequest request{folder_, FromQString(name_->text()), subfolders_->isChecked()};
    // The limits and openChild are copied into the job too. The job returns the search result and
    // reports batches through `report`.
    const bool started = searches_.Request(Searches::ReportingWork(
        [request, limits = limits_, openChild = openChild_](std::stop_token stop, const Searches::Report& report) {
            FoundBatches batches(report);
            const FolderSearchResult result = SearchFolderTree(
                request, limits, stop, [&batches](const FoundEntry& entry) { batches.Add(entry); }, openChild);
            // Sends whatever the time check left pending, so no match is lost at the end.
            batches.Post();
            return result;
        }));
    status_->setText(started ? QStringLiteral("Searching...") : QStringLiteral("The search could not start."));
    UpdateButtons();
}

void FolderSearchWindow::StopSearch() {
    // Does nothing when no search is running.
    if (!Searching()) return;
    searches_.Interrupt();
    status_->setText(QStringLiteral("Stopping..."));
    // Disabling Stop also ends the "found so far" updates in OnFound, so "Stopping..." stays until
    // the end result replaces it.
    stop_->setEnabled(false);
}

void FolderSearchWindow::OpenResult(int row) {
    const QTreeWidgetItem* item = results_->topLevelItem(row);
    if (item == nullptr) return;
    const QByteArray bytes = item->data(0, kPathRole).toByteArray();
    const std::string path(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // A folder opens itself, and a file opens the folder that holds it.
    OpenFolderInExplorer(item->data(0, kFolderRole).toBool() ? path : ContainingFolder(path));
}

void FolderSearchWindow::closeEvent(QCloseEvent* event) {
    // The search is interrupted first. With WA_DeleteOnClose set by OpenFolderSearch, the window
    // is then deleted.
    StopSearch();
    QDialog::closeEvent(event);
}

void FolderSearchWindow::OnFound(const std::vector<FoundEntry>& entries) {
    // The icons are looked up once per batch, not once per row.
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const FoundEntry& entry : entries) {
        auto* item = new QTreeWidgetItem(results_);
        item->setText(0, ToQString(FileNameOf(entry.path)));
        item->setText(1, ToQString(ContainingFolder(entry.path)));
        item->setToolTip(1, PlainToolTip(item->text(1)));
        item->setIcon(0, entry.folder ? folderIcon : fileIcon);
        item->setData(0, kPathRole, QByteArray(entry.path.data(), static_cast<qsizetype>(entry.path.size())));
        item->setData(0, kFolderRole, entry.folder);
    }
    // Counts all rows, over every batch of this search, since StartSearch cleared the list.
    if (stop_->isEnabled()) status_->setText(QStringLiteral("Searching... %1 found so far.").arg(results_->topLevelItemCount()));
}

void FolderSearchWindow::OnSearchEnded(const FolderSearchResult& result) {
    status_->setText(ToQString(FolderSearchSummary(result, limits_)));
    // UpdateButtons enables Search again and disables Stop once the end is shown.
    UpdateButtons();
}

void FolderSearchWindow::UpdateButtons() {
    search_->setEnabled(!Searching());
    stop_->setEnabled(Searching());
}

FolderSearchWindow* OpenFolderSearch(QWidget* owner, const std::string& folder) {
    // The parent is the owner's top-level window. With no owner, the dialog has no parent.
    auto* window = new FolderSearchWindow(folder, owner != nullptr ? owner->window() : nullptr);
    // Qt::Window gives the dialog its own window. With WA_DeleteOnClose it frees itself on close,
    // so the returned pointer is only valid while it is open.
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace kelvara
