#include "shell/ThumbnailGrid.h"

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

std::vector<SIZE> Sizes(std::initializer_list<int> widths, int height = 50) {
    std::vector<SIZE> sizes;
    for (const int width : widths) sizes.push_back({width, height});
    return sizes;
}

TEST(ThumbnailGridTest, MetricsAndColumns) {
    const GridMetrics metrics = MetricsForThumbSize(50);
    EXPECT_EQ(metrics.cellWidth, 100);
    EXPECT_EQ(metrics.rowHeight, 65);
    struct Case {
        int clientWidth;
        int cellWidth;
        int columns;
    };
    for (const Case& c : std::vector<Case>{{500, 100, 5}, {69, 100, 1}, {0, 100, 1}, {320, 100, 3},
                                           {370, 100, 4}, {369, 100, 3}, {500, 0, 5}}) {
        EXPECT_EQ(GridColumns(c.clientWidth, c.cellWidth), c.columns) << c.clientWidth << " / " << c.cellWidth;
    }
}

// A client 480 wide holds five columns of 100 (480 + 30 = 510): the last cell starts at 410
// and passes the edge. Its name line used to take the whole cell and be cut at the edge
// ("RainDrops_47.jp") where the other columns' names were shortened.
TEST(ThumbnailGridTest, NameLinesStayInTheirCellAndTheClient) {
    const struct {
        const char* name;
        int left;
        int thumbnailWidth;
        int clientWidth;
        int width;
    } cases[] = {
        {"first column: its cell less the gap", 10, 75, 480, 94},
        {"last column: up to the edge", 410, 60, 480, 67},
        {"last column ending at the edge", 410, 67, 480, 67},
        {"a cell well inside", 310, 75, 480, 94},
        {"a thumbnail wider than its cell", 10, 180, 480, 180},
        {"a thumbnail past a narrow client", 10, 75, 60, 75},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LabelWidth(c.left, c.thumbnailWidth, 100, c.clientWidth), c.width) << c.name;
        EXPECT_TRUE(c.left + c.width <= c.clientWidth || c.width == c.thumbnailWidth) << c.name;
    }
}

TEST(ThumbnailGridTest, SevenItemsInThreeColumns) {
    const GridLayout layout = LayoutThumbnailGrid(Sizes({75, 75, 75, 75, 75, 75, 75}), 320, MetricsForThumbSize(50), 0);
    EXPECT_EQ(layout.columns, 3);
    const std::vector<POINT> corners = {{10, 10}, {110, 10}, {210, 10}, {10, 75}, {110, 75}, {210, 75}, {10, 140}};
    ASSERT_EQ(layout.rects.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        EXPECT_EQ(layout.rects[i].left, corners[i].x) << i;
        EXPECT_EQ(layout.rects[i].top, corners[i].y) << i;
        EXPECT_EQ(layout.rects[i].right - layout.rects[i].left, 75) << i;
    }
    EXPECT_EQ(layout.scrollHeight, 205);
}

TEST(ThumbnailGridTest, WideItemsSpanCellsAndStartRows) {
    const GridMetrics metrics = MetricsForThumbSize(50);
    // 250 pixels cover three cells: the next item takes the fourth column.
    GridLayout layout = LayoutThumbnailGrid(Sizes({250, 75, 75, 75}), 500, metrics, 0);
    EXPECT_EQ(layout.rects[0].left, 10);
    EXPECT_EQ(layout.rects[1].left, 310);
    EXPECT_EQ(layout.rects[2].left, 410);
    EXPECT_EQ(layout.rects[3].left, 10);
    EXPECT_EQ(layout.rects[3].top, 75);
    EXPECT_EQ(layout.scrollHeight, 140);

    // An item that does not fit the rest of the row starts the next one; the first of a row
    // stays however wide it is.
    layout = LayoutThumbnailGrid(Sizes({75, 400, 900}), 320, metrics, 0);
    EXPECT_EQ(layout.rects[1].left, 10);
    EXPECT_EQ(layout.rects[1].top, 75);
    EXPECT_EQ(layout.rects[2].left, 10);
    EXPECT_EQ(layout.rects[2].top, 140);
    EXPECT_EQ(layout.rects[2].right, 910);

    // A row that the last item ends exactly is not counted twice.
    layout = LayoutThumbnailGrid(Sizes({75, 75, 75}), 320, metrics, 0);
    EXPECT_EQ(layout.scrollHeight, 75);
    EXPECT_EQ(LayoutThumbnailGrid({}, 320, metrics, 0).scrollHeight, 10);
}

TEST(ThumbnailGridTest, EmptyThumbnailsTakeOneCellAndLabelsExtendTheHitRectangle) {
    const GridLayout layout = LayoutThumbnailGrid({{0, 0}, {75, 50}}, 320, MetricsForThumbSize(50), 13);
    EXPECT_EQ(layout.rects[0].left, 10);
    EXPECT_EQ(layout.rects[0].bottom, 23);
    // An item without a picture can still be clicked: its name line spans the cell.
    EXPECT_EQ(layout.rects[0].right, 100);
    EXPECT_EQ(HitTestGrid(layout.rects, {50, 15}), std::optional<std::size_t>(0));
    EXPECT_EQ(LayoutThumbnailGrid({{0, 0}}, 320, MetricsForThumbSize(50), 0).rects[0].bottom, 25);
    EXPECT_EQ(layout.rects[1].left, 110);
    EXPECT_EQ(layout.thumbnails[1].bottom, 60);
    EXPECT_EQ(layout.rects[1].bottom, 73);
}

TEST(ThumbnailGridTest, HitTestsAndBands) {
    const GridLayout layout = LayoutThumbnailGrid(Sizes({75, 75, 75, 75}), 320, MetricsForThumbSize(50), 0);
    EXPECT_EQ(HitTestGrid(layout.rects, {10, 10}), std::optional<std::size_t>(0));
    EXPECT_EQ(HitTestGrid(layout.rects, {84, 59}), std::optional<std::size_t>(0));
    EXPECT_EQ(HitTestGrid(layout.rects, {85, 10}), std::nullopt) << "the right edge is outside";
    EXPECT_EQ(HitTestGrid(layout.rects, {110, 60}), std::nullopt) << "the bottom edge is outside";
    EXPECT_EQ(HitTestGrid(layout.rects, {20, 80}), std::optional<std::size_t>(3));

    // Drawn from bottom right to top left over the first three items.
    EXPECT_EQ(ItemsInBand(layout.rects, {250, 40, 50, 20}), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(ItemsInBand(layout.rects, {86, 0, 109, 200}).empty());
}

TEST(ThumbnailGridTest, ClicksSelectAndMakeCurrent) {
    GridSelection selection{{false, true, false}, 1};
    ApplyLeftClick(selection, 1, true);  // a selected current item: unselected, no current item
    EXPECT_EQ(selection.selected, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(selection.current, std::nullopt);

    ApplyLeftClick(selection, 2, true);
    EXPECT_EQ(selection.selected, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(selection.current, std::optional<std::size_t>(2));

    ApplyLeftClick(selection, 0, false);  // select mode off: only current
    EXPECT_EQ(selection.selected, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(selection.current, std::optional<std::size_t>(0));

    ApplyLeftClick(selection, std::nullopt, true);
    EXPECT_EQ(selection.current, std::nullopt);
    EXPECT_EQ(selection.selected, (std::vector<bool>{false, false, true}));
}

TEST(ThumbnailGridTest, ZoomStepsAreBoundedAndWaitForTheLoad) {
    EXPECT_EQ(ZoomedIn(50, true), std::optional<int>(60));
    EXPECT_EQ(ZoomedIn(50, false), std::nullopt);
    EXPECT_EQ(ZoomedIn(kMaxThumbSize, true), std::nullopt);
    EXPECT_EQ(ZoomedOut(20, true), std::optional<int>(10));
    EXPECT_EQ(ZoomedOut(10, true), std::nullopt);
    EXPECT_EQ(ZoomedOut(50, false), std::nullopt);

    // Zooming in step by step on a folder of 4:3 photos stops where their thumbnails would
    // pass the memory budget: at the size cap for a few hundred, far below it for 10,000.
    const auto largestZoom = [](std::int64_t photos) {
        int size = kDefaultThumbSize;
        while (const std::optional<int> next = ZoomedIn(size, true, photos * ThumbnailWidth(4, 3, size) * size)) {
            size = *next;
        }
        return size;
    };
    EXPECT_EQ(largestZoom(100), kMaxThumbSize);
    EXPECT_EQ(largestZoom(10000), 110);
    EXPECT_EQ(largestZoom(1000000), kDefaultThumbSize);
    const int zoomed = largestZoom(10000);
    EXPECT_LE(10000 * std::int64_t{ThumbnailWidth(4, 3, zoomed)} * zoomed * 3, kZoomMemoryBudget);
}

TEST(ThumbnailGridTest, ThumbnailWidthIn64BitsAtLeastOne) {
    struct Case {
        std::int64_t width;
        std::int64_t height;
        int thumbHeight;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{40, 20, 50, 100},
                                           {1, 65535, 50, 1},        // would truncate to 0
                                           {60000, 50000, 40000, 48000},  // 60000 x 40000 overflows 32 bits
                                           {65535, 1, 600, 65535},   // capped at the largest image width
                                           {10, 0, 50, 1}}) {
        EXPECT_EQ(ThumbnailWidth(c.width, c.height, c.thumbHeight), c.expected) << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace kelvara::test
