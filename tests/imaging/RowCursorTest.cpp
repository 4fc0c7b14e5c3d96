#include "imaging/RowCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"

namespace kelvara::test {
namespace {

// Width 5 at 24 bits: 15 bytes of pixels and one byte of padding per row.
constexpr int kWidth = 5;
constexpr int kHeight = 4;
constexpr int kStride = 16;

// Every byte of row y holds 0x10 * (y + 1) + its offset in the row.
void NumberRows(RasterImage& image) {
    for (int y = 0; y < image.Height(); ++y) {
        for (int i = 0; i < image.RowStride(); ++i) image.Row(y)[i] = static_cast<std::uint8_t>(0x10 * (y + 1) + i);
    }
}

TEST(RowCursorTest, StartsAtTheBottomRowAndMovesOnlyToRowsThatExist) {
    RasterImage image(kWidth, kHeight, 24, ImageFormat::Bmp);
    ASSERT_EQ(image.RowStride(), kStride);
    RowCursor cursor(image);
    EXPECT_EQ(cursor.Row(), 0);
    EXPECT_EQ(cursor.X(), 0);
    EXPECT_EQ(cursor.Pointer(), image.Row(0));

    struct Case {
        int row;
        int expectedRow;  // where the cursor stands afterwards
    };
    // Starting from row 2 each time; rows outside the picture leave the cursor there.
    const Case cases[] = {{0, 0}, {3, 3}, {1, 1}, {-1, 2}, {kHeight, 2}, {1 << 30, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        cursor.SetRow(2);
        EXPECT_EQ(cursor.RowAt(c.row), image.Row(c.expectedRow));
        EXPECT_EQ(cursor.Row(), c.expectedRow);
    }
}

TEST(RowCursorTest, WalksFromTheTopRowDownAndStopsBelowTheBottom) {
    RasterImage image(kWidth, kHeight, 24, ImageFormat::Bmp);
    RowCursor cursor(image);
    cursor.SetX(3);
    cursor.MoveToTop();
    EXPECT_EQ(cursor.X(), 0);
    std::vector<int> visited;
    do {
        ASSERT_TRUE(cursor.IsInside());
        ASSERT_EQ(cursor.Pointer(), image.Row(cursor.Row()));
        visited.push_back(cursor.Row());
    } while (cursor.MoveDown());
    EXPECT_EQ(visited, (std::vector<int>{3, 2, 1, 0}));
    // Past the bottom: the index says so, the pointer stays on the bottom row.
    EXPECT_FALSE(cursor.IsInside());
    EXPECT_EQ(cursor.Pointer(), image.Row(0));
    EXPECT_FALSE(cursor.MoveDown());
    EXPECT_EQ(cursor.Row(), -1);
    EXPECT_EQ(cursor.Pointer(), image.Row(0));
    // A new walk starts from the top again.
    cursor.MoveToTop();
    EXPECT_TRUE(cursor.IsInside());
    EXPECT_EQ(cursor.Pointer(), image.Row(kHeight - 1));
}

TEST(RowCursorTest, IsInsideChecksTheColumnToo) {
    RasterImage image(kWidth, kHeight, 24, ImageFormat::Bmp);
    RowCursor cursor(image);
    for (int x : {-1, 0, kWidth - 1, kWidth}) {
        cursor.SetX(x);
        EXPECT_EQ(cursor.IsInside(), x >= 0 && x < kWidth) << x;
    }
}

TEST(RowCursorTest, WritesAndReadsAtMostOneRow) {
    struct Case {
        int length;
        int copied;  // bytes that reach the row
    };
    // Negative lengths and lengths of a whole stride or more copy exactly one stride.
    const Case writes[] = {{-1, kStride}, {0, 0}, {7, 7}, {kStride - 1, kStride - 1}, {kStride, kStride},
                           {kStride + 9, kStride}};
    const std::string source(2 * kStride, '\xAB');
    for (const Case& c : writes) {
        SCOPED_TRACE("write " + std::to_string(c.length));
        RasterImage image(kWidth, kHeight, 24, ImageFormat::Bmp);
        NumberRows(image);
        RasterImage before(image, true, false, false);
        RowCursor cursor(image);
        cursor.SetRow(1);
        cursor.WriteRow(reinterpret_cast<const std::uint8_t*>(source.data()), c.length);
        for (int y = 0; y < kHeight; ++y) {
            for (int i = 0; i < kStride; ++i) {
                const bool written = y == 1 && i < c.copied;
                ASSERT_EQ(image.Row(y)[i], written ? 0xAB : before.Row(y)[i]) << "row " << y << " byte " << i;
            }
        }
    }

    const Case reads[] = {{-1, 0}, {0, 0}, {1, 1}, {9, 9}, {kStride, kStride}, {kStride + 9, kStride}};
    RasterImage image(kWidth, kHeight, 24, ImageFormat::Bmp);
    NumberRows(image);
    RowCursor cursor(image);
    cursor.SetRow(2);
    for (const Case& c : reads) {
        SCOPED_TRACE("read " + std::to_string(c.length));
        std::vector<std::uint8_t> buffer(2 * kStride, 0xCD);
        cursor.ReadRow(buffer.data(), c.length);
        for (int i = 0; i < 2 * kStride; ++i) {
            ASSERT_EQ(buffer[i], i < c.copied ? image.Row(2)[i] : 0xCD) << "byte " << i;
        }
    }
}

TEST(RowCursorTest, AnImageWithoutPixelsIsNeverTouched) {
    RasterImage empty(ImageFormat::Bmp);
    RowCursor cursor(empty);
    EXPECT_EQ(cursor.Pointer(), nullptr);
    cursor.MoveToTop();
    cursor.SetRow(0);
    EXPECT_EQ(cursor.RowAt(0), nullptr);
    EXPECT_FALSE(cursor.IsInside());
    EXPECT_FALSE(cursor.MoveDown());
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    cursor.WriteRow(bytes, -1);
    std::uint8_t out[4] = {9, 9, 9, 9};
    cursor.ReadRow(out, 4);
    EXPECT_EQ(out[0], 9);
}

}  // namespace
}  // namespace kelvara::test
