// The thumbnail browser's grid without its window: the sizes that follow from the thumbnail
// height, the placement of the items, hit tests, clicks and zoom steps. The view draws what
// LayoutThumbnailGrid places and hit-tests the rectangles it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/WinTypes.h"

namespace kelvara {

inline constexpr int kDefaultThumbSize = 50;
inline constexpr int kZoomStep = 10;
inline constexpr int kMinThumbSize = 10;
// Every zoom step decodes the whole folder again at the new size; beyond this a thumbnail is
// a full picture and a folder of them would take gigabytes.
inline constexpr int kMaxThumbSize = 600;
// The most the thumbnails of one folder may hold after a zoom step (at 3 bytes a pixel): a
// few hundred photos zoom up to kMaxThumbSize, 10,000 to about 110 pixels.
inline constexpr std::int64_t kZoomMemoryBudget = std::int64_t{512} << 20;
// The margin left of and above the grid.
inline constexpr int kGridMargin = 10;

struct GridMetrics {
    int thumbSize = kDefaultThumbSize;
    int rowHeight = kDefaultThumbSize + 15;
    int cellWidth = kDefaultThumbSize * 2;

    friend bool operator==(const GridMetrics&, const GridMetrics&) = default;
};

GridMetrics MetricsForThumbSize(int thumbSize);

// 5 when cellWidth is 0; otherwise (clientWidth + 0.3 cellWidth) / cellWidth truncated, at
// least 1.
int GridColumns(int clientWidth, int cellWidth);

struct GridLayout {
    int columns = 0;
    // Per item, in list order: the hit rectangle (thumbnail, plus the label line below it
    // when labels are shown).
    std::vector<RECT> rects;
    // Per item: where the thumbnail is drawn (its own size).
    std::vector<RECT> thumbnails;
    // The grid's height: where a row after the last item would start (the margin alone when
    // there are no items).
    std::int64_t scrollHeight = kGridMargin;
};

// Places the thumbnails (sizes in list order) row by row from (10, 10): an item that does not
// fit the rest of a row starts the next (the first of a row always stays), and an item wider
// than a cell takes as many cells as it covers. `labelHeight` is the height of the name line
// drawn under each thumbnail, 0 when names are hidden.
GridLayout LayoutThumbnailGrid(const std::vector<SIZE>& thumbnailSizes, int clientWidth, const GridMetrics& metrics,
                               int labelHeight);

// The same placement one item at a time: an item's place depends only on the items before
// it, so a list that grows at its end is laid out by placing its new items alone.
class GridPlacer {
public:
    GridPlacer(int clientWidth, const GridMetrics& metrics, int labelHeight);

    struct Placement {
        RECT hit;
        RECT thumbnail;
    };
    Placement Place(SIZE thumbnailSize);

    int Columns() const { return columns_; }
    std::int64_t ScrollHeight() const { return scrollHeight_; }
    // Whether the placer lays out for these inputs (otherwise the grid starts again).
    bool PlacesFor(int clientWidth, const GridMetrics& metrics, int labelHeight) const;

private:
    int clientWidth_;
    GridMetrics metrics_;
    int labelHeight_;
    int columns_;
    std::int64_t x_ = kGridMargin;
    std::int64_t y_ = kGridMargin;
    int column_ = 0;
    std::int64_t scrollHeight_ = kGridMargin;
};

// The width a thumbnail's name line may take when it starts at `left`: its cell less a small
// gap before the next cell, and no further than the client's right edge, where the last
// column's cell passes it; never narrower than the thumbnail above it. A longer name is
// shortened to it.
int LabelWidth(int left, int thumbnailWidth, int cellWidth, int clientWidth);

// The first rectangle containing the point (left and top edges inside, right and bottom out);
// nullopt when none does. The point is in grid coordinates (the scroll position added).
std::optional<std::size_t> HitTestGrid(const std::vector<RECT>& rects, POINT point);

// The items whose rectangle intersects the band drawn between two corners.
std::vector<std::size_t> ItemsInBand(const std::vector<RECT>& rects, RECT band);

// Selection and current item after a left click on `hit` (nullopt: beside every item).
struct GridSelection {
    std::vector<bool> selected;
    std::optional<std::size_t> current;
};
void ApplyLeftClick(GridSelection& selection, std::optional<std::size_t> hit, bool selectMode);

// The thumbnail height after a zoom step; nullopt when the step does nothing (still loading,
// or at the limit). Zooming in also stops where the folder's thumbnails would pass
// kZoomMemoryBudget: `thumbnailPixels` counts their pixels at `thumbSize`, and every step
// decodes them all again at the new size.
std::optional<int> ZoomedIn(int thumbSize, bool loaded, std::int64_t thumbnailPixels = 0);
std::optional<int> ZoomedOut(int thumbSize, bool loaded);

// The width of a thumbnail `height` pixels high of a picture width x height: in 64 bits,
// truncated, at least 1 and at most the largest image width.
int ThumbnailWidth(std::int64_t pictureWidth, std::int64_t pictureHeight, int height);

}  // namespace kelvara
