// Test images filled row by row (fast enough for photo-sized 24-bit images), gray paletted
// twins of them, and a check that an image holds one colour everywhere.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <random>

#include "imaging/RasterImage.h"

namespace kelvara::test {

inline RGBQUAD Bgr(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    RGBQUAD quad;
    quad.rgbBlue = blue;
    quad.rgbGreen = green;
    quad.rgbRed = red;
    return quad;
}

inline RGBQUAD Gray(std::uint8_t level) { return Bgr(level, level, level); }

// Sets every pixel (x, y) of an allocated 24-bit image to colourOf(x, y).
template <typename ColourOf>
void FillRgb(RasterImage& image, ColourOf colourOf) {
    for (int y = 0; y < image.Height(); ++y) {
        std::uint8_t* pixel = image.Row(y);
        for (int x = 0; x < image.Width(); ++x, pixel += 3) {
            const RGBQUAD colour = colourOf(x, y);
            pixel[0] = colour.rgbBlue;
            pixel[1] = colour.rgbGreen;
            pixel[2] = colour.rgbRed;
        }
    }
}

inline void FillRgb(RasterImage& image, RGBQUAD colour) {
    FillRgb(image, [colour](int, int) { return colour; });
}

// Gives an allocated 8-bit image the identity gray palette and the index levelOf(x, y) at (x, y).
template <typename LevelOf>
void FillGrayPaletted(RasterImage& image, LevelOf levelOf) {
    image.SetGrayRamp();
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) image.SetIndexAt(x, y, levelOf(x, y));
    }
}

// Gives an allocated 8-bit image the grey picture levelOf(x, y) under a shuffled grey ramp
// (entry i holds some level other than i for most i): the same picture as FillGrayPaletted
// gives, but one that operations must take through the palette, pixel by pixel.
template <typename LevelOf>
void FillShuffledGray(RasterImage& image, LevelOf levelOf, std::uint32_t seed) {
    std::array<std::uint8_t, 256> levelOfEntry;
    std::iota(levelOfEntry.begin(), levelOfEntry.end(), std::uint8_t{0});
    std::mt19937 random(seed);
    std::shuffle(levelOfEntry.begin(), levelOfEntry.end(), random);
    std::array<std::uint8_t, 256> entryOfLevel{};
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t level = levelOfEntry[static_cast<std::size_t>(i)];
        image.SetPaletteRgba(static_cast<std::uint8_t>(i), level, level, level, 0);
        entryOfLevel[level] = static_cast<std::uint8_t>(i);
    }
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) image.SetIndexAt(x, y, entryOfLevel[levelOf(x, y)]);
    }
}

// Two 8-bit pictures hold the same grey levels (read through their palettes) at every pixel.
inline ::testing::AssertionResult SameGrayLevels(const RasterImage& expected, const RasterImage& actual) {
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height()) {
        return ::testing::AssertionFailure() << "sizes differ: " << expected.Width() << "x" << expected.Height()
                                             << " and " << actual.Width() << "x" << actual.Height();
    }
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) {
            const RGBQUAD want = expected.ColorAt(x, y);
            const RGBQUAD got = actual.ColorAt(x, y);
            if (want.rgbRed != got.rgbRed || want.rgbGreen != got.rgbGreen || want.rgbBlue != got.rgbBlue) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): level "
                                                     << int{got.rgbGreen} << " instead of " << int{want.rgbGreen};
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Every pixel's colour is within `tolerance` of `expected` in each channel.
inline ::testing::AssertionResult UniformWithin(const RasterImage& image, RGBQUAD expected, int tolerance = 0) {
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const RGBQUAD colour = image.ColorAt(x, y);
            const int differences[3] = {colour.rgbBlue - expected.rgbBlue, colour.rgbGreen - expected.rgbGreen,
                                        colour.rgbRed - expected.rgbRed};
            for (int difference : differences) {
                if (difference > tolerance || difference < -tolerance) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is (b " << int{colour.rgbBlue} << ", g "
                           << int{colour.rgbGreen} << ", r " << int{colour.rgbRed} << ")";
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kelvara::test
