// Small pixel helpers shared by the image library's pixel, plane and transform code.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/RasterImage.h"

namespace kelvara {

// Integer luminance weights shared by every grey conversion of the library.
inline std::uint8_t GrayOf(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return static_cast<std::uint8_t>((blue * 11 + green * 59 + red * 30) / 100);
}

inline std::uint8_t GrayOf(RGBQUAD color) { return GrayOf(color.rgbBlue, color.rgbGreen, color.rgbRed); }

// Zeroes a freshly allocated image's pixel rows (row padding included), so that results
// written pixel by pixel, or row by row without their padding, hold no stray bytes.
inline void ZeroPixelBlock(RasterImage& image) {
    if (image.HasPixels()) std::memset(image.PixelBits(), 0, image.Header().biSizeImage);
}

}  // namespace kelvara
