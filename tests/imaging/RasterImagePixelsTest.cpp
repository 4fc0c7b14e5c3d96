// Pixel access, nearest palette entry and the whole-image colour conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"
#include "tests/imaging/ImagePatterns.h"

namespace kelvara::test {
namespace {

// This is a byte copy of the whole DIB block, so a test can prove that a series of calls changed
// none of it.
std::vector<std::uint8_t> DibCopy(const RasterImage& image) {
    return std::vector<std::uint8_t>(image.Dib(), image.Dib() + image.DibBytes());
}

// Depth and size for one run of the parameterised pixel tests.
struct DepthCase {
    int bpp;
    int width;
    int height;
};

class PixelAccessByDepth : public ::testing::TestWithParam<DepthCase> {};

// FillPattern gives paletted images PatternIndex values and 24-bit images PatternColor values;
// this test reads each one back.
TEST_P(PixelAccessByDepth, EveryPixelReadsBackWhatWasWritten) {
    const DepthCase c = GetParam();
    RasterImage image(c.width, c.height, c.bpp, ImageFormat::Bmp);
    FillPattern(image);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
            // Only paletted depths have palette entries, so PaletteCount decides which kind of
            // check applies.
            if (image.PaletteCount() != 0) {
                ASSERT_EQ(image.IndexAt(x, y), PatternIndex(x, y, image.PaletteCount()));
                ASSERT_TRUE(SameColor(image.ColorAt(x, y), image.GetPaletteQuad(image.IndexAt(x, y))));
            } else {
                ASSERT_TRUE(SameColor(image.ColorAt(x, y), PatternColor(x, y)));
            }
        }
    }
    // Writing stays inside the pixel bits of each row: the padding is still zero.
    const int usedBits = c.bpp * c.width;
    // Bits are counted from the most significant bit of each byte. For 1-bit at width 13, bits 13
    // up to RowStride() * 8 - 1 of every row must still be zero.
    for (int y = 0; y < c.height; ++y) {
        const std::uint8_t* row = image.Row(y);
        for (int bit = usedBits; bit < image.RowStride() * 8; ++bit) {
            ASSERT_EQ((row[bit / 8] >> (7 - bit % 8)) & 1, 0) << "padding bit " << bit << " of row " << y;
        }
    }
}

// Writes to points outside the image must be dropped, and reads must fall back to index 0 or to
// the background or transparent colour.
TEST_P(PixelAccessByDepth, OutsideTheImageNothingIsWrittenAndTheFallbacksAreRead) {
    const DepthCase c = GetParam();
    RasterImage image(c.width, c.height, c.bpp, ImageFormat::Bmp);
    FillPattern(image);
    image.Attributes().backgroundColor = Rgb(30, 20, 10, 9);
    const std::vector<std::uint8_t> before = DibCopy(image);
    // The points lie just past each of the four edges, plus one far beyond the bottom-right
    // corner.
    const int outside[][2] = {{-1, 0}, {0, -1}, {c.width, 0}, {0, c.height}, {c.width + 100, c.height + 100}};
    for (const auto& point : outside) {
        SCOPED_TRACE("point " + std::to_string(point[0]) + ", " + std::to_string(point[1]));
        image.SetIndexAt(point[0], point[1], 1);
        image.SetColorAt(point[0], point[1], Rgb(255, 255, 255));
        EXPECT_FALSE(image.Contains(point[0], point[1]));

        // With no transparent index, an outside read gives index 0 and the background colour
        // without its reserved byte 9.
        image.SetTransparentIndex(-1);
        EXPECT_EQ(image.IndexAt(point[0], point[1]), 0);
        const RGBQUAD color = image.ColorAt(point[0], point[1]);
        EXPECT_TRUE(SameColor(color, Rgb(30, 20, 10))) << Describe(color);

        // With transparent index 1, paletted images report index 1 outside the image. 24-bit
        // images, which have no palette, still report 0.
        image.SetTransparentIndex(1);
        EXPECT_EQ(image.IndexAt(point[0], point[1]), image.PaletteCount() != 0 ? 1 : 0);
        const RGBQUAD keyed = image.ColorAt(point[0], point[1]);
        // Paletted images show the transparent entry, 24-bit ones the background colour.
        const RGBQUAD expected = image.PaletteCount() != 0 ? image.GetPaletteQuad(1) : Rgb(30, 20, 10);
        EXPECT_TRUE(SameColor(keyed, expected)) << Describe(keyed);
    }
    // None of the dropped writes reached the header, the palette or the pixels.
    EXPECT_EQ(DibCopy(image), before);
}

// The widths leave partly used bytes and padded rows. 1-bit at width 33 spills one bit past 32,
// 4-bit at width 1 uses one nibble, and 24-bit at width 1 uses 3 bytes of a padded row.
INSTANTIATE_TEST_SUITE_P(Depths, PixelAccessByDepth,
                         ::testing::Values(DepthCase{1, 13, 3}, DepthCase{1, 33, 2}, DepthCase{4, 7, 3},
                                           DepthCase{4, 1, 1}, DepthCase{8, 5, 4}, DepthCase{24, 5, 3},
                                           DepthCase{24, 1, 2}),
                         [](const auto& info) {
                             // The names combine depth and width; each pair is unique across the
                             // cases.
                             return "Bpp" + std::to_string(info.param.bpp) + "Width" + std::to_string(info.param.width);
                         });

// The first pixel of a 4-bit row sits in the high nibble: A, 5 and C pack into 0xA5 and 0xC0.
TEST(RasterImagePixels, SubBytePixelsUseTheDibBitOrder) {
    RasterImage nibbles(3, 1, 4, ImageFormat::Bmp);
    std::memset(nibbles.PixelBits(), 0, nibbles.Header().biSizeImage);
    nibbles.SetIndexAt(0, 0, 0x1A);  // only the low four bits count
    nibbles.SetIndexAt(1, 0, 0x05);
    nibbles.SetIndexAt(2, 0, 0x0C);
    EXPECT_EQ(nibbles.Row(0)[0], 0xA5);
    EXPECT_EQ(nibbles.Row(0)[1], 0xC0);

    RasterImage bits(10, 1, 1, ImageFormat::Bmp);
    std::memset(bits.PixelBits(), 0, bits.Header().biSizeImage);
    // Pixel 0 is bit 0x80 of byte 0, and pixel 9 is the second bit of byte 1, 0x40. Writing 2 then
    // clears pixel 0, because its low bit is 0.
    bits.SetIndexAt(0, 0, 3);  // only the low bit counts
    bits.SetIndexAt(9, 0, 1);
    EXPECT_EQ(bits.Row(0)[0], 0x80);
    EXPECT_EQ(bits.Row(0)[1], 0x40);
    bits.SetIndexAt(0, 0, 2);
    EXPECT_EQ(bits.Row(0)[0], 0x00);
}

// A 24-bit pixel stores no reserved byte, so ColorAt fills it from the background colour's
// reserved byte, 77.
TEST(RasterImagePixels, TwentyFourBitColorsCarryTheBackgroundReservedByte) {
    RasterImage image(2, 2, 24, ImageFormat::Bmp);
    image.Attributes().backgroundColor = Rgb(0, 0, 0, 77);
    image.SetColorRefAt(1, 1, MakeColorRef(200, 100, 50));
    const RGBQUAD color = image.ColorAt(1, 1);
    EXPECT_TRUE(SameColor(color, Rgb(200, 100, 50)));
    EXPECT_EQ(color.rgbReserved, 77);
    // Pixel 1 starts at byte 3 of its row: blue 50 there, green at 4, red 200 at 5.
    EXPECT_EQ(image.Row(1)[3], 50);  // blue first
    EXPECT_EQ(image.Row(1)[5], 200);
}

// An image without pixels answers every read with the fallback, ignores writes, finds entry 0 as
// nearest and refuses ToGray.
TEST(RasterImagePixels, ImagesWithoutPixelsAnswerTheFallbacks) {
    RasterImage empty(ImageFormat::Png);
    empty.Attributes().backgroundColor = Rgb(1, 2, 3);
    EXPECT_EQ(empty.IndexAt(0, 0), 0);
    EXPECT_TRUE(SameColor(empty.ColorAt(0, 0), Rgb(1, 2, 3)));
    empty.SetColorAt(0, 0, Rgb(9, 9, 9));
    empty.SetIndexAt(0, 0, 1);
    EXPECT_EQ(empty.NearestPaletteIndex(Rgb(1, 2, 3)), 0);
    EXPECT_FALSE(empty.ToGray());
}

// Entry 3 repeats entry 1, and entries 5–15 are all the same blue, to test how ties are broken.
TEST(RasterImagePixels, NearestPaletteIndex) {
    RasterImage image(1, 1, 4, ImageFormat::Bmp);
    image.SetPaletteQuad(0, Rgb(0, 0, 0));
    image.SetPaletteQuad(1, Rgb(100, 100, 100));
    image.SetPaletteQuad(2, Rgb(120, 100, 100));
    image.SetPaletteQuad(3, Rgb(100, 100, 100));  // the colour of entry 1 again
    image.SetPaletteQuad(4, Rgb(250, 250, 250));
    for (int i = 5; i < 16; ++i) image.SetPaletteQuad(static_cast<std::uint8_t>(i), Rgb(0, 0, 250));
    // Ties are resolved on distance. (110, 100, 100) is 10 away from both entry 1 and entry 2, and
    // the result is 1. (0, 0, 255) is 5 away from each of entries 5–15, and the result is 5.
    struct Case {
        const char* name;
        RGBQUAD color;
        int expected;
    } cases[] = {
        {"exact match takes the first of duplicates", Rgb(100, 100, 100), 1},
        {"nearest", Rgb(118, 100, 100), 2},
        {"tie between 1 and 2 gives the lower index", Rgb(110, 100, 100), 1},
        {"black", Rgb(3, 0, 1), 0},
        {"white", Rgb(255, 255, 255), 4},
        {"blue ties with 5..15", Rgb(0, 0, 255), 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image.NearestPaletteIndex(c.color), c.expected) << c.name;
    }
    // Writing a colour into a paletted image stores its nearest entry, which here is the first of
    // the duplicates.
    image.SetColorAt(0, 0, Rgb(100, 100, 100));
    EXPECT_EQ(image.IndexAt(0, 0), 1);
}

// With no transparent index, TransparentColor falls back to the background colour; once index 7 is
// set, it reads entry 7.
TEST(RasterImagePixels, TransparentColor) {
    RasterImage paletted(2, 2, 8, ImageFormat::Gif);
    paletted.SetPaletteQuad(7, Rgb(7, 8, 9));
    paletted.Attributes().backgroundColor = Rgb(50, 60, 70);
    EXPECT_TRUE(SameColor(paletted.TransparentColor(), Rgb(50, 60, 70)));
    paletted.SetTransparentIndex(7);
    EXPECT_TRUE(SameColor(paletted.TransparentColor(), Rgb(7, 8, 9)));
    paletted.SetTransparentIndex(1000);  // a damaged value reads the background, not memory
    EXPECT_TRUE(SameColor(paletted.TransparentColor(), Rgb(50, 60, 70)));

    // On a 24-bit image a transparent index does not pick a palette colour; the background colour
    // is returned.
    RasterImage rgb(2, 2, 24, ImageFormat::Png);
    rgb.Attributes().backgroundColor = Rgb(50, 60, 70);
    rgb.SetTransparentIndex(3);
    EXPECT_TRUE(SameColor(rgb.TransparentColor(), Rgb(50, 60, 70)));
}

// ---- ToGray ------------------------------------------------------------------------------

TEST(RasterImageToGray, TwentyFourBitPixelsGetWeightedLevels) {
    // The levels use weights 30, 59, 11 for red, green, blue, divided by 100 and truncated. Red
    // 255 gives 76, green 255 gives 150, blue 255 gives 28, and (10, 20, 30) gives 1810 / 100 =
    // 18.
    RasterImage image(3, 2, 24, ImageFormat::Jpeg);
    image.SetColorAt(0, 0, Rgb(255, 0, 0));
    image.SetColorAt(1, 0, Rgb(255, 255, 255));
    image.SetColorAt(2, 0, Rgb(0, 255, 0));
    image.SetColorAt(0, 1, Rgb(0, 0, 255));
    image.SetColorAt(1, 1, Rgb(0, 0, 0));
    image.SetColorAt(2, 1, Rgb(10, 20, 30));
    ASSERT_TRUE(image.ToGray());
    EXPECT_EQ(image.BitsPerPixel(), 8);
    EXPECT_TRUE(image.HasGrayPalette());
    EXPECT_EQ(image.GetColorType(), ColorType::Paletted);
    const int expected[2][3] = {{76, 255, 150}, {28, 0, (30 * 11 + 20 * 59 + 10 * 30) / 100}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(image.IndexAt(x, y), expected[y][x]) << x << ", " << y;
    }
}

// At every source depth, ToGray rebuilds the image at 8 bits and must carry over the resolution,
// quality, format, background and transparency.
TEST(RasterImageToGray, KeepsTheAttributesOfThePhoto) {
    for (int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        RasterImage image(5, 3, bpp, ImageFormat::Jpeg);
        FillPattern(image);
        image.SetDpiX(300);
        image.SetDpiY(150);
        image.SetCompressionQuality(93);
        image.Attributes().backgroundColor = Rgb(255, 0, 0);
        ASSERT_TRUE(image.ToGray());
        EXPECT_EQ(image.BitsPerPixel(), 8);
        EXPECT_EQ(image.DpiX(), 300);
        EXPECT_EQ(image.DpiY(), 150);
        // 300 dpi is 300 / 0.0254 ≈ 11811.02 pixels per metre, stored as 11811.
        EXPECT_EQ(image.Header().biXPelsPerMeter, 11811);
        EXPECT_EQ(image.CompressionQuality(), 93);
        EXPECT_EQ(image.Format(), ImageFormat::Jpeg);
        EXPECT_TRUE(SameColor(image.Attributes().backgroundColor, Rgb(255, 0, 0)));
        EXPECT_EQ(image.TransparentIndex(), -1);
    }
}

// Each pixel's new index is the grey level of the colour it showed before, computed with the same
// weights as in the 24-bit case.
TEST(RasterImageToGray, PalettedPixelsTakeTheLevelOfTheirEntry) {
    for (int bpp : {1, 4, 8}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        RasterImage image(7, 3, bpp, ImageFormat::Gif);
        FillPattern(image);
        RasterImage original(image, true, false, false);
        image.SetTransparentIndex(1);
        const RGBQUAD transparent = image.GetPaletteQuad(1);
        ASSERT_TRUE(image.ToGray());
        ASSERT_EQ(image.BitsPerPixel(), 8);
        EXPECT_TRUE(image.HasGrayPalette());
        // The transparent index follows its colour to that colour's grey level.
        EXPECT_EQ(image.TransparentIndex(), (transparent.rgbBlue * 11 + transparent.rgbGreen * 59 + transparent.rgbRed * 30) / 100);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 7; ++x) {
                const RGBQUAD c = original.ColorAt(x, y);
                ASSERT_EQ(image.IndexAt(x, y), (c.rgbBlue * 11 + c.rgbGreen * 59 + c.rgbRed * 30) / 100) << x << ", " << y;
            }
        }
    }
}

// On a 24-bit image the key colour is the background (0, 0, 255). Its level is 255 × 11 / 100 =
// 28, and it becomes the new transparent index.
TEST(RasterImageToGray, TwentyFourBitTransparencyKeyBecomesItsGreyLevel) {
    RasterImage image(2, 2, 24, ImageFormat::Png);
    image.Attributes().backgroundColor = Rgb(0, 0, 255);
    image.SetTransparentIndex(0);
    ASSERT_TRUE(image.ToGray());
    EXPECT_EQ(image.TransparentIndex(), 28);
    EXPECT_TRUE(SameColor(image.TransparentColor(), Rgb(28, 28, 28)));
}

// At depths 4 and 24, the alpha plane and the alphaMax value must survive the conversion.
TEST(RasterImageToGray, KeepsTheAlphaPlane) {
    for (int bpp : {4, 24}) {
        RasterImage image(4, 3, bpp, ImageFormat::Png);
        FillPattern(image);
        AddPatternAlpha(image);
        image.Attributes().alphaMax = 200;
        ASSERT_TRUE(image.ToGray());
        ASSERT_TRUE(image.HasAlphaPlane()) << "bpp " << bpp;
        // 3 × 13 + 2 × 41 + 1 = 122 is the value expected at (3, 2).
        EXPECT_EQ(image.AlphaAt(3, 2), 3 * 13 + 2 * 41 + 1);
        EXPECT_EQ(image.Attributes().alphaMax, 200);
    }
}

// ---- Other conversions ----------------------------------------------------------------------

TEST(RasterImageConversions, WarmToneTintsAGreyPalette) {
    // On a grey ramp, WarmTone keeps red and lowers green and blue. Entry 200 becomes 200, 170,
    // 150, and entry 255 becomes 255, 216, 191.
    RasterImage image(1, 1, 8, ImageFormat::Bmp);
    image.SetGrayRamp();
    EXPECT_TRUE(image.WarmTone());
    EXPECT_TRUE(SameColor(image.GetPaletteQuad(200), Rgb(200, 170, 150)));
    EXPECT_TRUE(SameColor(image.GetPaletteQuad(255), Rgb(255, 216, 191)));

    // A 24-bit image reports success but its pixel is unchanged.
    RasterImage rgb(1, 1, 24, ImageFormat::Bmp);
    rgb.SetColorAt(0, 0, Rgb(1, 2, 3));
    EXPECT_TRUE(rgb.WarmTone());
    EXPECT_TRUE(SameColor(rgb.ColorAt(0, 0), Rgb(1, 2, 3)));
}

// Only the selected pixel (0, 0) is inverted, while the background colour is inverted in any case:
// (255, 255, 0) becomes (0, 0, 255).
TEST(RasterImageConversions, InvertByKindOfImage) {
    RasterImage rgb(2, 1, 24, ImageFormat::Bmp);
    rgb.SetColorAt(0, 0, Rgb(0, 100, 255));
    rgb.SetColorAt(1, 0, Rgb(10, 10, 10));
    rgb.Attributes().backgroundColor = Rgb(255, 255, 0);
    ASSERT_TRUE(rgb.CreateSelectionPlane());
    rgb.SelectRect(0, 0, 1, 1);
    rgb.Invert();
    EXPECT_TRUE(SameColor(rgb.ColorAt(0, 0), Rgb(255, 155, 0)));
    EXPECT_TRUE(SameColor(rgb.ColorAt(1, 0), Rgb(10, 10, 10)));  // not selected
    EXPECT_TRUE(SameColor(rgb.Attributes().backgroundColor, Rgb(0, 0, 255)));

    // On a grey-level palette the indices are inverted as 255 − index, so 40 becomes 215 and 255
    // becomes 0.
    RasterImage gray(2, 1, 8, ImageFormat::Bmp);
    for (int i = 0; i < 256; ++i) gray.SetPaletteQuad(static_cast<std::uint8_t>(i), Rgb(i, i, i));
    gray.SetIndexAt(0, 0, 40);
    gray.SetIndexAt(1, 0, 255);
    gray.Invert();
    EXPECT_EQ(gray.IndexAt(0, 0), 215);
    EXPECT_EQ(gray.IndexAt(1, 0), 0);

    // On a colour palette, each entry's colour bytes are inverted and its reserved byte 9 is kept.
    RasterImage paletted(1, 1, 1, ImageFormat::Bmp);
    paletted.SetPaletteQuad(1, Rgb(200, 0, 55, 9));
    paletted.Invert();
    EXPECT_TRUE(SameColor(paletted.GetPaletteQuad(1), Rgb(55, 255, 200)));
    EXPECT_EQ(paletted.GetPaletteQuad(1).rgbReserved, 9);
}

// Every upward pair of depths is tried. Each pixel's colour and alpha must match the copy taken
// before the conversion. With the alpha plane, the 24-bit result reports RgbAlpha.
TEST(RasterImageConversions, IncreaseDepthKeepsColoursAndAttributes) {
    for (int from : {1, 4, 8}) {
        for (int to : {4, 8, 24}) {
            if (to <= from) continue;
            SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(to));
            RasterImage image(5, 3, from, ImageFormat::Gif);
            FillPattern(image);
            AddPatternAlpha(image);
            image.SetDpiX(120);
            RasterImage original(image, true, false, true);
            ASSERT_TRUE(image.IncreaseDepth(to));
            EXPECT_EQ(image.BitsPerPixel(), to);
            EXPECT_EQ(image.DpiX(), 120);
            EXPECT_EQ(image.GetColorType(), to == 24 ? ColorType::RgbAlpha : ColorType::Paletted);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 5; ++x) {
                    ASSERT_TRUE(SameColor(image.ColorAt(x, y), original.ColorAt(x, y))) << x << ", " << y;
                    ASSERT_EQ(image.AlphaAt(x, y), original.AlphaAt(x, y));
                }
            }
        }
    }
    // Asking for the same depth succeeds without change; a lower depth or 16 bits is refused.
    RasterImage deep(2, 2, 8, ImageFormat::Bmp);
    EXPECT_FALSE(deep.IncreaseDepth(4));
    EXPECT_TRUE(deep.IncreaseDepth(8));
    EXPECT_FALSE(deep.IncreaseDepth(16));
}

// The four colours fill each column of both rows.
TEST(RasterImageConversions, ReduceDepthPicksNearestEntries) {
    RasterImage image(4, 2, 24, ImageFormat::Bmp);
    const RGBQUAD colours[4] = {Rgb(10, 10, 10), Rgb(250, 240, 250), Rgb(130, 0, 0), Rgb(0, 0, 120)};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) image.SetColorAt(x, y, colours[x]);
    }
    RasterImage mono(image, true, false, false);
    ASSERT_TRUE(mono.ReduceDepth(1, false, nullptr));
    EXPECT_EQ(mono.BitsPerPixel(), 1);
    // For 1-bit, only the near-white column lands on entry 1.
    const int expectedMono[4] = {0, 1, 0, 0};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mono.IndexAt(x, 1), expectedMono[x]) << x;

    // Against the fixed 16-colour palette: (10, 10, 10) goes to black, (250, 240, 250) to white at
    // 15, (130, 0, 0) to (128, 0, 0) at 1, and (0, 0, 120) to (0, 0, 128) at 4.
    ASSERT_TRUE(image.ReduceDepth(4, false, nullptr));
    // The fixed palette: dark red is entry 1, dark blue entry 4.
    const int expectedFixed[4] = {0, 15, 1, 4};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image.IndexAt(x, 0), expectedFixed[x]) << x;
    // Once the image is at 4 bits, 8 is no reduction and is refused, 4 again succeeds, and 2 is
    // refused.
    EXPECT_FALSE(image.ReduceDepth(8, false, nullptr));
    EXPECT_TRUE(image.ReduceDepth(4, false, nullptr));
    EXPECT_FALSE(image.ReduceDepth(2, false, nullptr));
}

// A flat mid grey cannot be shown with black and white alone; both ways of dithering mix the
// two in about equal parts, and black and white themselves stay pure.
TEST(RasterImageConversions, DitheringMixesBlackAndWhiteForMidGrey) {
    // DitherToMono takes 1 for the ordered way and 0 for error diffusion; ReduceDepth with true
    // dithers the same way.
    struct Case {
        const char* name;
        bool (*dither)(RasterImage&);
    } cases[] = {
        {"ordered", [](RasterImage& image) { return image.DitherToMono(1); }},
        {"diffusion", [](RasterImage& image) { return image.DitherToMono(0); }},
        {"reduce with diffusion", [](RasterImage& image) { return image.ReduceDepth(1, true, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint8_t level : {0, 128, 255}) {
            RasterImage image(16, 16, 24, ImageFormat::Bmp);
            image.SetDpiX(200);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) image.SetColorAt(x, y, Rgb(level, level, level));
            }
            ASSERT_TRUE(c.dither(image));
            ASSERT_EQ(image.BitsPerPixel(), 1);
            EXPECT_EQ(image.DpiX(), 200);
            // The white count is the sum of the 1-bit indices over the 256 pixels.
            int white = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) white += image.IndexAt(x, y);
            }
            // Mid grey must give between 101 and 155 white pixels, roughly half of 256.
            if (level == 128) {
                EXPECT_GT(white, 100);
                EXPECT_LT(white, 156);
            } else {
                // Pure black must give no white pixel at all, and pure white must give all 256.
                EXPECT_EQ(white, level == 0 ? 0 : 256);
            }
        }
    }
}

}  // namespace
}  // namespace kelvara::test
