// The window of "Search Folder...": the files and folders below a folder whose names contain a
// text, listed as a worker finds them (shell/FolderSearch.h), with Stop. Activating a result
// (a double click, Enter) opens the folder that holds it through the launcher; a found folder
// opens itself.
//
// The worker gets a copy of what it needs; the search is a LatestRequest whose worker reports
// what it finds in batches and returns how it ended. A new search or the window's end asks it
// to stop without waiting, and what it still sends is dropped; Stop ends it early and keeps
// what it found.
#pragma once

#include "platform/qt/LatestRequest.h"
#include "shell/FolderSearch.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelvara {

class FolderSearchWindow : public QDialog {
public:
    explicit FolderSearchWindow(const std::string& folder, QWidget* parent = nullptr,
                                const FolderSearchLimits& limits = {},
                                OpenChildFolder openChild = OpenChildFolderNoFollow);

    // "Search": any search under way is asked to stop, the list is emptied and a new one starts.
    void StartSearch();
    // "Stop": the search ends at its next entry; the window says so when it has.
    void StopSearch();
    bool Searching() const { return searches_.Pending(); }
    // Opens the folder of the result at `row` (the folder itself for a found folder).
    void OpenResult(int row);

    const std::string& Folder() const { return folder_; }
    QLineEdit* NameEdit() const { return name_; }
    QCheckBox* SubfoldersBox() const { return subfolders_; }
    QTreeWidget* Results() const { return results_; }
    QLabel* Status() const { return status_; }
    QPushButton* SearchButton() const { return search_; }
    QPushButton* StopButton() const { return stop_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter on a result opens it, and only that: the window's default button (Search) would
    // otherwise take the key the list leaves to its parent.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectSignals();
    using Searches = LatestRequest<FolderSearchResult, std::vector<FoundEntry>>;

    void OnFound(const std::vector<FoundEntry>& entries);
    void OnSearchEnded(const FolderSearchResult& result);
    void UpdateButtons();

    std::string folder_;
    FolderSearchLimits limits_;
    OpenChildFolder openChild_;
    QLineEdit* name_ = nullptr;
    QCheckBox* subfolders_ = nullptr;
    QTreeWidget* results_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* close_ = nullptr;
    // Last, so it goes first: nothing of a search arrives into a window that is going.
    Searches searches_{[this](FolderSearchResult& result) { OnSearchEnded(result); }};
};

// Opens a search window on `folder` beside `owner`'s window; it deletes itself when closed.
FolderSearchWindow* OpenFolderSearch(QWidget* owner, const std::string& folder);

}  // namespace kelvara
