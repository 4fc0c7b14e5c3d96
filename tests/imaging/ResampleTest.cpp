/*
 * Tests RasterImage::Rescale and the two box filters in detail, mostly by rebuilding the expected
 * result independently: a single-pass fixed-point filter and an exact double-precision area
 * average serve as references for reductions, while hand-worked numbers pin the interpolating and
 * nearest-neighbour paths. The whole-factor filter is checked byte for byte against the general
 * one and must refuse, without writing, the reductions it does not handle. Further tests compare
 * the 24-bit row paths with the paletted per-pixel ones and cover refusals, alpha sampling, kept
 * attributes, cancellation and paced rescaling. Random pictures come from fixed-seed generators,
 * so every run sees the same pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/BoxFilter.h"
#include "imaging/RasterImage.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/RgbTestImages.h"

namespace kelvara::test {
namespace {

// Trace label such as 10x8 -> 8x4.
std::string SizeName(int width, int height, int newWidth, int newHeight) {
    return std::to_string(width) + "x" + std::to_string(height) + " -> " + std::to_string(newWidth) + "x" +
           std::to_string(newHeight);
}

// The exact area average of output cell (column, row) of a single-channel picture, in double
// precision: an independent reference for the fixed-point box filter.
double AreaAverage(const std::vector<std::uint8_t>& levels, int width, int height, int newWidth, int newHeight,
                   int column, int row) {
    // Output cell (column, row) covers source x from column * xScale to (column + 1) * xScale, and
    // likewise in y; each pixel counts with the area it shares with the cell. Worked example for
    // width 3 to newWidth 2: xScale is 1.5, column 1 spans 1.5 to 3, so pixel 1 weighs 0.5 and
    // pixel 2 weighs 1.
    const double xScale = static_cast<double>(width) / newWidth;
    const double yScale = static_cast<double>(height) / newHeight;
    const double left = column * xScale, right = (column + 1) * xScale;
    const double bottom = row * yScale, top = (row + 1) * yScale;
    double sum = 0, weights = 0;
    // The loops start at the pixel holding the cell's lower edge and stop at its upper edge or the
    // image end, so only overlapping pixels are visited.
    for (int y = static_cast<int>(bottom); y < height && y < top; ++y) {
        const double wy = std::min(top, y + 1.0) - std::max(bottom, static_cast<double>(y));
        for (int x = static_cast<int>(left); x < width && x < right; ++x) {
            const double weight = wy * (std::min(right, x + 1.0) - std::max(left, static_cast<double>(x)));
            sum += weight * levels[static_cast<std::size_t>(y) * width + x];
            weights += weight;
        }
    }
    // weights adds up to the cell's area, which is positive for any positive new size.
    return sum / weights;
}

// The box filter as first written: one pass over the source rows in memory order, weights in
// thousandths, edges found by adding the scale up. Its results are the ones to keep wherever its
// arithmetic holds (no overflow, and scales that float sums hit exactly). Bottom-up rows of
// newWidth x 3 levels.
std::vector<std::int64_t> SinglePassBoxFilter(const RasterImage& source, int newWidth, int newHeight) {
    const int width = source.Width();
    const int height = source.Height();
    // The scales are taken in float, as the general filter below is also handed them; area is the
    // full weight of one cell in thousandths, truncated, since each whole pixel counts as 1000.
    const auto xScale = static_cast<float>(static_cast<double>(width) / newWidth);
    const auto yScale = static_cast<float>(static_cast<double>(height) / newHeight);
    const auto area = static_cast<std::int64_t>(1000 * xScale * yScale);
    // Two accumulator rows, cur for the output row being built and next for the one after, three
    // channels per cell and one cell longer than newWidth so the spill into cur[k + 3] from the
    // last column stays in bounds.
    std::vector<std::int64_t> first(static_cast<std::size_t>(newWidth + 1) * 3, 0);
    std::vector<std::int64_t> second(first.size(), 0);
    std::int64_t* cur = first.data();
    std::int64_t* next = second.data();
    std::vector<std::int64_t> levels;
    int rowsEmitted = 0;
    // A source row straddles when it reaches rowEdge. For yScale 2, rowEdge starts at 1, so row 1
    // straddles with dy = 0 and closes output row 0. For yScale 1.25, row 1 straddles with dy = (1
    // - 0.25) * 1000 = 750: a quarter of it goes to output row 0, three quarters to row 1.
    float rowEdge = yScale - 1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = source.Row(y);
        int k = 0;
        int column = 0;
        float colEdge = xScale - 1;
        const bool straddles = !(static_cast<float>(y) < rowEdge);
        // dy, the straddling row's share of the next output row in thousandths, is truncated; a
        // row that does not straddle gives everything to the current one.
        const auto dy = straddles ? static_cast<std::int64_t>((static_cast<float>(y) - rowEdge) * 1000) : 0;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* s = row + 3 * x;
            // A pixel wholly inside the current column splits only by row: 1000 - dy to this
            // output row, dy to the next.
            if (static_cast<float>(x) < colEdge) {
                for (int c = 0; c < 3; ++c) {
                    cur[k + c] += (1000 - dy) * s[c];
                    next[k + c] += dy * s[c];
                }
                continue;
            }
            // This pixel closes the current column; dx is its share, in thousandths, that spills
            // into the next column at k + 3.
            const auto dx = static_cast<std::int64_t>((static_cast<float>(x) - colEdge) * 1000);
            for (int c = 0; c < 3; ++c, ++k) {
                // In a row that does not straddle, the whole pixel stays in this output row, split
                // between the two columns.
                if (!straddles) {
                    cur[k] += (1000 - dx) * s[c];
                    cur[k + 3] += dx * s[c];
                    continue;
                }
                // A pixel that closes both the column and the row adds its last share, so the cell
                // is complete and its level is emitted at once; the other three parts of the split
                // go to the neighbouring cells.
                cur[k] += (1000 - dy) * (1000 - dx) * s[c] / 1000;
                levels.push_back(cur[k] / area);
                next[k] += s[c] * (dy * (1000 - dx)) / 1000;
                cur[k + 3] += (1000 - dy) * dx * s[c] / 1000;
                // Assignment, not addition: next holds the sums of a row already emitted, and this
                // is the first write to that cell for the new row, so it clears the old sum;
                // column 0 is cleared after the swap instead.
                next[k + 3] = dy * dx * s[c] / 1000;
            }
            colEdge += xScale;
            ++column;
        }
        // Rows that close no output row only accumulate.
        if (!straddles) continue;
        // If the float sums put the last column edge past the row's end, no pixel closed the last
        // column, so its sum is emitted here.
        if (column < newWidth) {
            for (int c = 0; c < 3; ++c) levels.push_back(cur[k + c] / area);
        }
        // The finished row's buffer becomes the accumulator for the row after next; only its first
        // cell is reset here, the rest by the assignment above.
        std::swap(cur, next);
        next[0] = next[1] = next[2] = 0;
        ++rowsEmitted;
        rowEdge += yScale;
    }
    // The same holds for the last output row when the final row edge lay past the image.
    if (rowsEmitted < newHeight) {
        for (int i = 0; i < newWidth * 3; ++i) levels.push_back(cur[i] / area);
    }
    return levels;
}

TEST(ResampleTest, BoxFilterKeepsTheSinglePassResultsWhereTheyHold) {
    struct Case {
        int width, height, newWidth, newHeight;
    };
    // Scales of a few binary digits (1.25 to 6.5), where adding them up never rounds.
    const Case cases[] = {{10, 8, 8, 4},  {16, 16, 8, 8},   {15, 20, 6, 16}, {13, 11, 2, 2},
                          {64, 48, 16, 8}, {96, 40, 64, 32}, {39, 26, 6, 8},  {200, 150, 160, 40}};
    // A fixed seed keeps the random pictures, and so the expected bytes, the same on every run.
    std::mt19937 random(4711);
    for (const Case& c : cases) {
        // Near-white pictures put the sums right under 256 x area, where the division saturates.
        for (bool bright : {false, true}) {
            SCOPED_TRACE(SizeName(c.width, c.height, c.newWidth, c.newHeight) + (bright ? " bright" : " noise"));
            RasterImage image(c.width, c.height, 24, ImageFormat::Bmp);
            FillRgb(image, [&](int, int) {
                // level is called three times per pixel, so each channel draws its own value from
                // the shared generator.
                const auto level = [&] { return static_cast<std::uint8_t>(bright ? 250 + random() % 6 : random() % 256); };
                return Bgr(level(), level(), level());
            });
            // The reference runs first, since Rescale replaces the image's pixels.
            const std::vector<std::int64_t> expected = SinglePassBoxFilter(image, c.newWidth, c.newHeight);
            // The size check confirms the reference emitted exactly one level per channel and
            // cell, counting both leftover branches.
            ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.newWidth) * c.newHeight * 3);
            ASSERT_TRUE(image.Rescale(c.newWidth, c.newHeight, RescaleMode::Smooth));
            for (int y = 0; y < c.newHeight; ++y) {
                for (int i = 0; i < c.newWidth * 3; ++i) {
                    // Expected levels come in memory row order, the order Row(y) uses, three bytes
                    // per pixel with padding left out.
                    ASSERT_EQ(image.Row(y)[i], expected[y * c.newWidth * 3 + i]) << "row " << y << " byte " << i;
                }
            }
        }
    }
}

// Random levels, or near-white ones that put every block sum at the top of its range.
void FillRandomBytes(RasterImage& image, std::mt19937& random, bool bright) {
    // Writes straight into the row bytes, three per pixel, leaving row padding alone.
    for (int y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.Row(y);
        for (int i = 0; i < image.Width() * 3; ++i) {
            row[i] = static_cast<std::uint8_t>(bright ? 250 + random() % 6 : random() % 256);
        }
    }
}

// The first row (bottom-up) where two 24-bit images of one size differ, or -1.
int FirstDifferentRow(const RasterImage& expected, const RasterImage& actual) {
    // Only the Width * 3 pixel bytes of each row are compared, so row padding cannot cause a
    // difference.
    const auto bytes = static_cast<std::size_t>(expected.Width()) * 3;
    for (int y = 0; y < expected.Height(); ++y) {
        if (std::memcmp(expected.Row(y), actual.Row(y), bytes) != 0) return y;
    }
    return -1;
}

TEST(ResampleTest, WholeFactorBoxFilterGivesTheBytesOfTheGeneralOne) {
    struct Case {
        int width, height, newWidth, newHeight;
    };
    // Whole factors in both directions, with blocks from 2x2 up to 65536 = 2^16 pixels (256x256 to
    // 1x1, 4x32768 to 2x1), while the next test's 257x256 block of 65792 pixels must be refused.
    const Case cases[] = {
        {2, 2, 1, 1},         {20000, 4, 10000, 2}, {2560, 1600, 1280, 800}, {30, 20, 15, 10},
        {34, 18, 17, 9},      {33, 21, 11, 7},      {40, 40, 10, 10},        {64, 48, 8, 6},
        {34, 45, 17, 15},     {27, 16, 9, 4},       {56, 9, 7, 3},           {10, 1200, 5, 2},
        {3, 514, 1, 2},       {2, 516, 1, 2},       {7, 600, 1, 2},          {256, 256, 1, 1},
        {4, 32768, 2, 1},     {65534, 2, 2, 1},     {13, 8, 1, 4},
    };
    std::mt19937 random(2024);
    for (const Case& c : cases) {
        for (bool bright : {false, true}) {
            SCOPED_TRACE(SizeName(c.width, c.height, c.newWidth, c.newHeight) + (bright ? " bright" : " noise"));
            RasterImage image(c.width, c.height, 24, ImageFormat::Bmp);
            FillRandomBytes(image, random, bright);
            const auto xScale = static_cast<float>(static_cast<double>(c.width) / c.newWidth);
            const auto yScale = static_cast<float>(static_cast<double>(c.height) / c.newHeight);
            RasterImage general(c.newWidth, c.newHeight, 24, ImageFormat::Bmp);
            RasterImage whole(c.newWidth, c.newHeight, 24, ImageFormat::Bmp);
            // Both filters write into fresh images of the new size; the general one takes float
            // scales computed as in the reference above, 2 exactly for a halving.
            detail::BoxFilterGeneral(image, general, xScale, yScale);
            ASSERT_TRUE(detail::BoxFilterWholeFactors(image, whole));
            // Byte equality, not closeness: the whole-factor path must reproduce the general one,
            // and a smooth Rescale must end on the same bytes.
            EXPECT_EQ(FirstDifferentRow(general, whole), -1);
            ASSERT_TRUE(image.Rescale(c.newWidth, c.newHeight, RescaleMode::Smooth));
            EXPECT_EQ(FirstDifferentRow(general, image), -1);
        }
    }
}

TEST(ResampleTest, WholeFactorBoxFilterLeavesOtherReductionsToTheGeneralOne) {
    struct Case {
        int width, height, newWidth, newHeight;
    };
    const Case cases[] = {
        {5, 4, 2, 2},     // odd width at half size: 2.5
        {4, 5, 2, 2},     // odd height
        {4, 4, 4, 2},     // no reduction across
        {4, 4, 2, 4},     // no reduction upward
        {257, 256, 1, 1}, // a block of more than 2^16 pixels
        {9, 6, 6, 2},     // 1.5 across
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SizeName(c.width, c.height, c.newWidth, c.newHeight));
        RasterImage image(c.width, c.height, 24, ImageFormat::Bmp);
        FillRgb(image, Gray(200));
        // The result is pre-filled with level 7 so that any write made before the refusal shows up
        // in UniformWithin.
        RasterImage result(c.newWidth, c.newHeight, 24, ImageFormat::Bmp);
        FillRgb(result, Gray(7));
        EXPECT_FALSE(detail::BoxFilterWholeFactors(image, result));
        EXPECT_TRUE(UniformWithin(result, Gray(7)));
    }
}

TEST(ResampleTest, RefusesSizesOutOfRangeAndLeavesTheImageAlone) {
    struct Case {
        int width, height;
    };
    // Zero, negative and one-past-the-maximum sizes, in either direction.
    const Case cases[] = {{0, 50}, {50, 0}, {-1, 5}, {5, -7}, {kMaxImageDimension + 1, 5}, {5, kMaxImageDimension + 1}};
    for (RescaleMode mode : {RescaleMode::Smooth, RescaleMode::Nearest}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
            RasterImage image(6, 4, 24, ImageFormat::Bmp);
            FillPattern(image);
            AddPatternAlpha(image);
            // A full copy taken before the call is what the refused image must still match, with
            // no error text set.
            RasterImage before(image, true, true, true);
            EXPECT_FALSE(image.Rescale(c.width, c.height, mode));
            EXPECT_TRUE(SamePicture(before, image));
            EXPECT_STREQ(image.ErrorText(), "");
        }
    }
    // An image without pixels is refused and is not given any by the attempt.
    RasterImage empty(ImageFormat::Bmp);
    EXPECT_FALSE(empty.Rescale(10, 10, RescaleMode::Smooth));
    EXPECT_FALSE(empty.HasPixels());
}

TEST(ResampleTest, BoxFilterTruncatesTheAverageOfEachBlock) {
    RasterImage image(4, 4, 24, ImageFormat::Bmp);
    FillRgb(image, [](int x, int y) { return Bgr(x * 10 + y, x * 60 + y * 3, 255 - x * y * 7); });
    // Exact factor 2 in both directions: each output pixel is the truncated mean of its 2x2 block.
    // Worked example for blue at column 0, row 0: 0 + 10 + 1 + 11 = 22, and 22 / 4 gives 5, not
    // 5.5 rounded to 6.
    ASSERT_TRUE(image.Rescale(2, 2, RescaleMode::Smooth));
    ASSERT_EQ(image.Width(), 2);
    ASSERT_EQ(image.Height(), 2);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            int blue = 0, green = 0, red = 0;
            for (int y = 2 * row; y < 2 * row + 2; ++y) {
                for (int x = 2 * column; x < 2 * column + 2; ++x) {
                    blue += x * 10 + y;
                    green += x * 60 + y * 3;
                    red += 255 - x * y * 7;
                }
            }
            const RGBQUAD colour = image.ColorAt(column, row);
            EXPECT_EQ(colour.rgbBlue, blue / 4) << column << "," << row;
            EXPECT_EQ(colour.rgbGreen, green / 4) << column << "," << row;
            EXPECT_EQ(colour.rgbRed, red / 4) << column << "," << row;
        }
    }
}

TEST(ResampleTest, ReducingOnlyTheWidthInterpolatesInsteadOfAveraging) {
    RasterImage image(3, 1, 24, ImageFormat::Bmp);
    const std::uint8_t levels[] = {0, 100, 201};
    FillRgb(image, [&](int x, int) { return Gray(levels[x]); });
    ASSERT_TRUE(image.Rescale(2, 1, RescaleMode::Smooth));
    // Column 0 samples pixel 0 (an area average would mix in pixel 1); column 1 sits halfway
    // between pixels 1 and 2: trunc(150.5).
    EXPECT_TRUE(SameColor(image.ColorAt(0, 0), Gray(0)));
    EXPECT_TRUE(SameColor(image.ColorAt(1, 0), Gray(150)));
}

TEST(ResampleTest, SmoothRescaleToTheSameSizeReproducesTheImage) {
    for (int bpp : {24, 8, 4, 1}) {
        SCOPED_TRACE(bpp);
        RasterImage image(7, 5, bpp, ImageFormat::Bmp);
        FillPattern(image);
        RasterImage before(image, true, true, true);
        // The same size must give the input back exactly at every depth, paletted ones included.
        ASSERT_TRUE(image.Rescale(7, 5, RescaleMode::Smooth));
        EXPECT_TRUE(SamePicture(before, image));
    }
}

TEST(ResampleTest, SmoothEnlargingRepeatsTheLastRowAndColumn) {
    RasterImage image(2, 2, 24, ImageFormat::Bmp);
    const std::uint8_t levels[2][2] = {{0, 100}, {200, 40}};  // [y][x]
    FillRgb(image, [&](int x, int y) { return Gray(levels[y][x]); });
    ASSERT_TRUE(image.Rescale(4, 4, RescaleMode::Smooth));
    // Sample positions are multiples of 0.5 along each axis, and positions past the last pixel
    // repeat it. Worked example for (1, 1): the rows at x = 0.5 give 50 and 120, and halfway
    // between them is 85.
    const std::uint8_t expected[4][4] = {
        {0, 50, 100, 100},
        {100, 85, 70, 70},
        {200, 120, 40, 40},
        {200, 120, 40, 40},
    };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(image.ColorAt(x, y).rgbRed, expected[y][x]) << "(" << x << ", " << y << ")";
        }
    }
}

TEST(ResampleTest, PalettedSmoothRescaleKeepsThePaletteAndTakesTheNearestEntry) {
    RasterImage image(2, 1, 8, ImageFormat::Gif);
    image.SetPaletteQuad(1, Gray(255));
    image.SetPaletteQuad(2, Gray(128));
    image.SetPaletteQuad(3, Bgr(0, 0, 255));
    image.SetIndexAt(0, 0, 0);
    image.SetIndexAt(1, 0, 1);
    RasterImage before(image, true, true, true);
    // 3 wide from 2: sample positions 0, 2/3 and 4/3, the last clamped to pixel 1, which gives the
    // levels named below.
    ASSERT_TRUE(image.Rescale(3, 1, RescaleMode::Smooth));
    ASSERT_EQ(image.BitsPerPixel(), 8);
    // All 256 entries must survive, not only the ones in use.
    for (int i = 0; i < 256; ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        EXPECT_TRUE(SameColor(image.GetPaletteQuad(index), before.GetPaletteQuad(index))) << i;
    }
    // Interpolated levels 0, 170, 255: 170 lies nearer 128 than 255.
    EXPECT_EQ(image.IndexAt(0, 0), 0);
    EXPECT_EQ(image.IndexAt(1, 0), 2);
    EXPECT_EQ(image.IndexAt(2, 0), 1);
}

TEST(ResampleTest, AlphaPlaneIsSampledByNearestNeighbourInEveryPath) {
    struct Case {
        int bpp, newWidth, newHeight;
        RescaleMode mode;
    };
    const Case cases[] = {
        {24, 3, 2, RescaleMode::Smooth},   // box filter
        {24, 12, 9, RescaleMode::Smooth},  // bilinear
        {24, 3, 9, RescaleMode::Nearest},
        {8, 3, 2, RescaleMode::Smooth},
        {8, 12, 9, RescaleMode::Nearest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bpp to " + std::to_string(c.newWidth) + "x" + std::to_string(c.newHeight));
        RasterImage image(6, 4, c.bpp, ImageFormat::Png);
        FillPattern(image);
        AddPatternAlpha(image);
        RasterImage source(image, true, true, true);
        ASSERT_TRUE(image.Rescale(c.newWidth, c.newHeight, c.mode));
        ASSERT_TRUE(image.HasAlphaPlane());
        // The expected source position is the result position times the scale, truncated, for
        // reductions and enlargements alike. Worked example for 6 to 12 across: xScale is 0.5, so
        // x = 5 reads source column 2.
        const float xScale = 6.0f / c.newWidth, yScale = 4.0f / c.newHeight;
        for (int y = 0; y < c.newHeight; ++y) {
            for (int x = 0; x < c.newWidth; ++x) {
                const int sourceX = static_cast<int>(static_cast<float>(x) * xScale);
                const int sourceY = static_cast<int>(static_cast<float>(y) * yScale);
                EXPECT_EQ(image.AlphaAt(x, y), source.AlphaAt(sourceX, sourceY)) << x << "," << y;
            }
        }
        if (c.bpp == 24) {
            EXPECT_EQ(image.GetColorType(), ColorType::RgbAlpha);
        }
    }
}

TEST(ResampleTest, AttributesSurviveAndTheSelectionPlaneIsDropped) {
    for (RescaleMode mode : {RescaleMode::Smooth, RescaleMode::Nearest}) {
        for (int bpp : {24, 8}) {
            SCOPED_TRACE(bpp);
            RasterImage image(8, 6, bpp, ImageFormat::Jpeg);
            FillPattern(image);
            image.SetCompressionQuality(40);
            image.SetDpiX(300);
            image.SetTransparentIndex(3);
            // The selection gets a rectangle so that there is a plane for Rescale to drop.
            image.CreateSelectionPlane();
            image.SelectRect(0, 0, 4, 4);
            ASSERT_TRUE(image.Rescale(3, 2, mode));
            EXPECT_EQ(image.CompressionQuality(), 40);
            EXPECT_EQ(image.DpiX(), 300);
            EXPECT_EQ(image.TransparentIndex(), 3);
            EXPECT_EQ(image.Format(), ImageFormat::Jpeg);
            EXPECT_FALSE(image.HasSelectionPlane());
        }
    }
}

// One colour in, the same colour out, wherever the scales make the arithmetic exact (whole
// reduction factors for the box filter, halves and quarters for interpolation), and always for
// the paths that do not average.
TEST(ResampleTest, UniformImagesStayUniform) {
    struct Case {
        int bpp, width, height, newWidth, newHeight;
        RescaleMode mode;
    };
    const Case cases[] = {
        {24, 3000, 2000, 30, 20, RescaleMode::Smooth},  // box filter; sums beyond 32 bits
        {24, 3000, 2000, 1, 1, RescaleMode::Smooth},
        {24, 5184, 3456, 2592, 1728, RescaleMode::Smooth},
        {24, 10, 8, 4, 2, RescaleMode::Smooth},
        {24, 9, 7, 18, 14, RescaleMode::Smooth},  // bilinear
        {24, 40, 3, 10, 12, RescaleMode::Smooth},
        {24, 3000, 20, 7, 33, RescaleMode::Nearest},
        {24, 9, 7, 23, 31, RescaleMode::Nearest},
        {8, 90, 70, 23, 31, RescaleMode::Smooth},
        {4, 9, 7, 23, 3, RescaleMode::Nearest},
    };
    // Three different channel levels, so a swap between channels would show in the result.
    const RGBQUAD colour = Bgr(251, 250, 249);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bpp " + SizeName(c.width, c.height, c.newWidth, c.newHeight));
        RasterImage image(c.width, c.height, c.bpp, ImageFormat::Bmp);
        if (c.bpp == 24) {
            FillRgb(image, colour);
        } else {
            // Paletted images put the colour at entry 5 and set every pixel to that index, so the
            // expected result is that colour everywhere.
            image.SetPaletteQuad(5, colour);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) image.SetIndexAt(x, y, 5);
            }
        }
        ASSERT_TRUE(image.Rescale(c.newWidth, c.newHeight, c.mode));
        ASSERT_EQ(image.Width(), c.newWidth);
        ASSERT_EQ(image.Height(), c.newHeight);
        EXPECT_TRUE(UniformWithin(image, colour));
    }
}

// At fractional scales the truncated fixed-point weights (box filter) and the truncated float
// blend (interpolation) may lose one level, never more; every row and column of the result is
// written, also on images far wider or taller than the result.
TEST(ResampleTest, FractionalScalesStayWithinOneLevelOfAUniformImage) {
    struct Case {
        int width, height, newWidth, newHeight;
    };
    // Extreme one-sided scales: 20000 columns into 7, nearly 1:1 at 65535 to 65534 in either
    // direction, and enlargements such as 1x1 to 1x15.
    const Case cases[] = {{20000, 3, 7, 1}, {65535, 2, 65534, 1}, {2, 65535, 1, 65534}, {1001, 7, 1000, 2},
                          {97, 61, 13, 7},  {6000, 5, 1600, 3},   {9, 7, 23, 31},       {1, 1, 1, 15}};
    for (const Case& c : cases) {
        // Levels 1, 100 and 255 cover the bottom, middle and top of the range.
        for (std::uint8_t level : {std::uint8_t{1}, std::uint8_t{100}, std::uint8_t{255}}) {
            SCOPED_TRACE(SizeName(c.width, c.height, c.newWidth, c.newHeight) + " level " + std::to_string(level));
            RasterImage image(c.width, c.height, 24, ImageFormat::Bmp);
            FillRgb(image, Gray(level));
            ASSERT_TRUE(image.Rescale(c.newWidth, c.newHeight, RescaleMode::Smooth));
            EXPECT_TRUE(UniformWithin(image, Gray(level), 1));
        }
    }
}

TEST(ResampleTest, BoxFilterFollowsTheExactAreaAverage) {
    struct Case {
        int width, height, newWidth, newHeight;
    };
    const Case cases[] = {{97, 61, 13, 7}, {640, 480, 100, 75}, {1000, 10, 3, 3}, {300, 200, 299, 199},
                          {7, 7, 2, 3},    {50, 40, 49, 3},     {20000, 3, 7, 1}};
    std::mt19937 random(12345);
    for (const Case& c : cases) {
        for (bool noise : {false, true}) {
            SCOPED_TRACE(SizeName(c.width, c.height, c.newWidth, c.newHeight) + (noise ? " noise" : " gradient"));
            std::vector<std::uint8_t> levels(static_cast<std::size_t>(c.width) * c.height);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    // A ramp across the width plus a per-row offset, wrapped into 0 to 255; every
                    // case is wider than 1, so the division by width - 1 is defined.
                    const int gradient = (x * 255 / (c.width - 1) + y * 7) % 256;
                    levels[static_cast<std::size_t>(y) * c.width + x] =
                        static_cast<std::uint8_t>(noise ? random() % 256 : gradient);
                }
            }
            RasterImage image(c.width, c.height, 24, ImageFormat::Bmp);
            FillRgb(image, [&](int x, int y) {
                const std::uint8_t level = levels[static_cast<std::size_t>(y) * c.width + x];
                // Blue and green carry the level and red its complement, so red is checked against
                // 255 - expected.
                return Bgr(level, level, 255 - level);
            });
            ASSERT_TRUE(image.Rescale(c.newWidth, c.newHeight, RescaleMode::Smooth));
            for (int y = 0; y < c.newHeight; ++y) {
                for (int x = 0; x < c.newWidth; ++x) {
                    const double expected = AreaAverage(levels, c.width, c.height, c.newWidth, c.newHeight, x, y);
                    const RGBQUAD colour = image.ColorAt(x, y);
                    // The tolerance of 1.5 admits truncation to a whole level plus the fixed-point
                    // error; green must equal blue exactly.
                    ASSERT_NEAR(colour.rgbBlue, expected, 1.5) << "(" << x << ", " << y << ")";
                    ASSERT_EQ(colour.rgbGreen, colour.rgbBlue);
                    ASSERT_NEAR(colour.rgbRed, 255 - expected, 1.5) << "(" << x << ", " << y << ")";
                }
            }
        }
    }
}

// The 24-bit paths work on rows, the paletted ones pixel by pixel through the palette; on gray
// pictures (identity palette) both must give the same levels.
TEST(ResampleTest, RowPathsAgreeWithThePerPixelPalettedPaths) {
    struct Case {
        int newWidth, newHeight;
        RescaleMode mode;
    };
    // 13x9 is taken to enlargements, one-direction reductions, its own size and 1x1, each in the
    // mode given.
    const Case cases[] = {{29, 20, RescaleMode::Smooth}, {5, 20, RescaleMode::Smooth}, {30, 4, RescaleMode::Smooth},
                          {13, 9, RescaleMode::Smooth},  {4, 3, RescaleMode::Nearest}, {29, 20, RescaleMode::Nearest},
                          {1, 1, RescaleMode::Nearest}};
    std::mt19937 random(99);
    std::vector<std::uint8_t> levels(13 * 9);
    for (std::uint8_t& level : levels) level = static_cast<std::uint8_t>(random() % 256);
    auto levelAt = [&](int x, int y) { return levels[static_cast<std::size_t>(y) * 13 + x]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(SizeName(13, 9, c.newWidth, c.newHeight));
        RasterImage rgb(13, 9, 24, ImageFormat::Bmp);
        FillRgb(rgb, [&](int x, int y) { return Gray(levelAt(x, y)); });
        RasterImage paletted(13, 9, 8, ImageFormat::Bmp);
        FillGrayPaletted(paletted, levelAt);
        ASSERT_TRUE(rgb.Rescale(c.newWidth, c.newHeight, c.mode));
        ASSERT_TRUE(paletted.Rescale(c.newWidth, c.newHeight, c.mode));
        for (int y = 0; y < c.newHeight; ++y) {
            for (int x = 0; x < c.newWidth; ++x) {
                const RGBQUAD colour = rgb.ColorAt(x, y);
                // With the identity palette a pixel's index equals its grey level, so the index is
                // compared directly with the 24-bit blue.
                ASSERT_EQ(colour.rgbBlue, paletted.IndexAt(x, y)) << "(" << x << ", " << y << ")";
                ASSERT_EQ(colour.rgbRed, colour.rgbBlue);
            }
        }
    }
}

// Grey-level pictures (the identity ramp) are resampled as one channel; under a shuffled ramp
// the same picture goes through the palette pixel by pixel. Both must give the same levels at
// every kind of scale, the reductions in both directions included (which 24-bit pictures take
// through the box filter, so the row test above cannot cover them).
TEST(ResampleTest, GreyLevelsGiveWhatTheirPaletteGivesAtEveryScale) {
    struct Case {
        int newWidth, newHeight;
        RescaleMode mode;
    };
    const Case cases[] = {{18, 11, RescaleMode::Smooth}, {19, 12, RescaleMode::Smooth}, {12, 9, RescaleMode::Smooth},
                          {61, 40, RescaleMode::Smooth}, {37, 23, RescaleMode::Smooth}, {13, 30, RescaleMode::Smooth},
                          {1, 1, RescaleMode::Smooth},   {18, 11, RescaleMode::Nearest}, {61, 40, RescaleMode::Nearest},
                          {5, 23, RescaleMode::Nearest}};
    std::mt19937 random(7);
    std::vector<std::uint8_t> levels(37 * 23);
    for (std::uint8_t& level : levels) level = static_cast<std::uint8_t>(random() % 256);
    auto levelAt = [&](int x, int y) { return levels[static_cast<std::size_t>(y) * 37 + x]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(SizeName(37, 23, c.newWidth, c.newHeight) + (c.mode == RescaleMode::Smooth ? " smooth" : " nearest"));
        RasterImage gray(37, 23, 8, ImageFormat::Jpeg);
        FillGrayPaletted(gray, levelAt);
        RasterImage shuffled(37, 23, 8, ImageFormat::Jpeg);
        FillShuffledGray(shuffled, levelAt, 11);
        // Preconditions: the identity ramp counts as grey levels, the shuffled palette does not.
        ASSERT_TRUE(gray.HoldsGrayLevels());
        ASSERT_FALSE(shuffled.HoldsGrayLevels());
        ASSERT_TRUE(gray.Rescale(c.newWidth, c.newHeight, c.mode));
        ASSERT_TRUE(shuffled.Rescale(c.newWidth, c.newHeight, c.mode));
        // The result must still hold grey levels, and both images must show the same level at
        // every pixel.
        EXPECT_TRUE(gray.HoldsGrayLevels());
        EXPECT_TRUE(SameGrayLevels(shuffled, gray));
    }
}

TEST(ResampleTest, CancelledRescaleStillReplacesTheImageWithUnreachedRowsBlack) {
    for (RescaleMode mode : {RescaleMode::Nearest, RescaleMode::Smooth}) {
        RasterImage image(8, 8, 24, ImageFormat::Bmp);
        FillRgb(image, Gray(200));
        // The cancel flag is set before the call: Rescale still returns true with the new 16x12
        // size, and every pixel of it is expected to be black.
        image.Attributes().cancelRequested = 1;
        ASSERT_TRUE(image.Rescale(16, 12, mode));
        EXPECT_EQ(image.Width(), 16);
        EXPECT_EQ(image.Height(), 12);
        EXPECT_TRUE(UniformWithin(image, Gray(0)));
    }
}

TEST(ResampleTest, PacedRescaleKeepsAnImageOfTheSameSizeAndOtherwiseMatchesRescale) {
    RasterImage image(9, 6, 24, ImageFormat::Bmp);
    FillPattern(image);
    image.CreateSelectionPlane();
    image.SelectRect(1, 1, 3, 3);
    // A call at the current size returns true and leaves the image as it was.
    ASSERT_TRUE(image.RescalePaced(9, 6, RescaleMode::Nearest, 0));
    EXPECT_TRUE(image.HasSelectionPlane());  // untouched, not rebuilt

    RasterImage paced(image, true, false, false);
    RasterImage plain(image, true, false, false);
    // At a new size the paced call must produce the same picture as Rescale.
    ASSERT_TRUE(paced.RescalePaced(4, 13, RescaleMode::Nearest, 1));
    ASSERT_TRUE(plain.Rescale(4, 13, RescaleMode::Nearest));
    EXPECT_TRUE(SamePicture(plain, paced));
}

}  // namespace
}  // namespace kelvara::test
