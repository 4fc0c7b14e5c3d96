/*
 * Computes the thumbnail browser's grid from sizes alone. GridPlacer moves a cursor across each
 * row and down from row to row, and LayoutThumbnailGrid runs it over a whole list. Hit tests, band
 * selection and the click rules then work on the rectangles that come out of it, and the zoom
 * steps and ThumbnailWidth turn a thumbnail height into sizes kept within fixed limits.
 */
#include "shell/ThumbnailGrid.h"

#include <algorithm>

#include "imaging/RasterImage.h"

namespace kelvara {
namespace {

// Half-open: a point on the right or bottom edge belongs to the next rectangle.
bool Contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

bool Intersects(const RECT& a, const RECT& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Space kept between a name line and the next cell, or the client's edge.
constexpr int kLabelGap = 6;

}  // namespace

// Example: left 910, thumbnail 60, cell 100, client 1000: the cell allows 94, the edge 1000-3-910
// = 87, so the result is 87.
int LabelWidth(int left, int thumbnailWidth, int cellWidth, int clientWidth) {
    const int inCell = cellWidth - kLabelGap;
    const int toEdge = clientWidth - kLabelGap / 2 - left;
    return std::max(thumbnailWidth, std::min(inCell, toEdge));
}

GridMetrics MetricsForThumbSize(int thumbSize) { return {thumbSize, thumbSize + 15, thumbSize * 2}; }

int GridColumns(int clientWidth, int cellWidth) {
    if (cellWidth == 0) return 5;
    // The 0.3 cell of slack counts a column that nearly fits: client 570, cell 100 gives
    // (570+30)/100 = 6, although six cells from the margin reach 610.
    const double columns = (clientWidth + cellWidth * 0.3) / cellWidth;
    return std::max(1, static_cast<int>(columns));
}

GridPlacer::GridPlacer(int clientWidth, const GridMetrics& metrics, int labelHeight)
    : clientWidth_(clientWidth),
      metrics_(metrics),
      labelHeight_(labelHeight),
      columns_(GridColumns(clientWidth, metrics.cellWidth)) {}

bool GridPlacer::PlacesFor(int clientWidth, const GridMetrics& metrics, int labelHeight) const {
    return clientWidth == clientWidth_ && metrics == metrics_ && labelHeight == labelHeight_;
}

GridPlacer::Placement GridPlacer::Place(SIZE thumbnailSize) {
    const std::int64_t width = thumbnailSize.cx;
    // An item never wraps at a row's start, so a thumbnail wider than the client takes a row of
    // its own instead of wrapping forever.
    if (x_ != kGridMargin && x_ + width > clientWidth_) {
        x_ = kGridMargin;
        y_ += metrics_.rowHeight;
        column_ = 0;
    }
    Placement placement;
    placement.thumbnail = RECT{static_cast<std::int32_t>(x_), static_cast<std::int32_t>(y_),
                               static_cast<std::int32_t>(x_ + width), static_cast<std::int32_t>(y_ + thumbnailSize.cy)};
    placement.hit = placement.thumbnail;
    placement.hit.bottom += labelHeight_;
    if (width == 0) {
        // A file that did not decode is still an item to select: its name line across the
        // cell, never too thin to click.
        placement.hit.right = static_cast<std::int32_t>(x_ + std::max(1, metrics_.cellWidth - kGridMargin));
        placement.hit.bottom =
            static_cast<std::int32_t>(y_ + (labelHeight_ > 0 ? labelHeight_ : metrics_.rowHeight - metrics_.thumbSize));
    }
    scrollHeight_ = y_ + metrics_.rowHeight;

    // A wide thumbnail moves on by as many cells as it covers, each counting as a column.
    const std::int64_t endX = x_ + width;
    // The loop runs at least once, so a zero-width item still advances one cell. Example: cell
    // 100, five columns, x 10, width 250: columns 1, 2 and 3 at x 110, 210 and 310, which passes
    // 260, so the next item starts three cells on. Reaching column 0 always starts a new row.
    do {
        column_ = (column_ + 1) % columns_;
        if (column_ == 0) {
            x_ = kGridMargin;
            y_ += metrics_.rowHeight;
            break;
        }
        x_ += metrics_.cellWidth;
    } while (x_ < endX);
    return placement;
}

GridLayout LayoutThumbnailGrid(const std::vector<SIZE>& thumbnailSizes, int clientWidth, const GridMetrics& metrics,
                               int labelHeight) {
    GridPlacer placer(clientWidth, metrics, labelHeight);
    GridLayout layout;
    layout.columns = placer.Columns();
    layout.rects.reserve(thumbnailSizes.size());
    layout.thumbnails.reserve(thumbnailSizes.size());
    for (const SIZE& size : thumbnailSizes) {
        const GridPlacer::Placement placement = placer.Place(size);
        layout.rects.push_back(placement.hit);
        layout.thumbnails.push_back(placement.thumbnail);
    }
    layout.scrollHeight = placer.ScrollHeight();
    return layout;
}

std::optional<std::size_t> HitTestGrid(const std::vector<RECT>& rects, POINT point) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (Contains(rects[i], point)) return i;
    }
    return std::nullopt;
}

std::vector<std::size_t> ItemsInBand(const std::vector<RECT>& rects, RECT band) {
    // Swapping the corners lets a band dragged up or to the left select the same items.
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (Intersects(rects[i], band)) inside.push_back(i);
    }
    return inside;
}

// A click beside every item, or on an index past the selection, clears the current item and keeps
// the selection. A selected item is deselected, and in select mode it also stops being current. An
// unselected item becomes current, and in select mode it is also selected.
void ApplyLeftClick(GridSelection& selection, std::optional<std::size_t> hit, bool selectMode) {
    if (!hit || *hit >= selection.selected.size()) {
        selection.current.reset();
        return;
    }
    if (selection.selected[*hit]) {
        selection.selected[*hit] = false;
        if (selectMode && selection.current == hit) selection.current.reset();
        return;
    }
    selection.current = hit;
    if (selectMode) selection.selected[*hit] = true;
}

std::optional<int> ZoomedIn(int thumbSize, bool loaded, std::int64_t thumbnailPixels) {
    const int next = thumbSize + kZoomStep;
    if (!loaded || next > kMaxThumbSize) return std::nullopt;
    // Thumbnail areas grow with the square of their height.
    const double scale = static_cast<double>(next) / std::max(1, thumbSize);
    // Example: 20,000,000 pixels zooming from 100 to 110 gives 20e6 × 1.21 × 3, about 73 MB, well
    // under the 512 MiB budget.
    if (static_cast<double>(thumbnailPixels) * scale * scale * 3 > static_cast<double>(kZoomMemoryBudget)) {
        return std::nullopt;
    }
    return next;
}

std::optional<int> ZoomedOut(int thumbSize, bool loaded) {
    if (!loaded || thumbSize <= kMinThumbSize) return std::nullopt;
    return thumbSize - kZoomStep;
}

int ThumbnailWidth(std::int64_t pictureWidth, std::int64_t pictureHeight, int height) {
    // A picture with no height gets width 1 instead of a division by zero.
    if (pictureHeight <= 0) return 1;
    // Example: 4000x3000 at height 50 gives 200000/3000 = 66, truncated.
    const std::int64_t width = pictureWidth * height / pictureHeight;
    return static_cast<int>(std::clamp<std::int64_t>(width, 1, kMaxImageDimension));
}

}  // namespace kelvara
