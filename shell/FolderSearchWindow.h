// The window of "Search Folder...": the files and folders below a folder whose names contain a
// text, listed as a worker finds them (shell/FolderSearch.h), with Stop. Activating a result
// (a double click, Enter) opens the folder that holds it through the launcher; a found folder
// opens itself.
//
// The worker gets a copy of what it needs and reports through the channel; a new search or the
// window's end asks it to stop without waiting, and what it still posts is dropped (an older
// search's messages by their number, a closed window's by its handle).
#pragma once

#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"
#include "shell/FolderSearch.h"

#include <QDialog>

#include <cstdint>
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
    ~FolderSearchWindow() override;

    // "Search": any search under way is asked to stop, the list is emptied and a new one starts.
    void StartSearch();
    // "Stop": the search ends at its next entry; the window says so when it has.
    void StopSearch();
    bool Searching() const { return worker_ != kNoWorker; }
    // Where the search reports, and the number its messages carry (tests post as it would).
    WindowHandle Handle() const { return inbox_.Handle(); }
    std::uint64_t SearchNumber() const { return generation_; }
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
    WorkerId worker_ = kNoWorker;
    std::uint64_t generation_ = 0;  // the number of the search whose messages count
    Inbox inbox_;
};

// Opens a search window on `folder` beside `owner`'s window; it deletes itself when closed.
FolderSearchWindow* OpenFolderSearch(QWidget* owner, const std::string& folder);

}  // namespace kelvara
