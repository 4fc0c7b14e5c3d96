// The DIB section: layout, pixel access, nearest-pixel resizing, copying, drawing, filling and
// the grey-level operations.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstring>
#include <string>
#include <vector>

#include "engine/DibSection.h"
#include "platform/qt/Drawing.h"

namespace kelvara::test {
namespace {

// Copies every stored byte, padding included: height times the row pitch (counted in pixels) times
// bytes per pixel, widened to 64 bits before multiplying. For 5 x 3 at 24 bits that is 3 * 8 * 24
// / 8 = 72 bytes.
std::vector<std::uint8_t> Storage(const DibSection& section) {
    const std::int64_t bytes = std::int64_t{section.Height()} * section.RowPitch() * section.BitCount() / 8;
    return std::vector<std::uint8_t>(section.Bits(), section.Bits() + bytes);
}

// A colour that differs for every pixel of a small section.
COLORREF PatternColor(int x, int y) {
    // Red follows x and green follows y, so the pair tells pixels apart; for x up to 5 and y up to
    // 4 no channel passes 255 and wraps in the cast.
    return MakeColorRef(static_cast<std::uint8_t>(x * 40 + 5), static_cast<std::uint8_t>(y * 50 + 7),
                        static_cast<std::uint8_t>(x * 3 + y * 11));
}

// Writes through SetPixel, so only the visible width is set and the row padding keeps whatever
// Create put there.
void FillPattern(DibSection& section) {
    for (int y = 0; y < section.Height(); ++y) {
        for (int x = 0; x < section.Width(); ++x) section.SetPixel(x, y, PatternColor(x, y));
    }
}

COLORREF PixelOf(const DibSection& section, int x, int y) {
    // Starts at 0xFFFFFFFF and keeps it when GetPixel writes nothing; the outside-access checks
    // expect exactly this value back.
    COLORREF color = 0xFFFFFFFF;
    section.GetPixel(x, y, color);
    return color;
}

TEST(DibSectionTest, RowsArePaddedToFourPixelsAndStoredBottomUp) {
    DibSection section;
    section.Create(5, 3, 24);
    ASSERT_TRUE(section.IsValid());
    EXPECT_EQ(section.Width(), 5);
    EXPECT_EQ(section.Height(), 3);
    // RowPitch and biWidth count pixels, not bytes: a width of 5 rounds up to the next multiple of
    // 4, which is 8, while Width still reports 5.
    EXPECT_EQ(section.RowPitch(), 8);
    EXPECT_EQ(section.Header().biWidth, 8);
    EXPECT_EQ(section.Header().biHeight, 3);
    EXPECT_EQ(section.Header().biBitCount, 24);
    EXPECT_EQ(section.Header().biSize, 40u);
    // All 3 rows * 8 pixels * 3 bytes = 72 bytes, padding included, start at zero.
    EXPECT_EQ(Storage(section), std::vector<std::uint8_t>(3 * 8 * 3, 0)) << "a new section is black";

    // Pixel (1, 0) is on the top row, the last storage row: byte (1 + 2 * 8) * 3.
    section.SetPixel(1, 0, MakeColorRef(10, 20, 30));
    const std::uint8_t* pixel = section.Bits() + (1 + 2 * 8) * 3;
    // The stored bytes run blue, green, red, the reverse of MakeColorRef's argument order.
    EXPECT_EQ(pixel[0], 30);
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 10);
    EXPECT_EQ(PixelOf(section, 1, 0), MakeColorRef(10, 20, 30));
}

TEST(DibSectionTest, UnusableSizesAndDepthsGiveNoSection) {
    struct Case {
        int width;
        int height;
        int bpp;
    };
    // Zero and negative sizes, depths 7, 1 and 4, and a width of 70000 are all refused.
    const Case cases[] = {{0, 3, 24}, {3, 0, 24}, {-4, 3, 24}, {3, -1, 32}, {5, 3, 7}, {5, 3, 1}, {5, 3, 4}, {70000, 2, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.bpp));
        DibSection section;
        // A valid 4 x 4 section is made first, so each case also shows that a refused Create drops
        // the old pixels instead of keeping them.
        section.Create(4, 4, 24);
        section.Create(c.width, c.height, c.bpp);
        EXPECT_FALSE(section.IsValid());
        EXPECT_EQ(section.Bits(), nullptr);
        section.SetPixel(0, 0, 0xFFFFFF);  // harmless without pixels
    }
}

TEST(DibSectionTest, PixelAccessOutsideTheSectionOrOnNarrowPixelsChangesNothing) {
    for (const int bpp : {24, 32}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        DibSection section;
        section.Create(5, 3, bpp);
        FillPattern(section);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) ASSERT_EQ(PixelOf(section, x, y), PatternColor(x, y)) << x << ", " << y;
        }
        const std::vector<std::uint8_t> before = Storage(section);
        // The last point is the most negative int, spelt -2147483647 - 1 because the literal
        // 2147483648 does not fit an int.
        const int outside[][2] = {{5, 0}, {-1, 0}, {0, 3}, {0, -1}, {-2147483647 - 1, 1}};
        for (const auto& point : outside) {
            section.SetPixel(point[0], point[1], 0x123456);
            EXPECT_EQ(PixelOf(section, point[0], point[1]), 0xFFFFFFFFu) << "the out colour is left alone";
        }
        // Neither the writes nor the reads outside touched any stored byte, padding included.
        EXPECT_EQ(Storage(section), before);
    }

    // An 8-bit pixel has one byte: writing three would run past the last one.
    for (const int bpp : {8, 16}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        DibSection narrow;
        narrow.Create(4, 2, bpp);
        ASSERT_TRUE(narrow.IsValid());
        // SetPixel and the three grey operations are all expected to skip these depths, leaving
        // every byte zero.
        narrow.SetPixel(3, 0, 0xFFFFFF);
        narrow.ToGray();
        narrow.AdjustBrightness(50);
        narrow.EqualizeHistogram();
        // A width of 4 needs no padding, so storage is 4 * 2 * bpp / 8 bytes: 8 at 8 bits, 16 at
        // 16 bits.
        EXPECT_EQ(Storage(narrow), std::vector<std::uint8_t>(static_cast<std::size_t>(4 * 2 * bpp / 8), 0));
        EXPECT_EQ(PixelOf(narrow, 3, 0), 0xFFFFFFFFu);
    }
}

TEST(DibSectionTest, ResizingTakesTheNearestStorageRowsAndColumns) {
    DibSection source;
    source.Create(4, 4, 24);
    FillPattern(source);

    DibSection same;
    // At the same size every storage row and column maps to itself, so even the padding bytes
    // match.
    source.ResizeNearest(same, 4, 4);
    EXPECT_EQ(Storage(same), Storage(source));

    // Halving takes storage rows and columns 0 and 2: with y from the top, rows 3 and 1.
    DibSection half;
    source.ResizeNearest(half, 2, 2);
    ASSERT_TRUE(half.IsValid());
    // In the 2-row result storage row 0 is y 1 and storage row 1 is y 0, so result y 1 holds
    // source y 3 and result y 0 holds source y 1, at source columns 0 and 2.
    EXPECT_EQ(PixelOf(half, 0, 1), PatternColor(0, 3));
    EXPECT_EQ(PixelOf(half, 1, 1), PatternColor(2, 3));
    EXPECT_EQ(PixelOf(half, 0, 0), PatternColor(0, 1));
    EXPECT_EQ(PixelOf(half, 1, 0), PatternColor(2, 1));

    // A section resized into itself reads its old pixels.
    DibSection self(source);
    // Source and destination are one object, so the old pixels must be read before the storage is
    // replaced; the result must match the separate half-size copy.
    self.ResizeNearest(self, 2, 2);
    EXPECT_EQ(Storage(self), Storage(half));

    // Sizes below 1 leave the destination alone.
    source.ResizeNearest(half, 0, 3);
    EXPECT_EQ(half.Width(), 2);
    EXPECT_TRUE(half.IsValid());

    // An empty source gives an empty destination.
    DibSection empty;
    empty.ResizeNearest(half, 3, 3);
    EXPECT_FALSE(half.IsValid());
}

TEST(DibSectionTest, CopiesOwnTheirPixels) {
    DibSection source;
    source.Create(3, 2, 32);
    FillPattern(source);
    DibSection copy(source);
    ASSERT_TRUE(copy.IsValid());
    // The copy has its own buffer, so writing to it below leaves the source's pattern in place.
    EXPECT_NE(copy.Bits(), source.Bits());
    EXPECT_EQ(Storage(copy), Storage(source));
    copy.SetPixel(0, 0, 0);
    EXPECT_EQ(PixelOf(source, 0, 0), PatternColor(0, 0));

    DibSection assigned;
    assigned.Create(9, 9, 24);
    // Assignment replaces the 9 x 9 section's size and bytes with the 3 x 2 source's.
    assigned = source;
    EXPECT_EQ(assigned.Width(), 3);
    EXPECT_EQ(Storage(assigned), Storage(source));

    // Copying from an empty section empties the target: width 0 and no valid pixels.
    assigned.CopyFrom(DibSection());
    EXPECT_FALSE(assigned.IsValid());
    EXPECT_EQ(assigned.Width(), 0);
}

TEST(DibSectionTest, DrawingCopiesThePictureUprightFromTheGivenSourcePoint) {
    DibSection section;
    section.Create(3, 2, 24);
    FillPattern(section);
    for (const int from : {0, 1}) {
        SCOPED_TRACE("from " + std::to_string(from));
        // The target is larger than the 3 x 2 section, so pixels Draw must not touch keep the (1,
        // 2, 3) fill.
        BitmapHandle target(QImage(4, 3, kScreenFormat));
        target.Image().fill(QColor(1, 2, 3));
        DeviceContext dc;
        dc.SelectBitmap(&target);
        section.Draw(&dc, from, from);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Width x height pixels are copied from a bitmap a whole row pitch (4) wide, whose
                // column 3 is black padding.
                COLORREF expected = MakeColorRef(1, 2, 3);
                // From 1, only y 0 qualifies (0 + 1 < 2): x 0 and 1 show PatternColor(1, 1) and
                // (2, 1), x 2 reads source column 3, the black padding, and x 3 and every other
                // pixel keep the fill.
                if (x < 3 && y < 2 && x + from < 4 && y + from < 2) expected = x + from < 3 ? PatternColor(x + from, y + from) : 0;
                EXPECT_EQ(dc.GetPixel(x, y), expected) << x << ", " << y;
            }
        }
        dc.SelectBitmap(nullptr);
    }
}

TEST(DibSectionTest, FillingCoversTheWidthButNotThePadding) {
    struct Case {
        const char* name;
        std::uint32_t rop;
        COLORREF expected;  // for a pixel that was (10, 20, 30)
    };
    // Every pixel starts as (10, 20, 30); inverting gives 255 minus each channel, (245, 235, 225),
    // and an operation outside these cases, SRCCOPY here, leaves the pixels as they were.
    const Case cases[] = {
        {"whiteness", WHITENESS, 0xFFFFFF},
        {"pattern copy with the white brush", 0x00F00021, 0xFFFFFF},
        {"blackness", BLACKNESS, 0},
        {"destination invert", DSTINVERT, MakeColorRef(245, 235, 225)},
        {"pattern invert with the white brush", 0x005A0049, MakeColorRef(245, 235, 225)},
        {"an operation without a pattern", SRCCOPY, MakeColorRef(10, 20, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibSection section;
        section.Create(3, 2, 24);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) section.SetPixel(x, y, MakeColorRef(10, 20, 30));
        }
        section.Fill(c.rop);
        EXPECT_EQ(PixelOf(section, 0, 0), c.expected);
        // The byte read next is storage row 0's pixel 3, at 3 pixels * 3 bytes = 9: a width of 3
        // pads to a pitch of 4.
        EXPECT_EQ(PixelOf(section, 2, 1), c.expected);
        // Column 3 is row padding: untouched.
        EXPECT_EQ(section.Bits()[3 * 3], 0);
    }

    DibSection grey;
    grey.Create(5, 1, 8);
    // At 8 bits the fill still works: 5 pixels of 255, then 3 padding bytes of 0 for a pitch of 8
    // one-byte pixels.
    grey.Fill(WHITENESS);
    EXPECT_EQ(Storage(grey), std::vector<std::uint8_t>({255, 255, 255, 255, 255, 0, 0, 0}));
}

TEST(DibSectionTest, GreyLevelOperations) {
    DibSection section;
    section.Create(2, 1, 24);
    section.SetPixel(0, 0, MakeColorRef(30, 0, 0));  // grey 10
    section.SetPixel(1, 0, MakeColorRef(20, 20, 21));  // grey 20.33 -> 20

    DibSection grey(section);
    grey.ToGray();
    // ToGray writes the grey level into all three channels.
    EXPECT_EQ(PixelOf(grey, 0, 0), MakeColorRef(10, 10, 10));
    EXPECT_EQ(PixelOf(grey, 1, 0), MakeColorRef(20, 20, 20));

    DibSection brighter(section);
    brighter.AdjustBrightness(230);
    // The amount is added to every channel and clamped to 255: 30 + 230 gives 255, 0 + 230 gives
    // 230.
    EXPECT_EQ(PixelOf(brighter, 0, 0), MakeColorRef(255, 230, 230));
    brighter.AdjustBrightness(-2147483647);
    // A huge negative amount clamps each channel at 0 rather than wrapping.
    EXPECT_EQ(PixelOf(brighter, 1, 0), 0u);

    // Half the pixels are at or below grey 10 (mapped to 128), all at or below 20 (255).
    DibSection equalized(section);
    equalized.EqualizeHistogram();
    // Each channel moves by the change in grey level: pixel 0 goes from 10 to 128, so adding 118
    // gives (148, 118, 118); pixel 1 goes from 20 to 255, so adding 235 clamps every channel to
    // 255.
    EXPECT_EQ(PixelOf(equalized, 0, 0), MakeColorRef(148, 118, 118));
    EXPECT_EQ(PixelOf(equalized, 1, 0), MakeColorRef(255, 255, 255));
}

}  // namespace
}  // namespace kelvara::test
