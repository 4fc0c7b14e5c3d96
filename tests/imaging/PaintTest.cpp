// Drawing images on device contexts: Paint's entry rules, sampling, clipping, keying and
// blending, and the keyed, stretched and tiled variants.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "imaging/RasterImage.h"
#include "tests/imaging/CanvasSupport.h"
#include "tests/imaging/ImagePatterns.h"

namespace kelvara::test {
namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlack = qRgb(0, 0, 0);
// Grey is the untouched background; a refused, clipped or keyed paint must leave it in place.
const QRgb kGrey = qRgb(90, 90, 90);

// Shorthand for a Bmp image of the given depth that is already filled with the shared test
// pattern.
struct PatternImage : RasterImage {
    PatternImage(int width, int height, int bpp) : RasterImage(width, height, bpp, ImageFormat::Bmp) {
        FillPattern(*this);
    }
};

// Every canvas pixel equals expected(x, y); the first difference is reported.
::testing::AssertionResult CanvasMatches(const Canvas& canvas, const std::function<QRgb(int, int)>& expected) {
    const QImage& surface = canvas.bitmap.Image();
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            // Surface pixels are read back with a full alpha byte, so the expected colour gets
            // 0xFF000000 ORed in before comparing.
            const QRgb want = expected(x, y) | 0xFF000000u;
            if (canvas.At(x, y) != want) {
                return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") " << DescribeRgb(canvas.At(x, y))
                                                     << " instead of " << DescribeRgb(want);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Every case must return false and leave the whole 6 x 6 canvas grey.
TEST(PaintTest, EntryConditionsRefuseAndLeaveTheSurfaceAlone) {
    struct Case {
        const char* name;
        std::function<bool(RasterImage&, DeviceContext*)> paint;
    };
    const Case cases[] = {
        {"zero width", [](RasterImage& image, DeviceContext* dc) { return image.Paint(dc, 0, 0, 0, 4); }},
        {"zero height", [](RasterImage& image, DeviceContext* dc) { return image.Paint(dc, 0, 0, 4, 0); }},
        {"no context", [](RasterImage& image, DeviceContext*) { return image.Paint(nullptr, 0, 0); }},
        {"disabled",
         [](RasterImage& image, DeviceContext* dc) {
             // Clearing the enabled attribute alone must make Paint refuse.
             image.Attributes().enabled = 0;
             return image.Paint(dc, 0, 0);
         }},
        {"no pixels",
         [](RasterImage& image, DeviceContext* dc) {
             // Freeing the pixel storage must make Paint refuse.
             image.FreeStorage();
             return image.Paint(dc, 0, 0);
         }},
        {"keyed with zero width", [](RasterImage& image, DeviceContext* dc) { return image.PaintKeyed(dc, 0, 0, 0, 4); }},
        {"stretch without context",
         [](RasterImage& image, DeviceContext*) { return image.StretchToDc(nullptr, 0, 0, 4, 4); }},
        {"tile without rectangle", [](RasterImage& image, DeviceContext* dc) { return image.TileOnDc(dc, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternImage image(4, 4, 24);
        Canvas canvas(6, 6, kGrey);
        EXPECT_FALSE(c.paint(image, &canvas.dc));
        EXPECT_TRUE(CanvasMatches(canvas, [](int, int) { return kGrey; }));
    }
}

TEST(PaintTest, NaturalSizeDrawsTheWholePictureUprightAtEveryDepthWithinTheClipBox) {
    for (const int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        PatternImage image(7, 5, bpp);
        Canvas canvas(12, 10, kGrey);
        canvas.dc.SetWindowOrg(-1, 2);  // logical (x, y) is device (x + 1, y - 2)
        const RECT clip{0, 3, 6, 12};   // device columns 1..6, rows 1..9
        canvas.dc.SetClipRect(&clip);
        ASSERT_TRUE(image.Paint(&canvas.dc, 2, 4));  // device (3, 2)
        // The picture spans device columns 3..9 and rows 2..6, while the clip allows columns 1..6.
        // Only columns 3..6 of rows 2..6 are drawn, so the picture's last three columns are cut
        // off.
        EXPECT_TRUE(CanvasMatches(canvas, [&](int x, int y) {
            const bool inPicture = x >= 3 && x < 10 && y >= 2 && y < 7;
            const bool inClip = x >= 1 && x < 7 && y >= 1 && y < 10;
            return inPicture && inClip ? PictureAt(image, x - 3, y - 2) : kGrey;
        }));
    }
}

TEST(PaintTest, ScalingDownSamplesEverySecondPixelOfEverySecondRow) {
    PatternImage image(200, 100, 24);
    Canvas canvas(100, 50, kGrey);
    ASSERT_TRUE(image.Paint(&canvas.dc, 0, 0, 100, 50));
    // Target row t shows memory row 100 - ceil((t + 1) * 2): the bottom row shows row 0, the
    // top row shows row 98.
    EXPECT_TRUE(CanvasMatches(canvas, [&](int x, int y) { return ToRgb(image.ColorAt(2 * x, 98 - 2 * y)); }));
    EXPECT_EQ(canvas.At(0, 49), ToRgb(image.ColorAt(0, 0)));
    EXPECT_EQ(canvas.At(99, 0), ToRgb(image.ColorAt(198, 98)));
}

// Scaling 13 x 9 to 31 x 23 is not a whole ratio. Matching the unclipped paint pixel for pixel
// inside the clip shows that the clip changes which pixels are written but not which source pixels
// they sample, at both an indexed and a direct depth.
TEST(PaintTest, ScaledPaintingOnlyTouchesTheClipBoxAndSamplesAsIfUnclipped) {
    for (const int bpp : {4, 24}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        PatternImage image(13, 9, bpp);
        Canvas whole(40, 30, kGrey);
        ASSERT_TRUE(image.Paint(&whole.dc, 3, 2, 31, 23));

        Canvas clipped(40, 30, kGrey);
        const RECT clip{10, 5, 25, 17};
        clipped.dc.SetClipRect(&clip);
        ASSERT_TRUE(image.Paint(&clipped.dc, 3, 2, 31, 23));
        EXPECT_TRUE(CanvasMatches(clipped, [&](int x, int y) {
            const bool inClip = x >= 10 && x < 25 && y >= 5 && y < 17;
            return inClip ? whole.At(x, y) : kGrey;
        }));
    }
}

TEST(PaintTest, ATargetOutsideTheClipBoxDrawsNothingAndSucceeds) {
    PatternImage image(8, 8, 8);
    // A transparent index is set, so the refusal-free early exit is checked with keying on as
    // well.
    image.SetTransparentIndex(3);
    Canvas canvas(20, 20, kGrey);
    const RECT clip{0, 0, 10, 10};
    canvas.dc.SetClipRect(&clip);
    EXPECT_TRUE(image.Paint(&canvas.dc, 12, 0, 4, 4));   // right of the box
    EXPECT_TRUE(image.Paint(&canvas.dc, 0, -9, 4, 4));   // above it
    // At natural size the 8 x 8 picture at (12, 12) lies wholly below and to the right of the 10 x
    // 10 box.
    EXPECT_TRUE(image.Paint(&canvas.dc, 12, 12, 8, 8));  // natural size, below and right
    EXPECT_TRUE(CanvasMatches(canvas, [](int, int) { return kGrey; }));
}

TEST(PaintTest, TheTransparentIndexLeavesTheBackgroundShowing) {
    RasterImage image(6, 4, 8, ImageFormat::Bmp);
    // Index 5 is blue and index 1 is green, laid out as a checkerboard.
    image.SetPaletteRgba(5, 0, 0, 255, 0);
    image.SetPaletteRgba(1, 0, 255, 0, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) image.SetIndexAt(x, y, (x + y) % 2 == 0 ? 5 : 1);
    }
    image.SetTransparentIndex(5);
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Canvas canvas(6 * scale, 4 * scale, kRed);
        ASSERT_TRUE(image.Paint(&canvas.dc, 0, 0, 6 * scale, 4 * scale));
        EXPECT_TRUE(CanvasMatches(canvas, [&](int x, int y) {
            // Memory rows count from the bottom, so canvas row y shows image row 3 - y / scale. At
            // scale 2, canvas row 0 shows image row 3, and transparent cells show the red canvas.
            const std::uint8_t index = image.IndexAt(x / scale, 3 - y / scale);
            return index == 5 ? kRed : qRgb(0, 255, 0);
        }));
    }
}

TEST(PaintTest, ATwentyFourBitImageIsKeyedByItsBackgroundColour) {
    RasterImage image(3, 1, 24, ImageFormat::Bmp);
    image.SetColorAt(0, 0, Rgb(10, 20, 30));
    image.SetColorAt(1, 0, Rgb(200, 100, 50));
    image.SetColorAt(2, 0, Rgb(10, 20, 30));
    // With a transparent index set, a 24-bit image is keyed by backgroundColor, so both pixels
    // equal to it let the red canvas show.
    image.Attributes().backgroundColor = Rgb(10, 20, 30);
    image.SetTransparentIndex(0);
    Canvas canvas(3, 1, kRed);
    ASSERT_TRUE(image.Paint(&canvas.dc, 0, 0));
    EXPECT_EQ(canvas.At(0, 0), kRed);
    EXPECT_EQ(canvas.At(1, 0), qRgb(200, 100, 50));
    EXPECT_EQ(canvas.At(2, 0), kRed);
}

TEST(PaintTest, AlphaBlendsOverWhatTheSurfaceShows) {
    struct Case {
        const char* name;
        int bpp;
        int planeValue;  // -1: no alpha plane
        std::uint8_t alphaMax;
        std::uint8_t paletteAlpha;  // reserved byte of the white entry, with palette alpha on
        // With partial alpha, 255 * 128 >> 8 = 127 and 255 * 127 >> 8 = 126. An alpha ceiling of
        // 127 is expected to scale an opaque plane to that same 126.
        int expected;               // each channel of white drawn over black
    };
    const Case cases[] = {
        {"half alpha plane", 24, 128, 255, 0, 127},
        {"opaque plane", 24, 255, 255, 0, 255},
        {"clear plane", 24, 0, 255, 0, 0},
        {"alpha ceiling halves an opaque plane", 24, 255, 127, 0, 126},
        {"palette alpha on an indexed image", 8, -1, 255, 127, 126},
        {"palette alpha and plane together", 8, 128, 255, 127, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image(4, 2, c.bpp, ImageFormat::Bmp);
        if (c.bpp == 8) {
            image.SetPaletteRgba(0, 255, 255, 255, c.paletteAlpha);
            image.Attributes().paletteAlpha = 1;
            // Zeroing the bytes points every pixel at entry 0, the white one.
            std::memset(image.PixelBits(), 0, image.Header().biSizeImage);
        } else {
            // 0xFF in every byte makes each 24-bit pixel white.
            image.FillPixelBytes(0xFF);
        }
        if (c.planeValue >= 0) {
            ASSERT_TRUE(image.CreateAlphaPlane());
            image.FillAlpha(static_cast<std::uint8_t>(c.planeValue));
        }
        image.Attributes().alphaMax = c.alphaMax;
        // Scales 1 and 3 run the natural-size and scaled drawing, and both must blend alike.
        for (const int scale : {1, 3}) {
            Canvas canvas(4 * scale, 2 * scale, kBlack);
            ASSERT_TRUE(image.Paint(&canvas.dc, 0, 0, 4 * scale, 2 * scale));
            EXPECT_TRUE(CanvasMatches(canvas, [&](int, int) { return qRgb(c.expected, c.expected, c.expected); }))
                << "scale " << scale;
        }
    }
}

TEST(PaintTest, BlendingReadsTheSurfaceBackOnSurfacesOfOtherLayouts) {
    RasterImage image(2, 2, 24, ImageFormat::Bmp);
    image.FillPixelBytes(0xFF);
    ASSERT_TRUE(image.CreateAlphaPlane());
    image.FillAlpha(128);
    // A BGR888 surface stores its channels in the other order, so a wrong read-back would put the
    // 200 into red instead of blue.
    Canvas canvas(4, 3, qRgb(0, 0, 200), QImage::Format_BGR888);
    ASSERT_TRUE(image.Paint(&canvas.dc, 1, 1));
    EXPECT_TRUE(CanvasMatches(canvas, [](int x, int y) {
        // Natural size at (1, 1) covers columns 1..2 and rows 1..2, which is every row from 1 on
        // in a 3-row canvas.
        const bool covered = x >= 1 && x < 3 && y >= 1;
        // (200 * 127 + 255 * 128) >> 8 = 226 for blue, 127 for the black channels.
        return covered ? qRgb(127, 127, 226) : qRgb(0, 0, 200);
    }));
}

TEST(PaintTest, KeyedStretchShowsTheSurfaceWhereTheTransparentColourIs) {
    RasterImage image(2, 2, 4, ImageFormat::Bmp);
    image.FillPixelBytes(0);
    // Entry 0 is blue and transparent; entry 1 is yellow at the bottom-left and top-right pixels.
    image.SetPaletteRgba(0, 0, 0, 255, 0);
    image.SetPaletteRgba(1, 255, 255, 0, 0);
    image.SetIndexAt(0, 0, 1);  // bottom left
    image.SetIndexAt(1, 1, 1);  // top right
    image.SetTransparentIndex(0);
    Canvas canvas(6, 4, kRed);
    ASSERT_TRUE(image.PaintKeyed(&canvas.dc, 1, 0, 4, 4));
    // Each image pixel becomes a 2 x 2 block at columns 1..4. Yellow shows where left and top
    // differ: bottom-left and top-right. The other quadrants and columns 0 and 5 stay red.
    EXPECT_TRUE(CanvasMatches(canvas, [](int x, int y) {
        if (x < 1 || x >= 5) return kRed;
        const bool left = x < 3;
        const bool top = y < 2;
        return left != top ? qRgb(255, 255, 0) : kRed;
    }));

    // Without a transparent index every pixel is copied.
    image.SetTransparentIndex(-1);
    ASSERT_TRUE(image.PaintKeyed(&canvas.dc, 1, 0, 4, 4));
    // Canvas (1, 0) shows the image's top-left pixel, index 0, now drawn as blue.
    EXPECT_EQ(canvas.At(1, 0), qRgb(0, 0, 255));
}

TEST(PaintTest, StretchCopiesTheWholePictureScaled) {
    PatternImage image(3, 2, 8);
    Canvas canvas(8, 5, kGrey);
    ASSERT_TRUE(image.StretchToDc(&canvas.dc, 1, 1, 6, 4));
    EXPECT_TRUE(CanvasMatches(canvas, [&](int x, int y) {
        const bool inside = x >= 1 && x < 7 && y >= 1 && y < 5;
        // A 3 x 2 picture stretched to 6 x 4 doubles each pixel, so offset (x - 1, y - 1) halves
        // to the source pixel.
        return inside ? PictureAt(image, (x - 1) / 2, (y - 1) / 2) : kGrey;
    }));
}

TEST(PaintTest, TilesRepeatAtNaturalSizeFromTheRectanglesCorner) {
    PatternImage image(3, 2, 24);
    Canvas canvas(10, 7, kGrey);
    const RECT area{1, 1, 8, 6};
    ASSERT_TRUE(image.TileOnDc(&canvas.dc, &area));
    // Whole tiles are drawn, so the last ones reach past the rectangle.
    EXPECT_TRUE(CanvasMatches(canvas, [&](int x, int y) {
        const bool tiled = x >= 1 && x < 10 && y >= 1 && y < 7;
        // Tiles start at columns 1, 4 and 7 and rows 1, 3 and 5. The last column of tiles covers
        // 7..9 past the right edge at 8, and the last row covers 5..6 past the bottom at 6.
        return tiled ? PictureAt(image, (x - 1) % 3, (y - 1) % 2) : kGrey;
    }));
}

}  // namespace
}  // namespace kelvara::test
