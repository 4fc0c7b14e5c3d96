/*
 * Tests RasterImage's colour conversions and colour effects: HSL and YUV on the 0–255 byte scale,
 * hue/saturation, brightness/contrast, channel splitting, mean gray, thresholding and the rainbow
 * palette. Each test builds a small 24-bit or paletted image with the fill helpers, runs one
 * operation, and reads the result back through ColorAt, IndexAt or palette entries. Expected
 * colours often come from the static converters themselves, so the tests check that effects and
 * converters agree rather than fixing every byte. Selection tests show that effects touch only
 * pixels set in the selection plane, and an image without pixels makes the operations refuse.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "imaging/RasterImage.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/RgbTestImages.h"

namespace kelvara::test {
namespace {

// The HSL form: H in the red byte, S in green, L in blue.
RGBQUAD Hsl(std::uint8_t hue, std::uint8_t saturation, std::uint8_t lightness) {
    // Bgr takes blue, green, red, so this puts lightness in blue, saturation in green and hue in
    // red; Hsl(170, 0, 128) becomes Bgr(128, 0, 170).
    return Bgr(lightness, saturation, hue);
}

// Converts to HSL and reads the lightness byte, which lets colours be compared by lightness alone.
int Lightness(RGBQUAD colour) { return RasterImage::HslFromRgb(colour).rgbBlue; }

// Returns the largest absolute difference over the three colour channels, ignoring alpha; Bgr(10,
// 20, 30) against Bgr(12, 19, 30) gives 2.
int LargestDifference(RGBQUAD a, RGBQUAD b) {
    return std::max({std::abs(a.rgbBlue - b.rgbBlue), std::abs(a.rgbGreen - b.rgbGreen), std::abs(a.rgbRed - b.rgbRed)});
}

// A 256 x 1 gray ramp.
void FillGrayRamp(RasterImage& image) {
    // Pixel x gets gray level x, so a 256-wide image holds each level once.
    FillRgb(image, [](int x, int) { return Gray(static_cast<std::uint8_t>(x)); });
}

// Hue runs round a 256-step circle: red at 0, green at 85 and blue at 170. Grays take hue 170 and
// saturation 0, and lightness is the rounded middle of the largest and smallest channel. For pure
// red, (255 + 0) / 2 = 127.5 gives 128, and for dark red, 128 / 2 gives 64.
TEST(ColorEffectsTest, HslFromRgbOnTheByteScale) {
    struct Case {
        RGBQUAD rgb;
        RGBQUAD hsl;
    };
    const Case cases[] = {
        {Gray(0), Hsl(170, 0, 0)},
        {Gray(1), Hsl(170, 0, 1)},
        {Gray(127), Hsl(170, 0, 127)},
        {Gray(128), Hsl(170, 0, 128)},
        {Gray(255), Hsl(170, 0, 255)},
        {Bgr(0, 0, 255), Hsl(0, 255, 128)},      // red
        {Bgr(0, 255, 0), Hsl(85, 255, 128)},     // green
        {Bgr(255, 0, 0), Hsl(170, 255, 128)},    // blue
        {Bgr(255, 0, 255), Hsl(214, 255, 128)},  // magenta: hue -42 wraps round
        {Bgr(0, 0, 128), Hsl(0, 255, 64)},       // dark red, lightness <= 127
    };
    for (const Case& c : cases) {
        const RGBQUAD hsl = RasterImage::HslFromRgb(c.rgb);
        EXPECT_EQ(hsl.rgbRed, c.hsl.rgbRed) << Describe(c.rgb);
        EXPECT_EQ(hsl.rgbGreen, c.hsl.rgbGreen) << Describe(c.rgb);
        EXPECT_EQ(hsl.rgbBlue, c.hsl.rgbBlue) << Describe(c.rgb);
    }
}

// Primaries may come back one level off, and a zero saturation must give three equal channels at
// the lightness whatever the hue, here 37. The packed colour form must give the same colour as the
// quad form with the same three numbers.
TEST(ColorEffectsTest, RgbFromHslGivesPrimariesAndGrays) {
    EXPECT_LE(LargestDifference(RasterImage::RgbFromHsl(Hsl(0, 255, 128)), Bgr(0, 0, 255)), 1);
    EXPECT_LE(LargestDifference(RasterImage::RgbFromHsl(Hsl(85, 255, 128)), Bgr(0, 255, 0)), 1);
    EXPECT_LE(LargestDifference(RasterImage::RgbFromHsl(Hsl(170, 255, 128)), Bgr(255, 0, 0)), 1);
    for (int lightness = 0; lightness < 256; lightness += 5) {
        const RGBQUAD rgb = RasterImage::RgbFromHsl(Hsl(37, 0, static_cast<std::uint8_t>(lightness)));
        EXPECT_EQ(rgb.rgbRed, rgb.rgbGreen);
        EXPECT_EQ(rgb.rgbGreen, rgb.rgbBlue);
        EXPECT_LE(std::abs(rgb.rgbRed - lightness), 1);
    }
    const RGBQUAD viaColorRef = RasterImage::RgbFromHslColorRef(MakeColorRef(20, 60, 150));
    EXPECT_TRUE(SameColor(viaColorRef, RasterImage::RgbFromHsl(Hsl(20, 60, 150))));
}

// Hue and saturation are quantised coarsely, so a colour round trip is exact only for grays
// and primaries; the lightness survives any round trip.
TEST(ColorEffectsTest, HslRoundTripsWithinOneLevel) {
    // Every gray level must round-trip within one level.
    for (int level = 0; level < 256; ++level) {
        const RGBQUAD gray = Gray(static_cast<std::uint8_t>(level));
        EXPECT_LE(LargestDifference(RasterImage::RgbFromHsl(RasterImage::HslFromRgb(gray)), gray), 1) << level;
    }
    // Primaries are checked from level 8 to 248 in steps of 8, each within one level.
    for (int level = 8; level < 256; level += 8) {
        const auto v = static_cast<std::uint8_t>(level);
        for (RGBQUAD primary : {Bgr(0, 0, v), Bgr(0, v, 0), Bgr(v, 0, 0)}) {
            EXPECT_LE(LargestDifference(RasterImage::RgbFromHsl(RasterImage::HslFromRgb(primary)), primary), 1)
                << Describe(primary);
        }
    }
    // The 18 x 18 x 18 sample cube checks lightness only, because hue and saturation drift. ASSERT
    // stops at the first miss, so one failure does not flood the output.
    for (int red = 0; red < 256; red += 15) {
        for (int green = 0; green < 256; green += 15) {
            for (int blue = 0; blue < 256; blue += 15) {
                const RGBQUAD colour = Bgr(blue, green, red);
                const RGBQUAD back = RasterImage::RgbFromHsl(RasterImage::HslFromRgb(colour));
                ASSERT_LE(std::abs(Lightness(back) - Lightness(colour)), 1) << Describe(colour);
            }
        }
    }
}

// The hue is in degrees, and after one 360 step of wrapping it picks a band. Below 60 it returns
// 0.2 + 0.6 x 30 / 60 = 0.5. From 60 to 180 it returns 0.8, and from 180 to 240 it returns 0.2 +
// 0.6 x (240 - 210) / 60 = 0.5. From 240 on it returns 0.2. The inputs 390 and -330 both wrap to
// 30.
TEST(ColorEffectsTest, HueToChannelWrapsTheAngleOnce) {
    EXPECT_FLOAT_EQ(RasterImage::HueToChannel(0.2f, 0.8f, 30.0f), 0.5f);
    EXPECT_FLOAT_EQ(RasterImage::HueToChannel(0.2f, 0.8f, 390.0f), 0.5f);
    EXPECT_FLOAT_EQ(RasterImage::HueToChannel(0.2f, 0.8f, -330.0f), 0.5f);
    EXPECT_FLOAT_EQ(RasterImage::HueToChannel(0.2f, 0.8f, 100.0f), 0.8f);
    EXPECT_FLOAT_EQ(RasterImage::HueToChannel(0.2f, 0.8f, 210.0f), 0.5f);
    EXPECT_FLOAT_EQ(RasterImage::HueToChannel(0.2f, 0.8f, 300.0f), 0.2f);
}

// YUV is kept with Y in red, U in green and V in blue. Y uses the studio range, so black maps to
// 16 and white to 235, and both chroma bytes of a gray are 128.
TEST(ColorEffectsTest, YuvOfBlackAndWhiteAndRoundTrips) {
    const RGBQUAD black = RasterImage::YuvFromRgb(Gray(0));
    EXPECT_EQ(black.rgbRed, 16);  // Y
    EXPECT_EQ(black.rgbGreen, 128);
    EXPECT_EQ(black.rgbBlue, 128);
    EXPECT_EQ(RasterImage::YuvFromRgb(Gray(255)).rgbRed, 235);
    EXPECT_TRUE(SameColor(RasterImage::RgbFromYuv(Bgr(128, 128, 16)), Gray(0)));
    for (int red = 0; red < 256; red += 17) {
        for (int green = 0; green < 256; green += 17) {
            for (int blue = 0; blue < 256; blue += 17) {
                const RGBQUAD colour = Bgr(blue, green, red);
                const RGBQUAD back = RasterImage::RgbFromYuv(RasterImage::YuvFromRgb(colour));
                // Both directions truncate; together they lose at most 4 levels.
                ASSERT_LE(LargestDifference(back, colour), 4) << Describe(colour);
            }
        }
    }
}

// A hue of 20 and saturation of 60 on a gray ramp must keep each lightness within one level. Only
// between levels 30 and 220 is red > green > blue required, because the channels can collapse near
// black and white.
TEST(ColorEffectsTest, SepiaTintsGraysBrownAndKeepsTheirLightness) {
    RasterImage image(256, 1, 24, ImageFormat::Jpeg);
    FillGrayRamp(image);
    ASSERT_TRUE(image.ApplyHueSaturation(20, 60));
    for (int level = 0; level < 256; ++level) {
        const RGBQUAD colour = image.ColorAt(level, 0);
        EXPECT_LE(std::abs(Lightness(colour) - Lightness(Gray(static_cast<std::uint8_t>(level)))), 1) << level;
        if (level >= 30 && level <= 220) {
            EXPECT_GT(colour.rgbRed, colour.rgbGreen) << level;
            EXPECT_GT(colour.rgbGreen, colour.rgbBlue) << level;
        }
    }
}

// A paletted image is changed by rewriting its palette entries. Entry 7, gray 90 with alpha 33,
// must become hue 30 and saturation 50 at its old lightness and keep alpha 33, while every pixel
// index stays the same.
TEST(ColorEffectsTest, HueSaturationOnAPaletteChangesEntriesAndKeepsTheirAlpha) {
    RasterImage image(4, 2, 8, ImageFormat::Png);
    FillPattern(image);
    RasterImage before(image, true, true, true);
    image.SetPaletteRgba(7, 90, 90, 90, 33);
    ASSERT_TRUE(image.ApplyHueSaturation(30, 50));
    const RGBQUAD entry = image.GetPaletteQuad(7);
    EXPECT_TRUE(SameColor(entry, RasterImage::RgbFromHsl(Hsl(30, 50, Lightness(Gray(90))))));
    EXPECT_EQ(entry.rgbReserved, 33);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(image.IndexAt(x, y), before.IndexAt(x, y));
    }
}

// Contrast is a percentage applied around 128 before brightness is added, and the result is
// truncated and clamped. For case (20, 50), level 0 gives (0 - 128) x 0.5 + 128 + 20 = 84, and
// level 255 gives 63.5 + 148 = 211.5, which becomes 211. At contrast 110, level 20 gives -118.8 +
// 128 = 9.2, which becomes 9. The INT_MIN and INT_MAX cases must saturate rather than wrap.
TEST(ColorEffectsTest, BrightnessAndContrastCases) {
    struct Case {
        int brightness, contrast;
        std::uint8_t expected[6];  // for the levels below
    };
    const std::uint8_t levels[6] = {0, 10, 20, 128, 200, 255};
    const Case cases[] = {
        {0, 100, {0, 10, 20, 128, 200, 255}},
        {0, 0, {128, 128, 128, 128, 128, 128}},
        {300, 100, {255, 255, 255, 255, 255, 255}},
        {-300, 100, {0, 0, 0, 0, 0, 0}},
        {0, 110, {0, 0, 9, 128, 207, 255}},  // the "Color" effect: k must be 1.1, not 1
        {20, 50, {84, 89, 94, 148, 184, 211}},
        {INT_MIN, 100, {0, 0, 0, 0, 0, 0}},
        {0, INT_MAX, {0, 0, 0, 128, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.brightness) + ", " + std::to_string(c.contrast));
        RasterImage rgb(6, 1, 24, ImageFormat::Bmp);
        // Blue and red follow levels[i] while green follows levels[5 - i], so each pixel checks
        // the table in both directions at once.
        FillRgb(rgb, [&](int x, int) { return Bgr(levels[x], levels[5 - x], levels[x]); });
        RasterImage paletted(6, 1, 8, ImageFormat::Bmp);
        // The same colours are put into palette entries with alpha 77, which checks the palette
        // path and that alpha is left alone.
        for (int i = 0; i < 6; ++i) paletted.SetPaletteRgba(static_cast<std::uint8_t>(i), levels[i], levels[5 - i], levels[i], 77);
        ASSERT_TRUE(rgb.AdjustBrightnessContrast(c.brightness, c.contrast));
        ASSERT_TRUE(paletted.AdjustBrightnessContrast(c.brightness, c.contrast));
        for (int i = 0; i < 6; ++i) {
            const RGBQUAD expected = Bgr(c.expected[i], c.expected[5 - i], c.expected[i]);
            EXPECT_TRUE(SameColor(rgb.ColorAt(i, 0), expected)) << i << ": " << Describe(rgb.ColorAt(i, 0));
            const RGBQUAD entry = paletted.GetPaletteQuad(static_cast<std::uint8_t>(i));
            EXPECT_TRUE(SameColor(entry, expected)) << i << ": " << Describe(entry);
            EXPECT_EQ(entry.rgbReserved, 77);
        }
    }
}

// Only selected pixels may change. The left 4 x 4 half is selected except (2, 1), which is cleared
// in the plane at row-major index y x width + x.
TEST(ColorEffectsTest, EffectsChangeOnlySelectedPixelsOfTheSelectionBox) {
    RasterImage image(8, 4, 24, ImageFormat::Bmp);
    FillRgb(image, Gray(40));
    image.CreateSelectionPlane();
    image.SelectRect(0, 0, 4, 4);  // the left half
    image.SelectionPlane()[1 * 8 + 2] = 0;  // (2, 1) left out
    ASSERT_TRUE(image.AdjustBrightnessContrast(100, 100));
    ASSERT_TRUE(image.ApplyHueSaturation(0, 255));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool changed = x < 4 && !(x == 2 && y == 1);
            EXPECT_EQ(SameColor(image.ColorAt(x, y), Gray(40)), !changed) << "(" << x << ", " << y << ")";
        }
    }
}

// A target given as non-null is replaced whatever its size, depth and format. It becomes a
// source-sized 8-bit image with a green ramp palette (entry i is green i), and each index equals
// the source pixel's green. The 4-bpp source is read through its palette.
TEST(ColorEffectsTest, SplitChannelsFillsOnlyTheTargetsGiven) {
    for (int bpp : {24, 4}) {
        SCOPED_TRACE(bpp);
        RasterImage source(5, 3, bpp, ImageFormat::Jpeg);
        FillPattern(source);
        RasterImage green(2, 2, 24, ImageFormat::Png);
        ASSERT_TRUE(source.SplitChannels(nullptr, &green, nullptr));
        ASSERT_EQ(green.BitsPerPixel(), 8);
        EXPECT_EQ(green.Width(), 5);
        EXPECT_EQ(green.Height(), 3);
        EXPECT_EQ(green.Format(), ImageFormat::Bmp);
        for (int i = 0; i < 256; ++i) {
            EXPECT_TRUE(SameColor(green.GetPaletteQuad(static_cast<std::uint8_t>(i)), Bgr(0, i, 0))) << i;
        }
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) EXPECT_EQ(green.IndexAt(x, y), source.ColorAt(x, y).rgbGreen);
        }
    }
}

// Each plane is an 8-bit gray-palette image whose index is one converted byte. Black gives Y 16, U
// 128 and the gray hue 170, and red gives HSL (0, 255, 128).
TEST(ColorEffectsTest, SplitYuvAndHslGiveGrayRampPlanes) {
    RasterImage source(2, 1, 24, ImageFormat::Bmp);
    FillRgb(source, [](int x, int) { return x == 0 ? Gray(0) : Bgr(0, 0, 255); });
    RasterImage y, u, v, h, s, l;
    ASSERT_TRUE(source.SplitYuvChannels(&y, &u, &v));
    ASSERT_TRUE(source.SplitHslChannels(&h, &s, &l));
    for (RasterImage* plane : {&y, &u, &v, &h, &s, &l}) {
        ASSERT_EQ(plane->BitsPerPixel(), 8);
        EXPECT_TRUE(plane->HasGrayPalette());
    }
    const RGBQUAD yuvOfRed = RasterImage::YuvFromRgb(Bgr(0, 0, 255));
    EXPECT_EQ(y.IndexAt(0, 0), 16);
    EXPECT_EQ(u.IndexAt(0, 0), 128);
    EXPECT_EQ(y.IndexAt(1, 0), yuvOfRed.rgbRed);
    EXPECT_EQ(v.IndexAt(1, 0), yuvOfRed.rgbBlue);
    EXPECT_EQ(h.IndexAt(1, 0), 0);
    EXPECT_EQ(s.IndexAt(1, 0), 255);
    EXPECT_EQ(l.IndexAt(1, 0), 128);
    EXPECT_EQ(h.IndexAt(0, 0), 170);
}

// Every operation refuses an image with no pixels, and MeanGray returns 0 for it. A refused split
// must not give pixels to its target, and a split with all three targets null is refused even when
// the source has pixels.
TEST(ColorEffectsTest, OperationsRefuseAnImageWithoutPixels) {
    RasterImage empty(ImageFormat::Bmp);
    RasterImage target(ImageFormat::Bmp);
    EXPECT_FALSE(empty.ApplyHueSaturation(20, 60));
    EXPECT_FALSE(empty.AdjustBrightnessContrast(0, 110));
    EXPECT_FALSE(empty.SplitChannels(&target, nullptr, nullptr));
    EXPECT_FALSE(empty.SplitYuvChannels(&target, nullptr, nullptr));
    EXPECT_FALSE(empty.SplitHslChannels(nullptr, nullptr, &target));
    EXPECT_FALSE(empty.ThresholdToMono(100));
    EXPECT_FLOAT_EQ(empty.MeanGray(), 0.0f);
    EXPECT_FALSE(target.HasPixels());

    RasterImage image(2, 2, 24, ImageFormat::Bmp);
    FillRgb(image, Gray(9));
    EXPECT_FALSE(image.SplitChannels(nullptr, nullptr, nullptr));
}

TEST(ColorEffectsTest, MeanGrayAveragesTheRegion) {
    RasterImage image(4, 2, 24, ImageFormat::Bmp);
    FillRgb(image, Bgr(90, 60, 30));
    // The weighted sum is 54.3, and getting exactly 54 means the fractional part is dropped.
    EXPECT_FLOAT_EQ(image.MeanGray(), 54.0f);  // (90 x 11 + 60 x 59 + 30 x 30) / 100

    FillRgb(image, [](int x, int) { return x < 2 ? Gray(0) : Gray(255); });
    // The mean of half 0 and half 255 is 127.5, so the mean itself is not rounded.
    EXPECT_FLOAT_EQ(image.MeanGray(), 127.5f);
    image.CreateSelectionPlane();
    image.SelectRect(2, 0, 4, 1);
    // With a selection present, only the selected pixels are averaged, here the top row's two
    // white pixels.
    EXPECT_FLOAT_EQ(image.MeanGray(), 255.0f);
}

// Levels strictly above the threshold map to index 1 (white) and the rest to index 0 (black),
// giving a 1-bpp image. Thresholding that result again at 3 keeps black below and white above, so
// the picture must not change.
TEST(ColorEffectsTest, ThresholdToMonoMarksPixelsAboveTheLevel) {
    RasterImage image(256, 2, 24, ImageFormat::Bmp);
    FillGrayRamp(image);
    ASSERT_TRUE(image.ThresholdToMono(100));
    ASSERT_EQ(image.BitsPerPixel(), 1);
    EXPECT_TRUE(SameColor(image.GetPaletteQuad(0), Gray(0)));
    EXPECT_TRUE(SameColor(image.GetPaletteQuad(1), Gray(255)));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 256; ++x) EXPECT_EQ(image.IndexAt(x, y), x > 100 ? 1 : 0) << x;
    }
    RasterImage before(image, true, true, true);
    EXPECT_TRUE(image.ThresholdToMono(3));
    EXPECT_TRUE(SamePicture(before, image));
}

// Entry i of a 16-entry palette takes hue i x 17, so the hues run 0 to 255, with saturation 240
// and lightness 120. An image without a palette is left without one.
TEST(ColorEffectsTest, RainbowPaletteSpreadsHuesOverTheEntries) {
    RasterImage image(2, 2, 4, ImageFormat::Bmp);
    image.SetRainbowPalette(1.0f);
    for (int i = 0; i < 16; ++i) {
        const RGBQUAD expected = RasterImage::RgbFromHsl(Hsl(static_cast<std::uint8_t>(i * 17), 240, 120));
        EXPECT_TRUE(SameColor(image.GetPaletteQuad(static_cast<std::uint8_t>(i)), expected)) << i;
    }
    RasterImage rgb(2, 2, 24, ImageFormat::Bmp);
    rgb.SetRainbowPalette(1.0f);  // no palette: nothing to do
    EXPECT_EQ(rgb.PaletteCount(), 0u);
}

}  // namespace
}  // namespace kelvara::test
