// Flips, quarter and half turns, rotation by any angle and cropping, checked against the
// per-pixel definition of each transform at every depth.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"
#include "tests/imaging/ImagePatterns.h"

namespace kelvara::test {
namespace {

// Each depth-looping test runs once per entry; the main test expects 24 to come out as RGB with
// alpha and 1, 4 and 8 as paletted.
constexpr int kDepths[] = {1, 4, 8, 24};

// Coordinates in the untransformed image, in the same x, y system that ColorAt and AlphaAt take.
struct SourcePixel {
    int x;
    int y;
};

// One transform under test: apply runs it in place and reports success, swapsSides says whether a
// W x H source comes back H x W, and source is the inverse map used to check every result pixel.
struct TransformCase {
    const char* name;
    std::function<bool(RasterImage&)> apply;
    bool swapsSides;
    // The source pixel that lands on result pixel (x, y) of a W x H source.
    std::function<SourcePixel(int x, int y, int width, int height)> source;
};

// Each map reads backwards, from result to source. Worked example for RotateRight90 on a 7x3
// source: the result is 3x7 and its pixel (0, 0) takes source (7 - 1 - 0, 0) = (6, 0). The angle
// cases reuse the quarter-turn maps, so the table pins RotateByAngle(90) to the pixel motion of
// RotateRight90 and -90 to that of RotateLeft90.
const TransformCase kTransforms[] = {
    {"FlipVertical", [](RasterImage& image) { return image.FlipVertical(); }, false,
     [](int x, int y, int, int h) { return SourcePixel{x, h - 1 - y}; }},
    {"FlipHorizontal", [](RasterImage& image) { return image.FlipHorizontal(); }, false,
     [](int x, int y, int w, int) { return SourcePixel{w - 1 - x, y}; }},
    {"RotateLeft90", [](RasterImage& image) { return image.RotateLeft90(); }, true,
     [](int x, int y, int, int h) { return SourcePixel{y, h - 1 - x}; }},
    {"RotateRight90", [](RasterImage& image) { return image.RotateRight90(); }, true,
     [](int x, int y, int w, int) { return SourcePixel{w - 1 - y, x}; }},
    {"RotateHalfTurn", [](RasterImage& image) { return image.RotateHalfTurn(); }, false,
     [](int x, int y, int w, int h) { return SourcePixel{w - 1 - x, h - 1 - y}; }},
    {"RotateByAngle 0", [](RasterImage& image) { return image.RotateByAngle(0.0f); }, false,
     [](int x, int y, int, int) { return SourcePixel{x, y}; }},
    {"RotateByAngle 90", [](RasterImage& image) { return image.RotateByAngle(90.0f); }, true,
     [](int x, int y, int w, int) { return SourcePixel{w - 1 - y, x}; }},
    {"RotateByAngle 180", [](RasterImage& image) { return image.RotateByAngle(180.0f); }, false,
     [](int x, int y, int w, int h) { return SourcePixel{w - 1 - x, h - 1 - y}; }},
    {"RotateByAngle -90", [](RasterImage& image) { return image.RotateByAngle(-90.0f); }, true,
     [](int x, int y, int, int h) { return SourcePixel{y, h - 1 - x}; }},
};

// A patterned source (sizes past 64 cross the tiles of the quarter turns) with an alpha plane and attributes that must survive the transform.
void MakeSource(RasterImage& image, int width, int height, int bpp) {
    // Allocated as Png; the destination test later expects this format to be carried over to a
    // destination created as Jpeg.
    image.Allocate(width, height, bpp, ImageFormat::Png);
    FillPattern(image);
    AddPatternAlpha(image);
    // DpiX and DpiY differ so that a swap between them would show; the main test expects 300 and
    // 200 unchanged even when the sides swap.
    image.SetDpiX(300);
    image.SetDpiY(200);
    image.SetCompressionQuality(91);
    // Each of these settings is read back after the transforms, so any transform that rebuilds the
    // image has to carry them over.
    image.SetTransparentIndex(1);
    image.Attributes().backgroundColor.rgbRed = 44;
}

TEST(RasterImageTransform, EveryTransformAtEveryDepthMovesEachPixelAsDefined) {
    for (const TransformCase& transform : kTransforms) {
        for (int bpp : kDepths) {
            // 7x3 and 9x4 give odd and even sides, 1x5 a one-pixel column that a quarter turn
            // makes a one-pixel row, and 130x67 the size past 64 named in the comment on
            // MakeSource.
            for (const auto& [width, height] : {std::pair{7, 3}, std::pair{9, 4}, std::pair{1, 5}, std::pair{130, 67}}) {
                SCOPED_TRACE(std::string(transform.name) + " bpp " + std::to_string(bpp) + " " + std::to_string(width) +
                             "x" + std::to_string(height));
                RasterImage source;
                MakeSource(source, width, height, bpp);
                // The transform runs on a copy so that source stays as the reference for every
                // colour and alpha comparison below.
                RasterImage result(source, true, false, true);
                ASSERT_TRUE(transform.apply(result));

                // For a side-swapping case a 7x3 source must come back 3x7; bit depth and alpha
                // plane must survive as they were.
                ASSERT_EQ(result.Width(), transform.swapsSides ? height : width);
                ASSERT_EQ(result.Height(), transform.swapsSides ? width : height);
                ASSERT_EQ(result.BitsPerPixel(), bpp);
                ASSERT_TRUE(result.HasAlphaPlane());
                EXPECT_EQ(result.GetColorType(), bpp == 24 ? ColorType::RgbAlpha : ColorType::Paletted);
                EXPECT_EQ(result.DpiX(), 300);
                EXPECT_EQ(result.DpiY(), 200);
                EXPECT_EQ(result.CompressionQuality(), 91);
                EXPECT_EQ(result.TransparentIndex(), 1);
                EXPECT_EQ(result.Attributes().backgroundColor.rgbRed, 44);
                // The palette must come through entry for entry, over as many entries as the
                // source reports.
                for (std::uint32_t i = 0; i < source.PaletteCount(); ++i) {
                    const auto index = static_cast<std::uint8_t>(i);
                    ASSERT_TRUE(SameColor(result.GetPaletteQuad(index), source.GetPaletteQuad(index)));
                }
                for (int y = 0; y < result.Height(); ++y) {
                    for (int x = 0; x < result.Width(); ++x) {
                        // The inverse map turns each result position into the source position it
                        // must equal, for colour and alpha alike.
                        const SourcePixel from = transform.source(x, y, width, height);
                        ASSERT_TRUE(SameColor(result.ColorAt(x, y), source.ColorAt(from.x, from.y)))
                            << "result pixel " << x << ", " << y;
                        ASSERT_EQ(result.AlphaAt(x, y), source.AlphaAt(from.x, from.y)) << "alpha " << x << ", " << y;
                    }
                }
                // Row padding is written as zeros, never left as stray bytes.
                const int usedBits = bpp * result.Width();
                // Bits are numbered from the most significant bit of each byte, so bit / 8 picks
                // the byte and 7 - bit % 8 the position in it. Worked example at 1 bpp after a
                // quarter turn of 7x3: the result is 3 wide, so bits 0 to 2 hold pixels and every
                // bit from 3 to RowStride * 8 - 1 must be zero.
                for (int y = 0; y < result.Height(); ++y) {
                    for (int bit = usedBits; bit < result.RowStride() * 8; ++bit) {
                        ASSERT_EQ((result.Row(y)[bit / 8] >> (7 - bit % 8)) & 1, 0) << "padding of row " << y;
                    }
                }
            }
        }
    }
}

// On screen, rows counted from the top: a clockwise turn takes the top-left corner to the
// top-right, a counter-clockwise one the top-right corner to the top-left.
TEST(RasterImageTransform, QuarterTurnsMoveScreenCorners) {
    for (int bpp : kDepths) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        // In a 3x2 picture with rows counted from the bottom, y = 1 is the top row, hence topLeft
        // is (0, 1) and topRight is (2, 1).
        RasterImage source(3, 2, bpp, ImageFormat::Bmp);
        FillPattern(source);
        const RGBQUAD topLeft = source.ColorAt(0, 1);
        const RGBQUAD topRight = source.ColorAt(2, 1);

        RasterImage right(source, true, false, false);
        ASSERT_TRUE(right.RotateRight90());
        ASSERT_EQ(right.Width(), 2);
        ASSERT_EQ(right.Height(), 3);
        // The turned picture is 2x3, so its top-right corner on screen is x = 1 on the top row y =
        // 2.
        EXPECT_TRUE(SameColor(right.ColorAt(1, 2), topLeft));

        RasterImage left(source, true, false, false);
        ASSERT_TRUE(left.RotateLeft90());
        // After a left turn the top-left corner is x = 0 on the top row y = 2, where the source's
        // top-right must land.
        EXPECT_TRUE(SameColor(left.ColorAt(0, 2), topRight));
    }
}

TEST(RasterImageTransform, FourLeftTurnsGiveTheOriginalBack) {
    for (int bpp : kDepths) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        RasterImage source;
        MakeSource(source, 11, 6, bpp);
        RasterImage turned(source, true, false, true);
        // Four left turns bring the 11x6 image back to 11x6 and must reproduce the source.
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(turned.RotateLeft90());
        EXPECT_TRUE(SamePicture(source, turned));

        // Each group cancels: a right turn undoes a left turn, two horizontal flips undo each
        // other, and a half turn followed by a vertical and a horizontal flip is the identity, so
        // the chain must end on the original again.
        ASSERT_TRUE(turned.RotateRight90());
        ASSERT_TRUE(turned.RotateLeft90());
        ASSERT_TRUE(turned.FlipHorizontal());
        ASSERT_TRUE(turned.FlipHorizontal());
        ASSERT_TRUE(turned.RotateHalfTurn());
        ASSERT_TRUE(turned.FlipVertical());
        ASSERT_TRUE(turned.FlipHorizontal());
        EXPECT_TRUE(SamePicture(source, turned));
    }
}

TEST(RasterImageTransform, TurningIntoADestinationLeavesTheSourceUntouched) {
    for (int bpp : kDepths) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        RasterImage source;
        MakeSource(source, 5, 3, bpp);
        // The raw DIB bytes are copied before the call and compared byte for byte afterwards.
        const std::vector<std::uint8_t> before(source.Dib(), source.Dib() + source.DibBytes());
        RasterImage copy(source, true, false, true);

        // The destination starts empty and as Jpeg; after the turn it must take size, format and
        // attributes from the source.
        RasterImage dest(ImageFormat::Jpeg);
        ASSERT_TRUE(source.RotateRight90(&dest));
        EXPECT_EQ(std::vector<std::uint8_t>(source.Dib(), source.Dib() + source.DibBytes()), before);
        EXPECT_TRUE(SamePicture(copy, source));
        EXPECT_EQ(dest.Width(), 3);
        EXPECT_EQ(dest.Height(), 5);
        EXPECT_EQ(dest.Format(), ImageFormat::Png);
        EXPECT_EQ(dest.DpiX(), 300);
        EXPECT_EQ(dest.CompressionQuality(), 91);
        // Worked example: result (2, 4) of the 5x3 source maps back through (w - 1 - y, x) = (5 -
        // 1 - 4, 2) = (0, 2).
        EXPECT_TRUE(SameColor(dest.ColorAt(2, 4), source.ColorAt(0, 2)));
        EXPECT_EQ(dest.AlphaAt(2, 4), source.AlphaAt(0, 2));

        // The other overloads that write into a destination, angle rotation and cropping included,
        // must also leave the source equal to the copy taken before them.
        RasterImage half(ImageFormat::Bmp), left(ImageFormat::Bmp), angled(ImageFormat::Bmp), cropped(ImageFormat::Bmp);
        ASSERT_TRUE(source.RotateHalfTurn(&half));
        ASSERT_TRUE(source.RotateLeft90(&left));
        ASSERT_TRUE(source.RotateByAngle(30.0f, &angled));
        ASSERT_TRUE(source.CropRect(1, 0, 3, 2, &cropped));
        EXPECT_TRUE(SamePicture(copy, source));
        // CropRect(1, 0, 3, 2) spans x from 1 to 3, so the result is 2 wide.
        EXPECT_EQ(cropped.Width(), 2);
    }
}

TEST(RasterImageTransform, FlipsKeepTheAlphaColourTypeForPngSaves) {
    RasterImage image(4, 3, 24, ImageFormat::Png);
    FillPattern(image);
    AddPatternAlpha(image);
    // The colour type follows whether an alpha plane exists: both flips keep RgbAlpha while it is
    // there, and after DeleteAlphaPlane a flip reports plain Rgb.
    ASSERT_TRUE(image.FlipVertical());
    EXPECT_EQ(image.GetColorType(), ColorType::RgbAlpha);
    ASSERT_TRUE(image.FlipHorizontal());
    EXPECT_EQ(image.GetColorType(), ColorType::RgbAlpha);
    image.DeleteAlphaPlane();
    ASSERT_TRUE(image.FlipHorizontal());
    EXPECT_EQ(image.GetColorType(), ColorType::Rgb);
}

TEST(RasterImageTransform, EmptyImagesAndAliasesAreRefused) {
    RasterImage empty(ImageFormat::Bmp);
    // An image with no pixels makes every transform return false, crop included.
    EXPECT_FALSE(empty.FlipVertical());
    EXPECT_FALSE(empty.FlipHorizontal());
    EXPECT_FALSE(empty.RotateLeft90());
    EXPECT_FALSE(empty.RotateRight90());
    EXPECT_FALSE(empty.RotateHalfTurn());
    EXPECT_FALSE(empty.RotateByAngle(10.0f));
    EXPECT_FALSE(empty.CropRect(0, 0, 1, 1));

    RasterImage source(4, 4, 8, ImageFormat::Bmp);
    FillPattern(source);
    RasterImage original(source, true, false, false);
    {
        RasterImage alias(ImageFormat::Bmp);
        // alias is tied to source through AliasOf; transforming into it, transforming it, or
        // cropping into it must all be refused, and alias goes out of scope before source is
        // compared.
        alias.AliasOf(&source);
        EXPECT_FALSE(source.RotateLeft90(&alias));
        EXPECT_FALSE(alias.RotateRight90());
        EXPECT_FALSE(alias.FlipVertical());
        EXPECT_FALSE(source.CropRect(0, 0, 2, 2, &alias));
    }
    // None of the refused calls may have altered source.
    EXPECT_TRUE(SamePicture(original, source));
    // Non-finite angles are refused and also leave the image as it was.
    EXPECT_FALSE(source.RotateByAngle(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(source.RotateByAngle(std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(SamePicture(original, source));
}

// ---- RotateByAngle ------------------------------------------------------------------------

TEST(RasterImageRotateByAngle, ResultSizes) {
    // Sizes after RotateByAngle on a 24-bit image: multiples of 90 degrees give exact sizes with
    // the sides swapped only at 90 and 270, while at 45 degrees a 10x10 source grows and does not
    // even come out square (13x14), so the exact figures are pinned.
    struct Case {
        int width, height;
        float degrees;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {10, 10, 0.0f, 10, 10},  {10, 10, 90.0f, 10, 10}, {3, 2, 90.0f, 2, 3},     {5, 3, 180.0f, 5, 3},
        {5, 3, 270.0f, 3, 5},    {5, 3, 360.0f, 5, 3},    {10, 10, 45.0f, 13, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " by " + std::to_string(c.degrees));
        RasterImage image(c.width, c.height, 24, ImageFormat::Bmp);
        ASSERT_TRUE(image.RotateByAngle(c.degrees));
        EXPECT_EQ(image.Width(), c.expectedWidth);
        EXPECT_EQ(image.Height(), c.expectedHeight);
    }
}

TEST(RasterImageRotateByAngle, UncoveredPixelsTakeTheFallbacks) {
    RasterImage rgb(10, 10, 24, ImageFormat::Png);
    FillPattern(rgb);
    rgb.Attributes().backgroundColor.rgbBlue = 222;
    ASSERT_TRUE(rgb.CreateAlphaPlane());
    rgb.FillAlpha(255);
    ASSERT_TRUE(rgb.RotateByAngle(45.0f));
    // The corners of the larger result lie outside the turned picture; its centre does not.
    EXPECT_EQ(rgb.ColorAt(0, 0).rgbBlue, 222);
    // The fill is expected to have blue 222 and red 0, since only the blue of the background
    // colour was set above; its alpha is 0 while the covered centre keeps 255.
    EXPECT_EQ(rgb.ColorAt(0, 0).rgbRed, 0);
    EXPECT_EQ(rgb.AlphaAt(0, 0), 0);
    EXPECT_EQ(rgb.AlphaAt(rgb.Width() - 1, rgb.Height() - 1), 0);
    EXPECT_EQ(rgb.AlphaAt(rgb.Width() / 2, rgb.Height() / 2), 255);

    RasterImage paletted(10, 10, 4, ImageFormat::Gif);
    FillPattern(paletted);
    // With a transparent index set, uncovered pixels of a paletted image take that index and the
    // index stays set; with -1 they take index 0 instead.
    paletted.SetTransparentIndex(9);
    ASSERT_TRUE(paletted.RotateByAngle(30.0f));
    EXPECT_EQ(paletted.IndexAt(0, 0), 9);
    EXPECT_EQ(paletted.TransparentIndex(), 9);
    // The second rotation starts from the already rotated image; only the fill of its new corner
    // is checked.
    paletted.SetTransparentIndex(-1);
    ASSERT_TRUE(paletted.RotateByAngle(30.0f));
    EXPECT_EQ(paletted.IndexAt(0, 0), 0);
}

// ---- CropRect -----------------------------------------------------------------------------

TEST(RasterImageCrop, TakesTheRectangleCountedFromTheTop) {
    for (int bpp : kDepths) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        RasterImage source;
        MakeSource(source, 7, 5, bpp);
        RasterImage cropped(source, true, false, true);
        // Arguments are left, top, right, bottom counted from the top, with right and bottom
        // outside the crop: 4 - 1 = 3 wide and 3 - 1 = 2 high.
        ASSERT_TRUE(cropped.CropRect(1, 1, 4, 3));
        ASSERT_EQ(cropped.Width(), 3);
        ASSERT_EQ(cropped.Height(), 2);
        // Screen rows 1 and 2 from the top are memory rows 3 and 2.
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // In the 5-row source, screen row 2 is memory row 5 - 1 - 2 = 2 and becomes the
                // cropped bottom row y = 0, so cropped row y reads source row 2 + y.
                ASSERT_TRUE(SameColor(cropped.ColorAt(x, y), source.ColorAt(1 + x, 2 + y))) << x << ", " << y;
                ASSERT_EQ(cropped.AlphaAt(x, y), source.AlphaAt(1 + x, 2 + y));
            }
        }
        // A crop keeps what the photo was: resolution, quality, transparency.
        EXPECT_EQ(cropped.DpiX(), 300);
        EXPECT_EQ(cropped.CompressionQuality(), 91);
        EXPECT_EQ(cropped.TransparentIndex(), 1);
        EXPECT_EQ(cropped.GetColorType(), bpp == 24 ? ColorType::RgbAlpha : ColorType::Paletted);
    }
}

TEST(RasterImageCrop, RectangleRules) {
    RasterImage source;
    MakeSource(source, 60, 50, 24);

    RasterImage image(source, true, false, true);
    // Each rejected rectangle must leave the image untouched, which SamePicture checks after all
    // three.
    EXPECT_FALSE(image.CropRect(10, 10, 10, 50));  // no width
    EXPECT_FALSE(image.CropRect(10, 20, 30, 20));  // no height
    EXPECT_FALSE(image.CropRect(70, 0, 80, 10));   // entirely to the right: clamped to nothing
    EXPECT_TRUE(SamePicture(source, image));

    RasterImage reversed(source, true, false, true);
    RasterImage ordered(source, true, false, true);
    // Corners given in either order are sorted first, so the reversed rectangle crops the same
    // 40x40 region as the ordered one.
    ASSERT_TRUE(reversed.CropRect(50, 40, 10, 0));
    ASSERT_TRUE(ordered.CropRect(10, 0, 50, 40));
    EXPECT_EQ(ordered.Width(), 40);
    EXPECT_EQ(ordered.Height(), 40);
    EXPECT_TRUE(SamePicture(ordered, reversed));

    RasterImage whole(source, true, false, true);
    // A rectangle reaching past every edge is clamped to the 60x50 image, which leaves the picture
    // unchanged.
    ASSERT_TRUE(whole.CropRect(-20, -20, 80, 70));
    EXPECT_TRUE(SamePicture(source, whole));
}

}  // namespace
}  // namespace kelvara::test
