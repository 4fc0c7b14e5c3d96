/*
 * Checks that ApplyEffect turns each effect number into a fixed sequence of image-library
 * operations, by running the same steps by hand on a copy and comparing pixels. Each case is run
 * on a 24-bit photo and again after reducing it to an 8-bit palette, so the effects must behave
 * the same on both layouts. Further tests check the grey output of the black-and-white effects,
 * the two sepia tints, palette handling under sharpening, and that null or empty images are left
 * alone.
 */
#include "engine/PhotoEffects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/PhotoImage.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/RgbTestImages.h"

namespace kelvara {
namespace {

// A photo with smooth gradients and a hard edge, so both the tone and the sharpening show.
void MakePhoto(RasterImage& image) {
    // A 9 x 7 24-bit picture; every later expectation about widths and the edge at x = 4 assumes
    // this size.
    ASSERT_NE(image.Allocate(9, 7, 24, ImageFormat::Jpeg), nullptr);
    test::FillRgb(image, [](int x, int y) {
        // Green jumps from 60 to 190 between columns 3 and 4, giving the hard edge that sharpening
        // acts on.
        const auto edge = static_cast<std::uint8_t>(x < 4 ? 60 : 190);
        // Blue rises by 20 per row and red by 25 per column, so every pixel differs and a
        // misplaced operation changes the picture.
        return test::Bgr(static_cast<std::uint8_t>(30 + 20 * y), edge, static_cast<std::uint8_t>(40 + 25 * x));
    });
    // A resolution other than the default, so tests can see whether an effect keeps it.
    image.SetDpiX(240);
    image.SetDpiY(240);
}

// The operations each effect stands for, written against the image library directly.
void Sharpened(RasterImage& image) {
    // The weights sum to 15 - 8 = 7, the same as the third argument to Convolve, so a flat area
    // keeps its value and only edges are pushed apart.
    const int kernel[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
    ASSERT_TRUE(image.Convolve(kernel, 3, 7, 0));
}

// One row of the table: the number passed to ApplyEffect, a label for the failure trace, and the
// reference steps that should give the same picture.
struct EffectCase {
    int effect;
    const char* name;
    std::function<void(RasterImage&)> expected;
};

// Numbers -1 and 8 lie outside the named effects and, like 0, expect the photo to come back
// unchanged.
const EffectCase kEffectCases[] = {
    {-1, "negative", [](RasterImage&) {}},
    {0, "-- No FX --", [](RasterImage&) {}},
    {1, "Sharpen", [](RasterImage& image) { Sharpened(image); }},
    {2, "Black & White", [](RasterImage& image) { image.ToGray(); }},
    {3, "BW & Sharpen",
     [](RasterImage& image) {
         image.ToGray();
         Sharpened(image);
     }},
    {4, "Sepia", [](RasterImage& image) { image.ApplyHueSaturation(20, 60); }},
    {5, "Sepia & Sharpen",
     [](RasterImage& image) {
         // The sharpened sepia uses (30, 50) rather than (20, 60), which is why
         // TheTwoSepiaTonesDiffer can tell the two apart.
         image.ApplyHueSaturation(30, 50);
         Sharpened(image);
     }},
    {6, "Color", [](RasterImage& image) { image.AdjustBrightnessContrast(0, 110); }},
    {7, "Color & Sharpen",
     [](RasterImage& image) {
         image.AdjustBrightnessContrast(0, 110);
         Sharpened(image);
     }},
    {8, "above the last", [](RasterImage&) {}},
};

TEST(PhotoEffects, EachEffectIsItsOperationsInOrder) {
    // The paletted pass reduces to 8 bits first, so each operation is also checked on indexed
    // data.
    for (const bool paletted : {false, true}) {
        for (const EffectCase& c : kEffectCases) {
            SCOPED_TRACE(std::string(c.name) + (paletted ? ", paletted photo" : ", 24-bit photo"));
            PhotoImage photo;
            MakePhoto(photo);
            if (paletted) {
                ASSERT_TRUE(photo.ReduceDepth(8, false, nullptr));
            }
            // Built from the photo before ApplyEffect runs, so both sides start from identical
            // pixels.
            RasterImage expected(photo, true, false, false);
            c.expected(expected);
            ApplyEffect(c.effect, &photo);
            EXPECT_TRUE(test::SamePicture(expected, photo));
        }
    }
}

TEST(PhotoEffects, BlackAndWhiteGivesAGreyImageAndKeepsTheResolution) {
    // Both effects that begin with ToGray must leave an 8-bit grey-palette image.
    for (const EffectNumber effect : {EffectNumber::BlackAndWhite, EffectNumber::BlackAndWhiteSharpen}) {
        PhotoImage photo;
        MakePhoto(photo);
        ApplyEffect(effect, &photo);
        EXPECT_EQ(photo.BitsPerPixel(), 8);
        EXPECT_TRUE(photo.HasGrayPalette());
        EXPECT_EQ(photo.DpiX(), 240);
        EXPECT_EQ(photo.DpiY(), 240);
        for (int x = 0; x < photo.Width(); ++x) {
            const RGBQUAD colour = photo.ColorAt(x, 3);
            // Every pixel of row 3 is checked, on both sides of the edge, for equal red, green and
            // blue.
            EXPECT_TRUE(colour.rgbRed == colour.rgbGreen && colour.rgbGreen == colour.rgbBlue) << x;
        }
    }
}

// Sharpening leaves a flat picture flat, so on one the two sepia effects show their tones.
TEST(PhotoEffects, TheTwoSepiaTonesDiffer) {
    // Holds the flat colour each sepia effect produces, in the order of the loop below.
    RGBQUAD tones[2];
    int i = 0;
    for (const EffectNumber effect : {EffectNumber::Sepia, EffectNumber::SepiaSharpen}) {
        PhotoImage photo;
        ASSERT_NE(photo.Allocate(5, 5, 24, ImageFormat::Jpeg), nullptr);
        test::FillRgb(photo, test::Gray(128));
        ApplyEffect(effect, &photo);
        tones[i] = photo.ColorAt(2, 2);
        // One sample stands for the whole picture only if all 25 pixels match it.
        EXPECT_TRUE(test::UniformWithin(photo, tones[i]));
        // A warm brown: red over green over blue.
        EXPECT_GT(tones[i].rgbRed, tones[i].rgbGreen);
        EXPECT_GT(tones[i].rgbGreen, tones[i].rgbBlue);
        ++i;
    }
    // The first tone is printed on failure to show what both effects produced.
    EXPECT_FALSE(test::SameColor(tones[0], tones[1])) << test::Describe(tones[0]);
}

// Sharpening an 8-bit photo must leave it 8-bit with every palette entry unchanged, so only the
// indices can move.
TEST(PhotoEffects, APalettedPhotoKeepsItsPaletteUnderSharpening) {
    PhotoImage photo;
    MakePhoto(photo);
    ASSERT_TRUE(photo.ReduceDepth(8, false, nullptr));
    RasterImage before(photo, true, false, false);
    ApplyEffect(EffectNumber::Sharpen, &photo);
    ASSERT_EQ(photo.BitsPerPixel(), 8);
    for (std::uint32_t i = 0; i < before.PaletteCount(); ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        EXPECT_TRUE(test::SameColor(before.GetPaletteQuad(index), photo.GetPaletteQuad(index))) << i;
    }
    // Sepia retints the palette and leaves the indices alone.
    RasterImage sharpened(photo, true, false, false);
    ApplyEffect(EffectNumber::Sepia, &photo);
    for (int y = 0; y < photo.Height(); ++y) {
        // Every index must match the copy taken before sepia, so only palette entries changed.
        for (int x = 0; x < photo.Width(); ++x) ASSERT_EQ(photo.IndexAt(x, y), sharpened.IndexAt(x, y));
    }
}

// A null pointer must not crash, and an image without pixels must stay without pixels.
TEST(PhotoEffects, ANullImageIsIgnored) {
    ApplyEffect(EffectNumber::ColorSharpen, nullptr);
    PhotoImage empty;
    ApplyEffect(EffectNumber::SepiaSharpen, &empty);
    EXPECT_FALSE(empty.HasPixels());
}

}  // namespace
}  // namespace kelvara
