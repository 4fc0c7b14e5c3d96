// Test images filled row by row (fast enough for photo-sized 24-bit images), gray paletted
// twins of them, and a check that an image holds one colour everywhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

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
