// Reads the rows of a RasterImage's pixel block (1, 4, 8 or 24 bits, bottom-up) as
// 0xFFRRGGBB pixels for drawing surfaces. The palette is resolved once, so the row loops do a
// table look-up per pixel and nothing else.
#pragma once

#include <QRgb>

#include <array>
#include <cstdint>

#include "imaging/RasterImage.h"

namespace kelvara {

class DibRowConverter {
public:
    explicit DibRowConverter(const RasterImage& image);

    int Depth() const { return depth_; }
    bool Paletted() const { return depth_ < 24; }

    // Palette index of pixel x of a row of a paletted image.
    std::uint8_t IndexIn(const std::uint8_t* row, int x) const {
        switch (depth_) {
            case 8: return row[x];
            case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
            default: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }

    // Pixel x of a row as an opaque colour.
    QRgb PixelIn(const std::uint8_t* row, int x) const {
        if (depth_ == 24) {
            const std::uint8_t* pixel = row + 3 * static_cast<std::int64_t>(x);
            return qRgb(pixel[2], pixel[1], pixel[0]);
        }
        return palette_[IndexIn(row, x)];
    }

    QRgb PaletteColor(std::uint8_t index) const { return palette_[index]; }

    // Writes `count` pixels of memory row y, starting at column firstColumn, to `out`. The
    // caller keeps the span inside the image.
    void ConvertRow(int y, int firstColumn, int count, QRgb* out) const;

private:
    const RasterImage& image_;
    int depth_ = 0;
    // Entries beyond the image's palette stay black, so any index can be looked up.
    std::array<QRgb, 256> palette_{};
};

}  // namespace kelvara
