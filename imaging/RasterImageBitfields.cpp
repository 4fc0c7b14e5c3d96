// Conversion of 16- and 32-bit bit-field pixels into this image's 24-bit rows.
#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/RasterImage.h"

namespace kelvara {
namespace {

// One channel of a bit-field layout: where its bits sit and how many there are, taken from
// its own mask so that hostile masks can never produce a negative or oversized shift.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;

    explicit Channel(std::uint32_t channelMask) : mask(channelMask) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        width = std::bit_width(mask >> shift);
    }

    // Five- and six-bit channels are widened by a plain shift (31 -> 248, 63 -> 252), as
    // the 5-5-5 and 5-6-5 layouts are, so a photo processed again matches its stored outputs.
    std::uint8_t Extract(std::uint32_t value) const {
        const std::uint32_t bits = (value & mask) >> shift;
        if (width >= 8) return static_cast<std::uint8_t>(bits >> (width - 8));
        return static_cast<std::uint8_t>(bits << (8 - width));
    }
};

struct Layout {
    Channel red;
    Channel green;
    Channel blue;
};

std::uint32_t ReadPixel(const std::uint8_t* source, int bytesPerPixel) {
    if (bytesPerPixel == 2) return source[0] | (std::uint32_t{source[1]} << 8);
    return source[0] | (std::uint32_t{source[1]} << 8) | (std::uint32_t{source[2]} << 16) |
           (std::uint32_t{source[3]} << 24);
}

void ConvertPixel(const Layout& layout, const std::uint8_t* source, int bytesPerPixel,
                  std::uint8_t* destination) {
    const std::uint32_t value = ReadPixel(source, bytesPerPixel);
    // Read before writing: in place, the destination may cover the source pixel.
    const std::uint8_t blue = layout.blue.Extract(value);
    const std::uint8_t green = layout.green.Extract(value);
    const std::uint8_t red = layout.red.Extract(value);
    destination[0] = blue;
    destination[1] = green;
    destination[2] = red;
}

// Converts one row. Pixels the source does not hold (beyond `available`) become black.
// Narrower source rows widen in place only from the end backwards; wider ones from the start.
void ConvertRow(const Layout& layout, const std::uint8_t* source, std::int64_t available, int width,
                int bytesPerPixel, bool backwards, std::uint8_t* destination) {
    const std::int64_t present = std::clamp<std::int64_t>(available / bytesPerPixel, 0, width);
    if (backwards) {
        for (int x = width - 1; x >= present; --x) std::memset(destination + 3 * x, 0, 3);
        for (std::int64_t x = present - 1; x >= 0; --x) {
            ConvertPixel(layout, source + x * bytesPerPixel, bytesPerPixel, destination + 3 * x);
        }
    } else {
        for (std::int64_t x = 0; x < present; ++x) {
            ConvertPixel(layout, source + x * bytesPerPixel, bytesPerPixel, destination + 3 * x);
        }
        for (std::int64_t x = present; x < width; ++x) std::memset(destination + 3 * x, 0, 3);
    }
}

}  // namespace

void RasterImage::BitfieldsTo24(const std::uint8_t* source, std::int64_t sourceBytes, std::uint32_t redMask,
                                std::uint32_t greenMask, std::uint32_t blueMask, std::uint8_t bpp) {
    if (source == nullptr || !HasPixels() || BitsPerPixel() != 24 || sourceBytes < 0) return;
    if (bpp != 16 && bpp != 32) return;

    const int width = Width();
    const int height = Height();
    const int bytesPerPixel = bpp / 8;
    // 16-bit rows are padded to four bytes; 32-bit rows need no padding.
    const std::int64_t sourceStride =
        bpp == 16 ? (std::int64_t{width} + 1) / 2 * 4 : std::int64_t{width} * 4;

    // Without masks a 32-bit pixel is blue, green, red in its first three bytes.
    if (bpp == 32 && redMask == 0 && greenMask == 0 && blueMask == 0) {
        redMask = 0x00FF0000;
        greenMask = 0x0000FF00;
        blueMask = 0x000000FF;
    }
    const Layout layout{Channel(redMask), Channel(greenMask), Channel(blueMask)};

    // When the source is this image's own block the rows overlap. 16-bit rows and pixels are
    // narrower than 24-bit ones, so they are converted from the end backwards; 32-bit ones are
    // wider and go forwards. Either way no source byte is overwritten before it was read.
    const bool backwards = bpp == 16;
    for (int i = 0; i < height; ++i) {
        const int y = backwards ? height - 1 - i : i;
        const std::int64_t offset = y * sourceStride;
        const std::int64_t available = sourceBytes - offset;
        std::uint8_t* row = Row(y);
        ConvertRow(layout, source + std::min(offset, sourceBytes), available, width, bytesPerPixel, backwards, row);
        // Padding last: it lies beyond this row's source and before the next row's.
        std::memset(row + 3 * width, 0, static_cast<std::size_t>(RowStride() - 3 * width));
    }
}

}  // namespace kelvara
