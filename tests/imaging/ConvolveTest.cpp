/*
 * Tests RasterImage's neighbourhood filters and its Combine operation, which merges a second image
 * into this one channel by channel. Convolve takes a square kernel laid out row-major with a
 * divisor and an offset, and MinimumFilter and MaximumFilter take a window size. The filter tests
 * check edge replication, clamping, where an even-sized window sits, and how far a selection
 * limits the work. They also check that the 24-bit row path, the paletted per-pixel path and the
 * grey-level path give the same levels on seeded random pictures. The Combine tests use the
 * image's background colour as the transparent key and check each operation, unknown operations,
 * offsets and placements with no overlap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/RgbTestImages.h"

namespace kelvara::test {
namespace {

// The weights sum to 15 - 8 = 7, which is why sharpen uses divisor 7.
constexpr int kSharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
constexpr int kBlur[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
// The weights sum to 0, so a flat area gives just the offset, 127 in these tests.
constexpr int kEmboss[9] = {-1, 0, 0, 0, 0, 0, 0, 0, 1};
// A 1 x 1 kernel of weight 1, which should copy the image unchanged.
constexpr int kIdentity[1] = {1};

// A dark field with one bright pixel at (2, 2).
void FillSpot(RasterImage& image, std::uint8_t field, std::uint8_t spot) {
    // Every pixel gets the field level except (2, 2), which gets the spot level.
    FillRgb(image, [=](int x, int y) { return Gray(x == 2 && y == 2 ? spot : field); });
}

// Filters whose weights sum to the divisor (or to 0, with the offset) give a uniform image back,
// border included: pixels beyond the edge repeat the edge instead of reading as black.
TEST(ConvolveTest, UniformImagesStayUniformBorderIncluded) {
    struct Case {
        const char* name;
        const int* kernel;
        int size, divisor, offset;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"sharpen", kSharpen, 3, 7, 0, 180},
        {"blur", kBlur, 3, 9, 0, 180},
        {"emboss", kEmboss, 3, 0, 127, 127},
        {"identity", kIdentity, 1, 1, 0, 180},
    };
    for (int bpp : {24, 8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bpp) + " bpp");
            RasterImage image(7, 5, bpp, ImageFormat::Bmp);
            if (bpp == 24) {
                FillRgb(image, Gray(180));
            } else {
                // At 8 bpp the level is stored as an index under a gray palette.
                FillGrayPaletted(image, [](int, int) { return 180; });
            }
            ASSERT_TRUE(image.Convolve(c.kernel, c.size, c.divisor, c.offset));
            EXPECT_TRUE(UniformWithin(image, Gray(c.expected)));
        }
    }
    RasterImage image(6, 6, 24, ImageFormat::Bmp);
    FillRgb(image, Gray(180));
    // A minimum then a maximum with both odd and even windows must also keep a flat image flat.
    ASSERT_TRUE(image.MinimumFilter(3));
    ASSERT_TRUE(image.MaximumFilter(4));
    EXPECT_TRUE(UniformWithin(image, Gray(180)));
}

// The spot spreads over its 3 x 3 neighbourhood, and 255 / 9 = 28.3 truncates to 28. With divisor
// 0 the weighted sum plus the offset is used undivided and clamped to 0..255.
TEST(ConvolveTest, BlurSpreadsASpotAndAZeroDivisorClampsTheSums) {
    RasterImage image(5, 5, 24, ImageFormat::Bmp);
    FillSpot(image, 0, 255);
    ASSERT_TRUE(image.Convolve(kBlur, 3, 9, 0));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_EQ(image.ColorAt(x, y).rgbGreen, near ? 28 : 0) << "(" << x << ", " << y << ")";
        }
    }

    FillSpot(image, 20, 100);
    ASSERT_TRUE(image.Convolve(kBlur, 3, 0, -10));
    EXPECT_EQ(image.ColorAt(0, 0).rgbRed, 170);  // 9 x 20 - 10
    EXPECT_EQ(image.ColorAt(1, 1).rgbRed, 250);  // 8 x 20 + 100 - 10
    EXPECT_EQ(image.ColorAt(2, 3).rgbRed, 250);
    FillSpot(image, 30, 100);
    ASSERT_TRUE(image.Convolve(kBlur, 3, 0, 0));
    EXPECT_EQ(image.ColorAt(2, 2).rgbRed, 255);  // 340, clamped
}

// The result is truncated before clamping, so (1500 - 700 - 200) / 7 = 85.7 gives 85. Edge pixels
// see replicated neighbours, so a flat border stays at 100 instead of getting a dark frame.
TEST(ConvolveTest, SharpenClampsAndLeavesNoFrame) {
    RasterImage image(5, 5, 24, ImageFormat::Bmp);
    FillSpot(image, 100, 200);
    ASSERT_TRUE(image.Convolve(kSharpen, 3, 7, 0));
    EXPECT_EQ(image.ColorAt(2, 2).rgbBlue, 255);  // (15 x 200 - 800) / 7 = 314
    EXPECT_EQ(image.ColorAt(1, 2).rgbBlue, 85);   // (1500 - 700 - 200) / 7
    EXPECT_EQ(image.ColorAt(0, 0).rgbBlue, 100);
    EXPECT_EQ(image.ColorAt(4, 4).rgbBlue, 100);
    EXPECT_EQ(image.ColorAt(0, 2).rgbBlue, 100);
}

// The identity kernel must leave every depth unchanged, including 4 and 1 bpp, which go through
// the palette.
TEST(ConvolveTest, SinglePixelKernelLeavesTheImageUnchanged) {
    for (int bpp : {24, 8, 4, 1}) {
        SCOPED_TRACE(bpp);
        RasterImage image(9, 4, bpp, ImageFormat::Bmp);
        FillPattern(image);
        RasterImage before(image, true, true, true);
        ASSERT_TRUE(image.Convolve(kIdentity, 1, 1, 0));
        EXPECT_TRUE(SamePicture(before, image));
    }
}

// Size 2 puts the window at offsets -1 and 0; kernel row 0 lies below the pixel.
TEST(ConvolveTest, EvenSizeWindowReachesDownAndLeft) {
    RasterImage image(6, 5, 24, ImageFormat::Bmp);
    FillPattern(image);
    RasterImage source(image, true, true, true);
    // Kernel index 0 is offset (-1, -1), so each pixel takes the pixel one step back on both axes,
    // clamped at the edge.
    const int lowerLeft[4] = {1, 0, 0, 0};
    ASSERT_TRUE(image.Convolve(lowerLeft, 2, 1, 0));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const RGBQUAD expected = source.ColorAt(std::max(x - 1, 0), std::max(y - 1, 0));
            EXPECT_TRUE(SameColor(image.ColorAt(x, y), expected)) << "(" << x << ", " << y << ")";
        }
    }
    image.CopyFrom(source, true, true, true);
    // Index 3 is offset (0, 0), so this kernel is the identity.
    const int centre[4] = {0, 0, 0, 1};
    ASSERT_TRUE(image.Convolve(centre, 2, 1, 0));
    EXPECT_TRUE(SamePicture(source, image));
}

// A 3 x 3 minimum erases a single bright pixel entirely, while a maximum spreads it over exactly
// its 3 x 3 neighbourhood.
TEST(ConvolveTest, MinimumAndMaximumFiltersReadTheirWindow) {
    RasterImage image(5, 5, 24, ImageFormat::Bmp);
    FillSpot(image, 50, 200);
    ASSERT_TRUE(image.MinimumFilter(3));
    EXPECT_TRUE(UniformWithin(image, Gray(50)));

    FillSpot(image, 50, 200);
    ASSERT_TRUE(image.MaximumFilter(3));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_EQ(image.ColorAt(x, y).rgbRed, near ? 200 : 50) << "(" << x << ", " << y << ")";
        }
    }
}

// The selected area is x 4 to 7 and y 0 to 3, and nothing outside it may change. The filter must
// also leave the selection plane in place.
TEST(ConvolveTest, ASelectionLimitsTheFilterToItsPixels) {
    RasterImage image(8, 8, 24, ImageFormat::Bmp);
    // Not linear in x or y, so that a blur changes the pixels inside the image too.
    FillRgb(image, [](int x, int y) { return Gray(static_cast<std::uint8_t>(x * x * 9 + y * y * 5)); });
    RasterImage before(image, true, true, true);
    image.CreateSelectionPlane();
    image.SelectRect(4, 0, 8, 4);  // the lower right quarter
    ASSERT_TRUE(image.Convolve(kBlur, 3, 9, 0));
    ASSERT_TRUE(image.HasSelectionPlane());
    int changed = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool same = SameColor(image.ColorAt(x, y), before.ColorAt(x, y));
            if (x < 4 || y >= 4) {
                EXPECT_TRUE(same) << "(" << x << ", " << y << ")";
            } else if (!same) {
                ++changed;
            }
        }
    }
    // More than half of the 16 selected pixels must change, so a filter that did nothing would
    // fail.
    EXPECT_GT(changed, 8);
}

// 24-bit images are filtered a row at a time, paletted ones pixel by pixel through their
// colours; on gray pictures (identity palette) both must agree, edges and selections included.
TEST(ConvolveTest, RowPathAgreesWithThePerPixelPalettedPath) {
    // A fixed seed keeps the picture and kernel the same on every run, and the weights are drawn
    // from -3 to 5.
    std::mt19937 random(2024);
    std::vector<int> kernel(25);
    for (int& weight : kernel) weight = static_cast<int>(random() % 9) - 3;
    std::vector<std::uint8_t> levels(11 * 7);
    for (std::uint8_t& level : levels) level = static_cast<std::uint8_t>(random() % 256);
    auto levelAt = [&](int x, int y) { return levels[static_cast<std::size_t>(y) * 11 + x]; };
    struct Case {
        const char* name;
        bool select;
        bool (*filter)(RasterImage&, const int*);
    };
    // The cases use a negative divisor, divisor 0, an even size, and elliptical selections, each
    // run on both paths.
    const Case cases[] = {
        {"5 x 5 kernel", false, [](RasterImage& image, const int* k) { return image.Convolve(k, 5, 13, 20); }},
        {"4 x 4 kernel, no divisor", false, [](RasterImage& image, const int* k) { return image.Convolve(k, 4, 0, -9); }},
        {"5 x 5 kernel in an ellipse", true, [](RasterImage& image, const int* k) { return image.Convolve(k, 5, -6, 100); }},
        {"minimum 4", false, [](RasterImage& image, const int*) { return image.MinimumFilter(4); }},
        {"maximum 3 in an ellipse", true, [](RasterImage& image, const int*) { return image.MaximumFilter(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage rgb(11, 7, 24, ImageFormat::Bmp);
        FillRgb(rgb, [&](int x, int y) { return Gray(levelAt(x, y)); });
        RasterImage paletted(11, 7, 8, ImageFormat::Bmp);
        FillGrayPaletted(paletted, levelAt);
        if (c.select) {
            rgb.SelectEllipse(1, 1, 10, 6);
            paletted.SelectEllipse(1, 1, 10, 6);
        }
        ASSERT_TRUE(c.filter(rgb, kernel.data()));
        ASSERT_TRUE(c.filter(paletted, kernel.data()));
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 11; ++x) {
                // Under the gray palette, index equals level, so the paletted index is compared
                // with the 24-bit green byte.
                ASSERT_EQ(rgb.ColorAt(x, y).rgbGreen, paletted.IndexAt(x, y)) << "(" << x << ", " << y << ")";
            }
        }
    }
}

// Grey-level pictures are filtered as one channel of rows; under a shuffled ramp the same
// picture goes through the palette pixel by pixel. Both must give the same levels.
TEST(ConvolveTest, GreyLevelsGiveWhatTheirPaletteGives) {
    std::mt19937 random(77);
    std::vector<std::uint8_t> levels(13 * 8);
    for (std::uint8_t& level : levels) level = static_cast<std::uint8_t>(random() % 256);
    auto levelAt = [&](int x, int y) { return levels[static_cast<std::size_t>(y) * 13 + x]; };
    struct Case {
        const char* name;
        bool select;
        bool (*filter)(RasterImage&);
    };
    const Case cases[] = {
        {"sharpen", false, [](RasterImage& image) { return image.Convolve(kSharpen, 3, 7, 0); }},
        {"blur in an ellipse", true, [](RasterImage& image) { return image.Convolve(kBlur, 3, 9, 0); }},
        {"emboss, no divisor", false, [](RasterImage& image) { return image.Convolve(kEmboss, 3, 0, 127); }},
        {"minimum 3", false, [](RasterImage& image) { return image.MinimumFilter(3); }},
        {"maximum 4 in an ellipse", true, [](RasterImage& image) { return image.MaximumFilter(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage gray(13, 8, 8, ImageFormat::Bmp);
        FillGrayPaletted(gray, levelAt);
        RasterImage shuffled(13, 8, 8, ImageFormat::Bmp);
        // The same levels are stored under a shuffled gray ramp, so the indices differ from the
        // levels and the palette path must map through it.
        FillShuffledGray(shuffled, levelAt, 5);
        if (c.select) {
            gray.SelectEllipse(2, 1, 11, 7);
            shuffled.SelectEllipse(2, 1, 11, 7);
        }
        // This precondition makes the gray image take the grey-level path instead of the palette
        // path.
        ASSERT_TRUE(gray.HoldsGrayLevels());
        ASSERT_TRUE(c.filter(gray));
        ASSERT_TRUE(c.filter(shuffled));
        EXPECT_TRUE(SameGrayLevels(shuffled, gray));
    }
}

// Null kernels and sizes outside 1..255 are refused, along with non-positive minimum and maximum
// windows. A refusal must leave the pixels unchanged.
TEST(ConvolveTest, RefusesMissingKernelsBadSizesAndEmptyImages) {
    RasterImage image(4, 4, 24, ImageFormat::Bmp);
    FillPattern(image);
    RasterImage before(image, true, true, true);
    EXPECT_FALSE(image.Convolve(nullptr, 3, 1, 0));
    EXPECT_FALSE(image.Convolve(kBlur, 0, 1, 0));
    EXPECT_FALSE(image.Convolve(kBlur, -3, 1, 0));
    EXPECT_FALSE(image.Convolve(kBlur, 256, 1, 0));  // beyond any sensible window
    EXPECT_FALSE(image.MinimumFilter(0));
    EXPECT_FALSE(image.MaximumFilter(-1));
    EXPECT_TRUE(SamePicture(before, image));
    RasterImage empty(ImageFormat::Bmp);
    EXPECT_FALSE(empty.Convolve(kBlur, 3, 9, 0));
    EXPECT_FALSE(empty.MinimumFilter(3));
}

TEST(ConvolveTest, CombineOperations) {
    const RGBQUAD key = Bgr(10, 20, 30);
    struct Case {
        CombineOp op;
        RGBQUAD mine, other, expected;
    };
    // Add and Subtract clamp per channel, so 200 + 100 gives 255 and 10 - 20 gives 0. For SoftKey,
    // the distance is the summed channel difference from the key divided by 3. A distance of 1 / 3
    // = 0 takes the other colour fully, and 24 / 3 = 8 mixes halfway, so (18 + 200) / 2 = 109. A
    // colour far from the key is kept.
    const Case cases[] = {
        {CombineOp::Add, Bgr(200, 10, 0), Bgr(100, 20, 0), Bgr(255, 30, 0)},
        {CombineOp::And, Bgr(0xF0, 0x0F, 0xFF), Bgr(0x3C, 0x3C, 0x00), Bgr(0x30, 0x0C, 0x00)},
        {CombineOp::Xor, Bgr(0xF0, 0x0F, 0xFF), Bgr(0x3C, 0x3C, 0x00), Bgr(0xCC, 0x33, 0xFF)},
        {CombineOp::Or, Bgr(0xF0, 0x0F, 0x00), Bgr(0x3C, 0x3C, 0x00), Bgr(0xFC, 0x3F, 0x00)},
        {CombineOp::MaskBlack, Bgr(1, 2, 3), Bgr(0, 0, 0), key},
        {CombineOp::MaskBlack, Bgr(1, 2, 3), Bgr(0, 0, 1), Bgr(1, 2, 3)},
        {CombineOp::FillTransparent, key, Bgr(7, 8, 9), Bgr(7, 8, 9)},
        {CombineOp::FillTransparent, Bgr(1, 2, 3), Bgr(7, 8, 9), Bgr(1, 2, 3)},
        {CombineOp::PasteKeyed, Bgr(1, 2, 3), Bgr(7, 8, 9), Bgr(7, 8, 9)},
        {CombineOp::PasteKeyed, Bgr(1, 2, 3), key, Bgr(1, 2, 3)},
        {CombineOp::Subtract, Bgr(200, 10, 5), Bgr(100, 20, 5), Bgr(100, 0, 0)},
        {CombineOp::SoftKey, key, Bgr(7, 8, 9), Bgr(7, 8, 9)},
        {CombineOp::SoftKey, Bgr(11, 20, 30), Bgr(7, 8, 9), Bgr(7, 8, 9)},    // d = 0
        {CombineOp::SoftKey, Bgr(18, 28, 38), Bgr(200, 100, 0), Bgr(109, 64, 19)},  // d = 24 / 3 = 8: halfway
        {CombineOp::SoftKey, Bgr(200, 200, 200), Bgr(7, 8, 9), Bgr(200, 200, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("op " + std::to_string(static_cast<int>(c.op)) + " on " + Describe(c.mine));
        RasterImage image(2, 1, 24, ImageFormat::Bmp);
        image.Attributes().backgroundColor = key;  // a 24-bit image's transparent colour
        FillRgb(image, c.mine);
        RasterImage other(2, 1, 24, ImageFormat::Bmp);
        FillRgb(other, c.other);
        image.Combine(&other, c.op, 0, 0);
        EXPECT_TRUE(UniformWithin(image, c.expected));
    }
}

TEST(ConvolveTest, CombineWithAnUnknownOpOrNoOverlapChangesNothing) {
    RasterImage image(4, 3, 24, ImageFormat::Bmp);
    FillRgb(image, Gray(50));
    RasterImage other(4, 3, 24, ImageFormat::Bmp);
    FillRgb(other, Gray(100));
    struct Case {
        int op, xOffset, yOffset;
    };
    // Operation values 9 and -1 are outside the enum. The offsets place the other image entirely
    // outside this one, including extremes that must not wrap into an overlap. A null other image
    // must also do nothing.
    const Case cases[] = {{9, 0, 0}, {-1, 0, 0}, {0, 4, 0}, {0, 0, 3}, {0, 10, -2}, {0, INT_MIN, INT_MIN},
                          {0, INT_MAX, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " at " + std::to_string(c.xOffset) + ", " + std::to_string(c.yOffset));
        image.Combine(&other, static_cast<CombineOp>(c.op), c.xOffset, c.yOffset);
        EXPECT_TRUE(UniformWithin(image, Gray(50)));
    }
    image.Combine(nullptr, CombineOp::Add, 0, 0);
    EXPECT_TRUE(UniformWithin(image, Gray(50)));
}

TEST(ConvolveTest, CombineWithOffsetsReachesIntoTheOtherImage) {
    RasterImage image(4, 4, 24, ImageFormat::Bmp);
    FillRgb(image, Gray(10));
    image.Attributes().backgroundColor = Gray(99);
    RasterImage mask(5, 5, 24, ImageFormat::Bmp);
    FillRgb(mask, [](int x, int y) { return x == 3 && y == 2 ? Gray(0) : Gray(255); });
    // Image pixel (x, y) is combined with mask pixel (x + 2, y + 1).
    image.Combine(&mask, CombineOp::MaskBlack, 2, 1);
    // Exactly the pixel facing the black one, (3 - 2, 2 - 1), takes the transparent colour.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(image.ColorAt(x, y).rgbRed, x == 1 && y == 1 ? 99 : 10) << "(" << x << ", " << y << ")";
        }
    }
}

}  // namespace
}  // namespace kelvara::test
