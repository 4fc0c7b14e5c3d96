// Patterned test images and pixel comparisons for the image library's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "imaging/RasterImage.h"

namespace kelvara::test {

inline RGBQUAD Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t reserved = 0) {
    RGBQUAD color;
    color.rgbRed = red;
    color.rgbGreen = green;
    color.rgbBlue = blue;
    color.rgbReserved = reserved;
    return color;
}

// A colour that differs for every (x, y) of a small image.
inline RGBQUAD PatternColor(int x, int y) {
    RGBQUAD color;
    color.rgbRed = static_cast<std::uint8_t>(x * 17 + 3);
    color.rgbGreen = static_cast<std::uint8_t>(y * 29 + 5);
    color.rgbBlue = static_cast<std::uint8_t>((x * 7 + y * 11) & 0xFF);
    return color;
}

// A palette index that varies with x and y within the palette size.
inline std::uint8_t PatternIndex(int x, int y, std::uint32_t paletteCount) {
    return static_cast<std::uint8_t>((x * 5 + y * 3 + x * y) % paletteCount);
}

// Gives an allocated image distinct palette entries and pixels that follow the patterns
// above. Row padding is zeroed so whole blocks can be compared.
inline void FillPattern(RasterImage& image) {
    const int width = image.Width();
    const int height = image.Height();
    std::memset(image.PixelBits(), 0, image.Header().biSizeImage);
    const std::uint32_t entries = image.PaletteCount();
    for (std::uint32_t i = 0; i < entries; ++i) {
        image.SetPaletteRgba(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 3), 0);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (entries != 0) {
                image.SetIndexAt(x, y, PatternIndex(x, y, entries));
            } else {
                image.SetColorAt(x, y, PatternColor(x, y));
            }
        }
    }
}

// Gives the image an alpha plane whose values vary with x and y.
inline void AddPatternAlpha(RasterImage& image) {
    ASSERT_TRUE(image.CreateAlphaPlane());
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) image.SetAlphaAt(x, y, static_cast<std::uint8_t>(x * 13 + y * 41 + 1));
    }
}

inline bool SameColor(RGBQUAD a, RGBQUAD b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

inline std::string Describe(RGBQUAD c) {
    return "(r " + std::to_string(c.rgbRed) + ", g " + std::to_string(c.rgbGreen) + ", b " + std::to_string(c.rgbBlue) + ")";
}

// Same size, depth, palette, pixels and alpha plane.
inline ::testing::AssertionResult SamePicture(const RasterImage& expected, const RasterImage& actual) {
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height() ||
        expected.BitsPerPixel() != actual.BitsPerPixel()) {
        return ::testing::AssertionFailure() << "size or depth differs: " << actual.Width() << "x" << actual.Height()
                                             << "x" << actual.BitsPerPixel();
    }
    for (std::uint32_t i = 0; i < expected.PaletteCount(); ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        if (!SameColor(expected.GetPaletteQuad(index), actual.GetPaletteQuad(index))) {
            return ::testing::AssertionFailure() << "palette entry " << i << " differs";
        }
    }
    if (expected.HasAlphaPlane() != actual.HasAlphaPlane()) return ::testing::AssertionFailure() << "alpha plane differs";
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) {
            const bool same = expected.PaletteCount() != 0 ? expected.IndexAt(x, y) == actual.IndexAt(x, y)
                                                           : SameColor(expected.ColorAt(x, y), actual.ColorAt(x, y));
            if (!same) return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
            if (expected.AlphaAt(x, y) != actual.AlphaAt(x, y)) {
                return ::testing::AssertionFailure() << "alpha at (" << x << ", " << y << ") differs";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kelvara::test
