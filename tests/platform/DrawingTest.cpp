/*
 * Tests a Win32-style drawing layer over QImage. A DeviceContext draws into the BitmapHandle
 * selected into it, with logical coordinates offset by a window origin and limited by a clip
 * rectangle. COLORREF values keep red in the low byte and convert to and from QImage pixels.
 * Canvas pairs a context with its own filled bitmap, and ExpectPaintedExactly checks every device
 * pixel against one rectangle.
 */
#include "platform/qt/Drawing.h"

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
// MakeColorRef puts red in the low byte, the reverse of Qt's 0xRRGGBB order.
constexpr COLORREF kRed = MakeColorRef(255, 0, 0);
constexpr COLORREF kBlue = MakeColorRef(0, 0, 255);

// A memory context with its own bitmap of the given size, filled with one colour.
struct Canvas {
    // dc is declared before bitmap, so it is constructed first and CreateCompatibleBitmap gets a
    // live context in the initializer; swapping the members would break that.
    Canvas(int width, int height, COLORREF fill = kWhite) : bitmap(CreateCompatibleBitmap(dc, width, height)) {
        dc.SelectBitmap(&bitmap);
        dc.FillRect(RECT{0, 0, width, height}, fill);
    }
    DeviceContext dc;
    BitmapHandle bitmap;
};

// Every device pixel that is inside (or outside) the rectangle has the expected colour.
void ExpectPaintedExactly(const Canvas& canvas, const QRect& rect, COLORREF inside, COLORREF outside) {
    const QImage& image = canvas.bitmap.Image();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const COLORREF expected = rect.contains(x, y) ? inside : outside;
            // ASSERT_EQ leaves this helper at the first wrong pixel, so one fault is not reported
            // for every pixel.
            ASSERT_EQ(ToColorRef(image.pixel(x, y)), expected) << "at (" << x << ", " << y << ")";
        }
    }
}

// A fresh compatible bitmap is opaque black in the screen format; a zero or negative dimension
// gives a null handle.
TEST(DrawingTest, CompatibleBitmapsAreBlack32BitOrNullForEmptySizes) {
    DeviceContext dc;
    const BitmapHandle bitmap = CreateCompatibleBitmap(dc, 3, 2);
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_EQ(bitmap.Image().format(), kScreenFormat);
    EXPECT_EQ(bitmap.Image().pixel(2, 1), 0xFF000000u);
    EXPECT_TRUE(CreateCompatibleBitmap(dc, 0, 5).IsNull());
    EXPECT_TRUE(CreateCompatibleBitmap(dc, 5, -1).IsNull());
}

TEST(DrawingTest, AColorRefKeepsRedInItsLowByte) {
    Canvas canvas(2, 1);
    EXPECT_EQ(canvas.dc.SetPixel(0, 0, kRed), kRed);
    EXPECT_EQ(canvas.bitmap.Image().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(0, 0), kRed);
    // SetPixel returns the colour actually stored, with the top byte dropped.
    EXPECT_EQ(canvas.dc.SetPixel(1, 0, 0x12345678), 0x345678u) << "the top byte is not a colour";
    EXPECT_EQ(canvas.dc.GetPixel(1, 0), 0x345678u);
}

TEST(DrawingTest, PixelsOutsideTheClipBoxAreInvalid) {
    Canvas canvas(4, 4);
    // right and bottom are exclusive, so the clip covers pixels 1 and 2 each way; (3, 3) is
    // outside it and (4, 1) is outside the bitmap too. Both give CLR_INVALID, and the refused
    // write leaves white.
    const RECT clip{1, 1, 3, 3};
    canvas.dc.SetClipRect(&clip);
    EXPECT_EQ(canvas.dc.GetPixel(0, 0), CLR_INVALID);
    EXPECT_EQ(canvas.dc.SetPixel(3, 3, kRed), CLR_INVALID);
    EXPECT_EQ(canvas.dc.GetPixel(4, 1), CLR_INVALID);
    EXPECT_EQ(canvas.dc.GetPixel(1, 1), kWhite);
    canvas.dc.SetClipRect(nullptr);
    EXPECT_EQ(ToColorRef(canvas.bitmap.Image().pixel(3, 3)), kWhite);
}

TEST(DrawingTest, FillRectCoversLeftAndTopEdgesButNotRightAndBottom) {
    Canvas canvas(8, 6);
    EXPECT_TRUE(canvas.dc.FillRect(RECT{2, 1, 5, 4}, kRed));
    // RECT{2, 1, 5, 4} fills columns 2 to 4 and rows 1 to 3, which QRect(2, 1, 3, 3) names by
    // width and height.
    ExpectPaintedExactly(canvas, QRect(2, 1, 3, 3), kRed, kWhite);
}

TEST(DrawingTest, FillRectHonoursWindowOriginAndClip) {
    Canvas canvas(8, 6);
    canvas.dc.SetWindowOrg(10, 20);
    const RECT clip{11, 21, 14, 30};  // device columns 1..3, rows 1..5
    canvas.dc.SetClipRect(&clip);
    const RECT clipBox = canvas.dc.GetClipBox();
    // The clip asks for logical rows up to 30, but the bitmap ends at device row 6, logical 26, so
    // the clip box stops there.
    EXPECT_EQ(clipBox.left, 11);
    EXPECT_EQ(clipBox.top, 21);
    EXPECT_EQ(clipBox.right, 14);
    EXPECT_EQ(clipBox.bottom, 26);

    // The fill is device (-10, -20) to (3, 3); inside the clip's columns 1 to 3 and rows 1 to 5,
    // that leaves columns and rows 1 and 2.
    EXPECT_TRUE(canvas.dc.FillRect(RECT{0, 0, 13, 23}, kRed));
    ExpectPaintedExactly(canvas, QRect(1, 1, 2, 2), kRed, kWhite);
}

TEST(DrawingTest, InvertedRectanglesDrawNothing) {
    Canvas canvas(4, 4);
    // Inverted rectangles and negative extents still report success but change nothing; QRect()
    // makes every pixel count as outside.
    EXPECT_TRUE(canvas.dc.FillRect(RECT{3, 3, 1, 1}, kRed));
    EXPECT_TRUE(canvas.dc.PatBlt(3, 0, -2, 2, BLACKNESS));
    ExpectPaintedExactly(canvas, QRect(), kRed, kWhite);
}

TEST(DrawingTest, PatBltOperations) {
    Canvas canvas(4, 1, MakeColorRef(0x10, 0x20, 0x30));
    EXPECT_TRUE(canvas.dc.PatBlt(0, 0, 1, 1, BLACKNESS));
    EXPECT_TRUE(canvas.dc.PatBlt(1, 0, 1, 1, WHITENESS));
    // DSTINVERT flips each channel, so 0x10, 0x20, 0x30 become 0xEF, 0xDF, 0xCF. SRCCOPY needs a
    // source, so PatBlt refuses it and leaves the pixel.
    EXPECT_TRUE(canvas.dc.PatBlt(2, 0, 1, 1, DSTINVERT));
    EXPECT_FALSE(canvas.dc.PatBlt(3, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(canvas.dc.GetPixel(0, 0), 0x000000u);
    EXPECT_EQ(canvas.dc.GetPixel(1, 0), 0xFFFFFFu);
    EXPECT_EQ(canvas.dc.GetPixel(2, 0), MakeColorRef(0xEF, 0xDF, 0xCF));
    EXPECT_EQ(canvas.dc.GetPixel(3, 0), MakeColorRef(0x10, 0x20, 0x30));
}

TEST(DrawingTest, BitBltCopiesBetweenLogicalPositions) {
    Canvas source(6, 6);
    source.dc.SetPixel(1, 2, kRed);
    source.dc.SetPixel(2, 3, kBlue);
    Canvas target(10, 10);
    target.dc.SetWindowOrg(-3, 0);  // logical x 0 is device column 3

    // The block starts at source (1, 2), so red lands on target logical (0, 5), device (3, 5), and
    // blue on (1, 6).
    EXPECT_TRUE(target.dc.BitBlt(0, 5, 2, 2, source.dc, 1, 2, SRCCOPY));

    EXPECT_EQ(target.dc.GetPixel(0, 5), kRed);
    EXPECT_EQ(target.dc.GetPixel(1, 6), kBlue);
    EXPECT_EQ(ToColorRef(target.bitmap.Image().pixel(3, 5)), kRed);
    EXPECT_EQ(target.bitmap.Image().pixel(4, 6) >> 24, 0xFFu) << "a screen bitmap stays opaque";
    EXPECT_EQ(target.dc.GetPixel(2, 5), kWhite) << "nothing beyond the block";
}

TEST(DrawingTest, BitBltLeavesPixelsWhoseSourceIsOutsideTheSource) {
    Canvas source(2, 2, kRed);
    Canvas target(4, 4, kBlue);
    // Target (x, y) reads source (x - 1, y - 1); only target columns and rows 1 and 2 map inside
    // the 2 × 2 source, so the rest stay blue.
    EXPECT_TRUE(target.dc.BitBlt(0, 0, 4, 4, source.dc, -1, -1, SRCCOPY));
    ExpectPaintedExactly(target, QRect(1, 1, 2, 2), kRed, kBlue);
}

TEST(DrawingTest, BitBltWithinOneSurfaceReadsThePixelsAsTheyWere) {
    Canvas canvas(5, 1);
    for (int x = 0; x < 5; ++x) canvas.dc.SetPixel(x, 0, MakeColorRef(static_cast<std::uint8_t>(x), 0, 0));
    // Copying one column right within the same surface: reading already-written pixels would smear
    // column 0 across all columns, so each column must get its left neighbour's old value.
    EXPECT_TRUE(canvas.dc.BitBlt(1, 0, 4, 1, canvas.dc, 0, 0, SRCCOPY));
    for (int x = 1; x < 5; ++x) EXPECT_EQ(RedOf(canvas.dc.GetPixel(x, 0)), x - 1) << "column " << x;
}

TEST(DrawingTest, RasterOperationsCombineColourBits) {
    struct Case {
        std::uint32_t rop;
        COLORREF expected;
    };
    const COLORREF destination = 0x0F0F55;
    const COLORREF source = 0x3C33F0;
    const Case cases[] = {
        {SRCCOPY, source},
        {SRCAND, destination & source},
        {SRCPAINT, destination | source},
        {SRCINVERT, destination ^ source},
    };
    for (const Case& c : cases) {
        Canvas from(1, 1, source);
        Canvas to(1, 1, destination);
        EXPECT_TRUE(to.dc.BitBlt(0, 0, 1, 1, from.dc, 0, 0, c.rop));
        EXPECT_EQ(to.dc.GetPixel(0, 0), c.expected) << std::hex << "rop " << c.rop;
    }
    Canvas from(1, 1);
    Canvas to(1, 1);
    // BitBlt refuses WHITENESS and returns false.
    EXPECT_FALSE(to.dc.BitBlt(0, 0, 1, 1, from.dc, 0, 0, WHITENESS));
}

TEST(DrawingTest, StretchBltTakesTheNearestSourcePixel) {
    Canvas source(4, 2);
    for (int x = 0; x < 4; ++x) {
        source.dc.SetPixel(x, 0, MakeColorRef(static_cast<std::uint8_t>(10 * x), 0, 0));
        source.dc.SetPixel(x, 1, MakeColorRef(static_cast<std::uint8_t>(10 * x), 1, 0));
    }
    Canvas halved(2, 1);
    // The results match sampling each target pixel's centre: column 0 maps to 0.5 × 4 / 2 = 1,
    // column 1 to 3, and the one row to source row 1.
    EXPECT_TRUE(halved.dc.StretchBlt(0, 0, 2, 1, source.dc, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(halved.dc.GetPixel(0, 0), MakeColorRef(10, 1, 0));
    EXPECT_EQ(halved.dc.GetPixel(1, 0), MakeColorRef(30, 1, 0));

    Canvas doubled(8, 4);
    EXPECT_TRUE(doubled.dc.StretchBlt(0, 0, 8, 4, source.dc, 0, 0, 4, 2, SRCCOPY));
    for (int x = 0; x < 8; ++x) {
        // Doubling shows source column x / 2 in target column x.
        EXPECT_EQ(doubled.dc.GetPixel(x, 0), MakeColorRef(static_cast<std::uint8_t>(10 * (x / 2)), 0, 0));
        EXPECT_EQ(doubled.dc.GetPixel(x, 3), MakeColorRef(static_cast<std::uint8_t>(10 * (x / 2)), 1, 0));
    }
    EXPECT_FALSE(doubled.dc.StretchBlt(0, 0, 8, 4, source.dc, 0, 0, 0, 2, SRCCOPY));
}

TEST(DrawingTest, TwentyFourBitBitmapsCanBeDrawnOnAndCopied) {
    DeviceContext dc;
    BitmapHandle bitmap(QImage(4, 2, QImage::Format_BGR888));
    bitmap.Image().fill(Qt::white);
    dc.SelectBitmap(&bitmap);
    // Drawing keeps the 24-bit format; copying it whole into the blue target replaces every pixel,
    // so the outside reads white.
    EXPECT_TRUE(dc.FillRect(RECT{1, 0, 3, 2}, kRed));
    EXPECT_EQ(bitmap.Image().format(), QImage::Format_BGR888);
    EXPECT_EQ(bitmap.Image().pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.Image().pixel(3, 1), qRgb(255, 255, 255));

    Canvas target(4, 2, kBlue);
    EXPECT_TRUE(target.dc.BitBlt(0, 0, 4, 2, dc, 0, 0, SRCCOPY));
    ExpectPaintedExactly(target, QRect(1, 0, 2, 2), kRed, kWhite);
}

TEST(DrawingTest, UnpaintableFormatsBecome32Bit) {
    QImage mono(3, 3, QImage::Format_Mono);
    mono.fill(1);
    // A mono image is converted to the screen format when the handle is built, which makes it
    // paintable.
    const BitmapHandle bitmap(mono);
    EXPECT_EQ(bitmap.Image().format(), kScreenFormat);
    DeviceContext dc;
    BitmapHandle selectable(mono);
    dc.SelectBitmap(&selectable);
    EXPECT_TRUE(dc.FillRect(RECT{0, 0, 1, 1}, kRed));
    EXPECT_EQ(dc.GetPixel(0, 0), kRed);
}

TEST(DrawingTest, SelectBitmapReturnsThePreviousOneAndANewContextHasAOnePixelBitmap) {
    DeviceContext dc;
    // A new context draws on a 1 × 1 surface; SelectBitmap returns the previous handle, nullptr at
    // first, and selecting nullptr brings back the 1 × 1 surface.
    EXPECT_EQ(dc.Surface().size(), QSize(1, 1));
    BitmapHandle first = CreateCompatibleBitmap(dc, 2, 2);
    BitmapHandle second = CreateCompatibleBitmap(dc, 3, 3);
    EXPECT_EQ(dc.SelectBitmap(&first), nullptr);
    EXPECT_EQ(dc.SelectBitmap(&second), &first);
    EXPECT_EQ(dc.Surface().size(), QSize(3, 3));
    EXPECT_EQ(dc.SelectBitmap(nullptr), &second);
    EXPECT_EQ(dc.Surface().size(), QSize(1, 1));
}

TEST(DrawingTest, DrawingOnANullBitmapFails) {
    DeviceContext dc;
    BitmapHandle empty;
    dc.SelectBitmap(&empty);
    Canvas source(2, 2);
    // On a null bitmap every call fails: false from FillRect and BitBlt, CLR_INVALID from
    // GetPixel, height 0 from DrawText.
    EXPECT_FALSE(dc.FillRect(RECT{0, 0, 1, 1}, kRed));
    EXPECT_FALSE(dc.BitBlt(0, 0, 1, 1, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);
    RECT rect{0, 0, 10, 10};
    EXPECT_EQ(dc.DrawText("x", rect, 0), 0);
}

}  // namespace
}  // namespace kelvara::test
