/*
 * Shows a folder's photos as a scrolling grid of thumbnails and turns selected photos on a worker.
 * The loader passes items through inbox_: each one is appended to items_, and a short single-shot
 * timer batches the layout they need. The layout places only new items with placer_ and mirrors
 * their hit rectangles in rects_, which painting, hit testing and band selection all read. A turn
 * keeps turn_ with its id and the view indexes of its photos. Worker messages are matched on that
 * id and applied by OnPhotoTurned and OnTurnEnded. PhotoFrame puts a toolbar above the view that
 * issues the same commands.
 */
#include "shell/PhotoView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "imaging/draw/ImageBridge.h"
#include "platform/Path.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "shell/ContextMenu.h"
#include "shell/PhotoTurnWorker.h"
#include "utilities/StringHelpers.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {
namespace {

// The current item's frame is drawn in this color even when the item is also selected.
const QColor kCurrentFrame(255, 100, 0);
const QColor kSelectedFrame(255, 204, 0);
constexpr int kFrameWidth = 3;
// The pause between an arrival and the layout it asks for: arrivals in between share it.
constexpr int kLayoutDelayMs = 30;

QFont LabelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    return font;
}

}  // namespace

// The resize commands are enabled only when the form supplied their hook. Every other command is
// always enabled.
bool ViewCommandAvailable(int command, const BrowserFormHooks& hooks) {
    switch (command) {
        case PhototView::kResizeSelectedCommand:
        case PhototView::kMenuResizeSelectedCommand: return static_cast<bool>(hooks.resizeSelected);
        case PhototView::kResizeAllCommand: return static_cast<bool>(hooks.resizeFolder);
        default: return true;
    }
}

// The loader's index is not used. Items are appended in the order they arrive.
PhototView::PhototView(QWidget* parent)
    : QAbstractScrollArea(parent),
      loader_(inbox_, {[this](std::size_t, std::unique_ptr<PhotoItem> item) { OnItemLoaded(std::move(item)); },
                       [this] { OnLoadDone(); }}) {
    // A message of a turn that is no longer awaited (given up, or before the list was loaded
    // again) is dropped.
    inbox_.On<WM_PHOTO_TURN_STEP>([this](WM_PHOTO_TURN_STEP& message) {
              if (turn_ && message.turn == turn_->id) OnPhotoTurned(message.step);
          })
        .On<WM_PHOTO_TURN_ENDED>([this](WM_PHOTO_TURN_ENDED& message) {
            if (turn_ && message.turn == turn_->id) OnTurnEnded(message.outcome);
        });
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setFont(LabelFont());
    // Single-shot, and never restarted by later arrivals. Items arriving at 0, 10 and 25 ms
    // therefore share one layout at 30 ms.
    layoutTimer_.setSingleShot(true);
    layoutTimer_.setInterval(kLayoutDelayMs);
    connect(&layoutTimer_, &QTimer::timeout, this, [this] {
        LayoutNow();
        Repaint();
    });
}

// The loader and a turn are told to stop and the inbox drops what is still queued; nothing
// waits.
PhototView::~PhototView() {
    // Only a turn still awaited is asked to stop.
    if (turn_) ProgramWorkers().RequestStop(turnWorker_);
}

void PhototView::LoadDirectory(const std::string& folder) {
    // The turn's steps name items of the list that is about to go.
    AbandonTurn();
    folder_ = folder;
    // current_ indexes the old list, so it is cleared together with items_.
    current_.reset();
    items_.clear();
    ResetLayout();
    // Any pending layout is dropped, and the empty list is laid out at once below.
    layoutTimer_.stop();
    loader_.Load(folder, metrics_.thumbSize);
    // Until the load ends, an empty view reads "Searching directory...".
    SetLoaded(false);
    verticalScrollBar()->setValue(0);
    LayoutNow();
    Repaint();
}

void PhototView::SetLoaded(bool loaded) {
    loaded_ = loaded;
    if (loadState_) loadState_(loaded);
}

void PhototView::OnItemLoaded(std::unique_ptr<PhotoItem> item) {
    items_.push_back(ViewItem{std::move(item), std::nullopt});
    ScheduleLayout();
}

void PhototView::OnLoadDone() {
    SetLoaded(true);
    LayoutNow();
    Repaint();
}

void PhototView::ScheduleLayout() {
    // The dirty flag lets painting and hit testing lay out before the timer fires, so they never
    // see items that have no rectangle yet.
    layoutDirty_ = true;
    if (!layoutTimer_.isActive()) layoutTimer_.start();
}

int PhototView::LabelHeight() const { return details_ ? QFontMetrics(viewport()->font()).height() : 0; }

void PhototView::ResetLayout() {
    placer_.reset();
    rects_.clear();
}

// The placer is kept while width, metrics and label height stay the same. Any change replaces it
// and places every item again.
void PhototView::LayoutNow() {
    layoutDirty_ = false;
    const int width = viewport()->width();
    const int labelHeight = LabelHeight();
    if (!placer_ || !placer_->PlacesFor(width, metrics_, labelHeight)) {
        placer_.emplace(width, metrics_, labelHeight);
        rects_.clear();
    }
    // Items placed before keep their places: only the ones that arrived since are placed.
    for (std::size_t i = rects_.size(); i < items_.size(); ++i) {
        PhotoItem& item = *items_[i].item;
        item.rect = placer_->Place(SIZE{item.Width(), item.Height()}).hit;
        rects_.push_back(item.rect);
    }
    gridHeight_ = placer_->ScrollHeight();
    QScrollBar* bar = verticalScrollBar();
    // A 2000-pixel grid in a 600-pixel viewport gives the range 0 to 1400. A shorter grid gives 0,
    // and the cap keeps the value within the int that the scroll bar takes.
    const std::int64_t extra = std::max<std::int64_t>(0, gridHeight_ - viewport()->height());
    bar->setRange(0, static_cast<int>(std::min<std::int64_t>(extra, INT32_MAX)));
    // The page step is at least 1, even for a viewport of zero height.
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(metrics_.rowHeight);
}

void PhototView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    LayoutNow();
}

// Painting translates by the scroll bar's value itself, so a scroll only needs a repaint.
void PhototView::scrollContentsBy(int, int) { Repaint(); }

void PhototView::paintEvent(QPaintEvent*) {
    if (layoutDirty_) LayoutNow();
    QPainter painter(viewport());
    const QRect client = viewport()->rect();
    painter.fillRect(client, Qt::white);
    painter.setPen(Qt::black);
    if (items_.empty()) {
        const QString text = loaded_ ? QStringLiteral("No photos in selected directory.")
                                     : QStringLiteral("Searching directory...");
        painter.drawText(client, Qt::AlignCenter, text);
        return;
    }
    const int top = verticalScrollBar()->value();
    const int bottom = top + client.height();
    painter.translate(0, -top);
    // Rows lie in list order, so the items in sight are one run of the list.
    const int reach = metrics_.rowHeight + LabelHeight() + 2 * kFrameWidth;
    const std::size_t first = static_cast<std::size_t>(
        std::partition_point(rects_.begin(), rects_.end(), [&](const RECT& rect) { return rect.top + reach < top; }) -
        rects_.begin());
    const QFontMetrics metrics(painter.font());
    const int labelHeight = LabelHeight();
    // Drawing stops at the first item whose frame begins below the visible area. Items later in
    // the list lie lower still.
    for (std::size_t index = first; index < rects_.size() && rects_[index].top - kFrameWidth <= bottom; ++index) {
        ViewItem& entry = items_[index];
        const PhotoItem& item = *entry.item;
        const QRect thumb(item.rect.left, item.rect.top, item.Width(), item.Height());
        // An item without a picture is framed around its name line.
        const QRect framed = item.Height() > 0 ? thumb
                                               : QRect(item.rect.left, item.rect.top, item.rect.right - item.rect.left,
                                                       item.rect.bottom - item.rect.top);
        if (current_ == index || item.selected) {
            painter.fillRect(framed.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth),
                             current_ == index ? kCurrentFrame : kSelectedFrame);
        }
        // The screen image is made once per item and cached. OnPhotoTurned clears it when the
        // thumbnail changes.
        if (!entry.picture) entry.picture = ToScreenImage(item.thumbnail);
        if (!entry.picture->isNull()) painter.drawImage(thumb.topLeft(), *entry.picture);
        if (labelHeight > 0) {
            const int width = LabelWidth(item.rect.left, item.Width(), metrics_.cellWidth, client.width());
            const QString name = QString::fromUtf8(FileNameOf(item.path).c_str());
            const QRect label(item.rect.left, item.rect.top + item.Height(), width, labelHeight);
            painter.drawText(label, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(name, Qt::ElideRight, width));
        }
    }
}

// Only the vertical offset applies, because the horizontal scroll bar is always off.
QPoint PhototView::GridPoint(const QPoint& viewportPoint) const {
    return viewportPoint + QPoint(0, verticalScrollBar()->value());
}

std::optional<std::size_t> PhototView::HitTest(const QPoint& viewportPoint) const {
    // A hit test may run between an arrival and its timed layout, so the rectangles are brought up
    // to date first.
    if (layoutDirty_) const_cast<PhototView*>(this)->LayoutNow();
    const QPoint p = GridPoint(viewportPoint);
    return HitTestGrid(rects_, POINT{p.x(), p.y()});
}

void PhototView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const std::optional<std::size_t> hit = HitTest(point);
    if (event->button() == Qt::LeftButton) {
        // The selection is copied out, ApplyLeftClick changes it according to the select mode, and
        // it is copied back item by item.
        GridSelection selection;
        selection.current = current_;
        for (const ViewItem& entry : items_) selection.selected.push_back(entry.item->selected);
        ApplyLeftClick(selection, hit, selectMode_);
        current_ = selection.current;
        for (std::size_t i = 0; i < items_.size(); ++i) items_[i].item->selected = selection.selected[i];
        if (!hit) {
            // Beside every item: a rubber band selects what it touches.
            if (band_ == nullptr) band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
            bandOrigin_ = point;
            banding_ = true;
            band_->setGeometry(QRect(point, QSize()));
            band_->show();
        }
        Repaint();
    } else if (event->button() == Qt::RightButton) {
        // A right click on an item makes it current, and in select mode also selects it. A click
        // beside every item still opens the menu.
        if (hit) {
            current_ = hit;
            if (selectMode_) items_[*hit].item->selected = true;
            Repaint();
        }
        if (QMenu* menu = ContextMenu()) menu->popup(viewport()->mapToGlobal(point));
    }
    event->accept();
}

void PhototView::mouseMoveEvent(QMouseEvent* event) {
    if (banding_) {
        band_->setGeometry(QRect(bandOrigin_, event->position().toPoint()).normalized());
    }
    event->accept();
}

void PhototView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && banding_) {
        banding_ = false;
        band_->hide();
        const QRect band = QRect(bandOrigin_, event->position().toPoint()).normalized();
        // A band of a pixel or less counts as a plain click. A band only adds to the selection and
        // never clears it.
        if (band.width() > 1 || band.height() > 1) {
            const QPoint a = GridPoint(band.topLeft());
            const QPoint b = GridPoint(band.bottomRight());
            if (layoutDirty_) LayoutNow();
            // The band's corners are inclusive, so 1 is added to make the exclusive right and
            // bottom that the RECT takes.
            for (std::size_t index : ItemsInBand(rects_, RECT{a.x(), a.y(), b.x() + 1, b.y() + 1})) {
                items_[index].item->selected = true;
            }
            Repaint();
        }
    }
    event->accept();
}

// The press before a double-click has already selected; the double-click only shows the
// photo, so one double-click toggles the selection once.
void PhototView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<std::size_t> hit = HitTest(event->position().toPoint())) {
            const std::string path = items_[*hit].item->path;
            RunCommand(this, [&] {
                if (hooks_.showUrl) hooks_.showUrl(path);
            });
        }
    }
    event->accept();
}

std::int64_t PhototView::ThumbnailPixels() const {
    std::int64_t pixels = 0;
    // 64-bit, because 50,000 thumbnails of 300×200 already sum to 3 billion pixels, beyond a
    // 32-bit int.
    for (const ViewItem& entry : items_) pixels += std::int64_t{entry.item->Width()} * entry.item->Height();
    return pixels;
}

void PhototView::ZoomIn() {
    // Zooming reloads the folder, which would abandon a running turn, so it is refused while a
    // turn runs.
    if (turn_) return;
    if (const std::optional<int> size = ZoomedIn(metrics_.thumbSize, loaded_, ThumbnailPixels())) {
        SetThumbSize(*size);
        // The thumbnails are decoded at the thumbnail size, so a new size needs a fresh load.
        LoadDirectory(folder_);
    }
}

void PhototView::ZoomOut() {
    if (turn_) return;
    if (const std::optional<int> size = ZoomedOut(metrics_.thumbSize, loaded_)) {
        SetThumbSize(*size);
        LoadDirectory(folder_);
    }
}

void PhototView::OnToggleDetails() {
    details_ = !details_;
    LayoutNow();
    Repaint();
}

void PhototView::OnToggleSelectMode() { selectMode_ = !selectMode_; }

void PhototView::OnSelectAll() {
    for (ViewItem& entry : items_) entry.item->selected = true;
    Repaint();
}

void PhototView::OnUnselectAll() {
    for (ViewItem& entry : items_) entry.item->selected = false;
    Repaint();
}

StringList PhototView::SelectedPaths() const {
    StringList paths;
    for (const ViewItem& entry : items_) {
        if (entry.item->selected) paths.push_back(entry.item->path);
    }
    return paths;
}

void PhototView::OnResizeSelected() {
    if (hooks_.resizeSelected) hooks_.resizeSelected(SelectedPaths());
}

void PhototView::OnResizeAll() {
    if (hooks_.resizeFolder) hooks_.resizeFolder();
}

void PhototView::OnProperties() {
    if (!current_) return;
    const std::string& path = items_[*current_].item->path;
    // Matched anywhere in the lowercased file name, so ".TIFF" and a name like "a.tif.jpg" are
    // refused as well.
    if (QString::fromUtf8(FileNameOf(path).c_str()).toLower().contains(QStringLiteral(".tif"))) {
        ShowMessageBox(this, "No property application associated with TIFF");
        return;
    }
    ShowFileProperties(this, path);
}

void PhototView::OnPreview() {
    if (current_) PreviewFile(this, items_[*current_].item->path);
}

void PhototView::OnPrint() {
    if (current_) PrintFile(items_[*current_].item->path);
}

bool PhototView::RunViewCommand(int command) {
    switch (command) {
        case kZoomInCommand: ZoomIn(); break;
        case kZoomOutCommand: ZoomOut(); break;
        case kDetailsCommand: OnToggleDetails(); break;
        case kSelectModeCommand: OnToggleSelectMode(); break;
        case kSelectAllCommand:
        case kMenuSelectAllCommand: OnSelectAll(); break;
        case kUnselectAllCommand:
        case kMenuUnselectAllCommand: OnUnselectAll(); break;
        case kResizeSelectedCommand:
        case kMenuResizeSelectedCommand: OnResizeSelected(); break;
        case kResizeAllCommand: OnResizeAll(); break;
        case kPropertiesCommand: OnProperties(); break;
        case kPreviewCommand: OnPreview(); break;
        case kPrintCommand: OnPrint(); break;
        default: return false;
    }
    return true;
}

QMenu* PhototView::ContextMenu() {
    // The menu is created on first use. If creation fails, the next call tries again. Its commands
    // run through RunViewCommand.
    if (menu_ == nullptr) menu_ = CreateContextMenu(179, this, [this](int command) { RunViewCommand(command); });
    if (menu_ != nullptr) {
        for (QAction* action : menu_->actions()) {
            // Enabled states are refreshed at each popup, because the hooks can change after the
            // menu was made.
            if (!action->isSeparator()) action->setEnabled(ViewCommandAvailable(action->property("commandId").toInt(), hooks_));
        }
    }
    return menu_;
}

void PhototView::RotateSelected(TurnDirection direction) {
    // Only one turn runs at a time.
    if (turn_) return;
    Turn turn;
    turn.direction = direction;
    PhotoTurnJob job;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].item->selected) continue;
        // turn.items and job.photos are filled in the same order, so a step's photo number maps
        // back to its view index.
        turn.items.push_back(i);
        job.photos.push_back(PhotoToTurnOf(*items_[i].item));
    }
    if (turn.items.empty()) return;
    // Each turn gets a new id. Messages still arriving from an older turn no longer match turn_
    // and are dropped.
    turn.id = ++turns_;
    job.view = inbox_.Handle();
    job.turn = turn.id;
    job.direction = direction;
    job.thumbnailFolder = thumbnailFolder_;
    job.thumbHeight = metrics_.thumbSize;
    job.beforePhoto = turnHook_;
    turnWorker_ = StartPhotoTurn(std::move(job));
    // turn_ stays empty, so the view waits for nothing.
    if (turnWorker_ == kNoWorker) return;  // the program is ending
    turn_ = std::move(turn);
    ReportTurnState();
}

void PhototView::OnPhotoTurned(const PhotoTurnStep& step) {
    // done counts the steps that have arrived. AbandonTurn treats the photos from done onward as
    // not yet reported.
    ++turn_->done;
    // A photo number out of range maps to items_.size(), which fails the check below.
    const std::size_t index = step.photo < turn_->items.size() ? turn_->items[step.photo] : items_.size();
    if (step.turned && index < items_.size()) {
        TurnItemThumbnail(*items_[index].item, turn_->direction, metrics_.thumbSize, step.thumbnail.get());
        // A turned thumbnail has a new size: its picture is made again and the grid is laid
        // out afresh, once for the steps that arrive together.
        items_[index].picture.reset();
        // The turned item's size changes and can move every item after it, so the whole grid is
        // placed again.
        ResetLayout();
        ScheduleLayout();
    }
    ReportTurnState();
}

void PhototView::OnTurnEnded(const PhotoTurnOutcome& outcome) {
    // The turn is cleared and reported idle before the message about left photos is shown.
    turn_.reset();
    ReportTurnState();
    const std::string message = UnturnedPhotosMessage(outcome.unturned);
    if (!message.empty()) ShowMessageBox(this, message, MB_OK | MB_ICONEXCLAMATION);
}

TurnProgress PhototView::TurningProgress() const {
    if (!turn_) return {};
    return {true, turn_->done, turn_->items.size(), turn_->stopping};
}

void PhototView::StopTurning() {
    // A second request while stopping does nothing. turn_ stays until the end message arrives,
    // which names the stopped photos.
    if (!turn_ || turn_->stopping) return;
    turn_->stopping = true;
    ProgramWorkers().RequestStop(turnWorker_);
    ReportTurnState();
}

// Unlike StopTurning, it stops waiting at once: turn_ is cleared, so later messages of this turn
// are dropped. The returned paths are the photos whose steps have not arrived. The worker checks
// for a stop only between photos, so it may still finish the one it is turning.
std::vector<std::string> PhototView::AbandonTurn() {
    if (!turn_) return {};
    ProgramWorkers().RequestStop(turnWorker_);
    std::vector<std::string> notDone;
    for (std::size_t i = turn_->done; i < turn_->items.size(); ++i) notDone.push_back(items_[turn_->items[i]].item->path);
    turn_.reset();
    ReportTurnState();
    return notDone;
}

void PhototView::ReportTurnState() {
    if (turnState_) turnState_(TurningProgress());
}

PhotoFrame::PhotoFrame(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QToolBar(this);
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    view_ = new PhototView(this);
    view_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(toolBar_);
    layout->addWidget(view_, 1);

    // One image of the strip goes to each command in order. Separators take no image.
    const QImage strip = LoadBitmapResource(130);
    for (const resources::ToolbarDefinition& toolbar : resources::Toolbars()) {
        if (toolbar.id != 130) continue;
        int image = 0;
        for (int command : toolbar.commands) {
            // Command 0 marks a separator in the definition.
            if (command == 0) {
                toolBar_->addSeparator();
                continue;
            }
            // The string holds the status text, a line break, then the tip.
            const QString texts = QString::fromUtf8(LoadStringResource(command).c_str());
            // The last line-separated part is the tip and the first part is the status text. A
            // string without a line break serves as both.
            const QString tip = texts.section(QLatin1Char('\n'), -1);
            QAction* action = toolBar_->addAction(tip);
            action->setToolTip(tip);
            action->setStatusTip(texts.section(QLatin1Char('\n'), 0, 0));
            action->setProperty("commandId", command);
            const QImage picture = strip.copy(image * toolbar.width, 0, toolbar.width, toolbar.height);
            // When the strip holds no image at this place, the action has no icon but keeps its
            // text.
            if (!picture.isNull()) action->setIcon(QIcon(QPixmap::fromImage(picture)));
            ++image;
            // Details and select mode are toggles, so their buttons are checkable and start from
            // the view's state.
            if (command == PhototView::kDetailsCommand || command == PhototView::kSelectModeCommand) {
                action->setCheckable(true);
                action->setChecked(command == PhototView::kDetailsCommand ? view_->Details() : view_->SelectMode());
            }
            connect(action, &QAction::triggered, this, [this, action, command] {
                RunCommand(this, [&] { view_->RunViewCommand(command); });
                // The check marks are read back from the view after the command, so they match its
                // state even if the command changed nothing.
                if (command == PhototView::kDetailsCommand) action->setChecked(view_->Details());
                if (command == PhototView::kSelectModeCommand) action->setChecked(view_->SelectMode());
            });
        }
    }
}

}  // namespace kelvara
