// The thumbnail browser: the image files of one folder as a grid of thumbnails to select,
// zoom and act on, and PhotoFrame, the browser under its toolbar (strip 130) as the main
// frame's lower pane shows it.
//
// Thumbnails come from the view's own ThumbnailLoader; the user-interface thread never waits
// for it. Arrivals only mark the grid for a layout that places the new items (done after a
// short pause that later arrivals share); painting draws, and converts for the screen, only
// the rows in sight. The work of an arrival, a layout or a paint does not grow with the folder.
//
// Turning photos runs on a worker too (PhotoTurnWorker.h): the view hands it copies of the
// selected items' paths, turns each item's thumbnail when the worker's step for it arrives,
// and ends with one message naming what was not turned. While a turn goes, zooming (which
// would reload the folder under it) and a second turn do nothing; loading another folder or
// destroying the view gives the turn up without waiting for it.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/Channel.h"
#include "shell/FormHooks.h"
#include "platform/qt/WorkerThreads.h"
#include "shell/PhotoRotation.h"
#include "shell/PhotoTurnWorker.h"
#include "shell/ThumbnailGrid.h"
#include "shell/ThumbnailLoader.h"

class QMenu;
class QRubberBand;
class QToolBar;

namespace kelvara {

// Whether a command of toolbar 130 or menu 179 can do anything: the ones that hand work to
// the settings form need its hook (the rotate dialog's browser has none, and greys them).
bool ViewCommandAvailable(int command, const BrowserFormHooks& hooks);

// Where a turn of the view's photos stands.
struct TurnProgress {
    bool running = false;
    std::size_t done = 0;   // photos done, turned or not
    std::size_t total = 0;  // photos of the turn
    bool stopping = false;  // a stop was asked for and the worker has not ended yet
};

class PhototView : public QAbstractScrollArea {
public:
    // Toolbar 130 and menu 179.
    static constexpr int kZoomInCommand = 32773;
    static constexpr int kZoomOutCommand = 32774;
    static constexpr int kDetailsCommand = 32789;
    static constexpr int kSelectModeCommand = 32783;
    static constexpr int kSelectAllCommand = 32775;
    static constexpr int kUnselectAllCommand = 32781;
    static constexpr int kResizeSelectedCommand = 32780;
    static constexpr int kMenuResizeSelectedCommand = 32784;
    static constexpr int kResizeAllCommand = 32785;
    static constexpr int kMenuSelectAllCommand = 32787;
    static constexpr int kMenuUnselectAllCommand = 32786;
    static constexpr int kPropertiesCommand = 32794;
    static constexpr int kPreviewCommand = 32796;
    static constexpr int kPrintCommand = 32795;

    explicit PhototView(QWidget* parent = nullptr);
    ~PhototView() override;

    void SetFormHooks(BrowserFormHooks hooks) { hooks_ = std::move(hooks); }
    // The folder whose run thumbnails turn with the photos (none by default).
    void SetThumbnailFolder(const std::string& folder) { thumbnailFolder_ = folder; }
    // Called whenever the view starts a load or its load ends (the rotate dialog greys its
    // buttons meanwhile).
    void SetLoadStateHandler(std::function<void(bool loaded)> handler) { loadState_ = std::move(handler); }

    // Starts showing a folder; returns at once, the thumbnails arrive as they are decoded.
    void LoadDirectory(const std::string& folder);
    void Reload() { LoadDirectory(folder_); }
    const std::string& Folder() const { return folder_; }
    bool IsLoaded() const { return loaded_; }
    // What the view shows while it has no item: that it searches, that the folder cannot be
    // read and why, or that it holds no photo.
    std::string EmptyViewText() const;

    void SetThumbSize(int size) { metrics_ = MetricsForThumbSize(size); }
    int ThumbSize() const { return metrics_.thumbSize; }
    // The pixels of all thumbnails shown.
    std::int64_t ThumbnailPixels() const;
    // One step bigger or smaller, reloading the folder; nothing while it loads or at a limit
    // (bigger also stops where the folder's thumbnails would take too much memory).
    void ZoomIn();
    void ZoomOut();

    bool SelectMode() const { return selectMode_; }
    bool Details() const { return details_; }
    void OnToggleDetails();
    void OnToggleSelectMode();
    void OnSelectAll();
    void OnUnselectAll();
    void OnResizeSelected();
    void OnResizeAll();
    void OnProperties();
    void OnPreview();
    void OnPrint();
    // Runs a command of toolbar 130 or menu 179; false for any other id.
    bool RunViewCommand(int command);

    // Starts turning every selected photo, file and thumbnail, on a worker; returns at once.
    // Nothing while a turn goes or nothing is selected. Photos left as they were are named in
    // one message at the end.
    void RotateSelectedLeft() { RotateSelected(TurnDirection::Left); }
    void RotateSelectedRight() { RotateSelected(TurnDirection::Right); }
    bool IsTurning() const { return turn_.has_value(); }
    TurnProgress TurningProgress() const;
    // Asks the turn to stop after the photo it is turning; the end message names the photos
    // it left. Returns at once.
    void StopTurning();
    // Asks the turn to stop and forgets it: its steps and its end are no longer taken, and
    // nothing is said (another folder is loaded, the dialog closes at once). The photos whose
    // step had not arrived, in the turn's order: the first may still turn, whole, the others
    // stay as they were.
    std::vector<std::string> AbandonTurn();
    // Called when a turn starts, after each photo and when it ends (the rotate dialog shows
    // its progress and greys its buttons meanwhile).
    void SetTurnStateHandler(std::function<void(const TurnProgress&)> handler) { turnState_ = std::move(handler); }
    // Called on the worker before each photo of later turns (tests hold a turn there).
    void SetTurnHook(std::function<void(std::size_t photo)> hook) { turnHook_ = std::move(hook); }
    // The worker of the latest turn (tests wait for it to end).
    WorkerId TurnWorker() const { return turnWorker_; }
    // The number the messages of the turn going on carry; 0 when none goes (tests post as its
    // worker would).
    std::uint64_t TurnNumber() const { return turn_ ? turn_->id : 0; }

    // The items in arrival order, and the current one.
    std::size_t ItemCount() const { return items_.size(); }
    const PhotoItem& Item(std::size_t index) const { return *items_[index].item; }
    std::optional<std::size_t> Current() const { return current_; }
    StringList SelectedPaths() const;
    // Lays the grid out now when an arrival has marked it (tests and the first paint).
    void LayoutNow();

    // Menu 179 (built on first use), its items enabled as ViewCommandAvailable says.
    QMenu* ContextMenu();
    WindowHandle Handle() const { return inbox_.Handle(); }
    ThumbnailLoader& Loader() { return loader_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct ViewItem {
        std::unique_ptr<PhotoItem> item;
        // The thumbnail as the screen shows it, made when the item is first painted.
        std::optional<QImage> picture;
    };

    // A turn that goes: its number, its direction and the items it turns, in its order.
    struct Turn {
        std::uint64_t id = 0;
        TurnDirection direction = TurnDirection::Left;
        std::vector<std::size_t> items;
        std::size_t done = 0;
        bool stopping = false;
    };

    // The loader's two messages and the turn's two.
    void OnItemLoaded(std::unique_ptr<PhotoItem> item);
    void OnLoadDone(const std::string& unreadable);
    void OnPhotoTurned(const PhotoTurnStep& step);
    void OnTurnEnded(const PhotoTurnOutcome& outcome);
    void ReportTurnState();
    void ScheduleLayout();
    // Forgets every placement; the next layout places all items again.
    void ResetLayout();
    void SetLoaded(bool loaded);
    int LabelHeight() const;
    QPoint GridPoint(const QPoint& viewportPoint) const;
    std::optional<std::size_t> HitTest(const QPoint& viewportPoint) const;
    void RotateSelected(TurnDirection direction);
    void Repaint() { viewport()->update(); }

    std::string folder_;
    bool loaded_ = false;
    // Why the loaded folder could not be read; "" when it was.
    std::string unreadable_;
    std::vector<ViewItem> items_;
    std::optional<std::size_t> current_;
    GridMetrics metrics_;
    bool selectMode_ = true;
    bool details_ = true;
    std::int64_t gridHeight_ = kGridMargin;
    // The hit rectangles of the items placed so far (a prefix of items_), and the placer that
    // continues after them.
    std::vector<RECT> rects_;
    std::optional<GridPlacer> placer_;
    bool layoutDirty_ = false;
    QTimer layoutTimer_;
    QRubberBand* band_ = nullptr;
    QPoint bandOrigin_;
    bool banding_ = false;
    QMenu* menu_ = nullptr;
    BrowserFormHooks hooks_;
    std::string thumbnailFolder_;
    std::function<void(bool)> loadState_;
    std::optional<Turn> turn_;
    std::uint64_t turns_ = 0;
    WorkerId turnWorker_ = kNoWorker;
    std::function<void(const TurnProgress&)> turnState_;
    std::function<void(std::size_t)> turnHook_;
    Inbox inbox_;
    ThumbnailLoader loader_;
};

// The browser pane: toolbar 130 (tips from the string table, "Show or Hide Details" and
// "Select Mode ON" checkable) above a PhototView.
class PhotoFrame : public QWidget {
public:
    explicit PhotoFrame(QWidget* parent = nullptr);

    PhototView* View() const { return view_; }
    QToolBar* ToolBar() const { return toolBar_; }

private:
    QToolBar* toolBar_ = nullptr;
    PhototView* view_ = nullptr;
};

}  // namespace kelvara
