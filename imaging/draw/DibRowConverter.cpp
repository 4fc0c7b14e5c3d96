/*
 * Converts rows of a RasterImage to opaque QRgb values. The constructor copies at most 256 palette
 * entries into a fixed table once. ConvertRow then chooses by depth between reordering 24-bit
 * bytes, a direct 8-bit look-up, and IndexIn unpacking.
 */
#include "imaging/draw/DibRowConverter.h"

#include <algorithm>

namespace kelvara {

DibRowConverter::DibRowConverter(const RasterImage& image) : image_(image), depth_(image.BitsPerPixel()) {
    palette_.fill(qRgb(0, 0, 0));
    // The cap keeps the 8-bit index cast and the fixed array in range.
    const std::uint32_t entries = std::min<std::uint32_t>(image.PaletteCount(), 256);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const RGBQUAD quad = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        palette_[i] = qRgb(quad.rgbRed, quad.rgbGreen, quad.rgbBlue);
    }
}

void DibRowConverter::ConvertRow(int y, int firstColumn, int count, QRgb* out) const {
    const std::uint8_t* row = image_.Row(y);
    switch (depth_) {
        case 24: {
            const std::uint8_t* pixel = row + 3 * static_cast<std::int64_t>(firstColumn);
            // The bytes are stored blue, green, red.
            for (int i = 0; i < count; ++i, pixel += 3) out[i] = qRgb(pixel[2], pixel[1], pixel[0]);
            break;
        }
        case 8:
            for (int i = 0; i < count; ++i) out[i] = palette_[row[firstColumn + i]];
            break;
        default:
            for (int i = 0; i < count; ++i) out[i] = palette_[IndexIn(row, firstColumn + i)];
            break;
    }
}

}  // namespace kelvara
