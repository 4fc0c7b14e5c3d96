// Palette access and the palette builders the decoders use. Every entry access is checked
// against the palette size, so a bad index from a file never reaches past the palette.
#include "imaging/RasterImage.h"

#include <algorithm>
#include <cstring>

namespace kelvara {
namespace {

RGBQUAD Quad(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    RGBQUAD quad;
    quad.rgbRed = red;
    quad.rgbGreen = green;
    quad.rgbBlue = blue;
    return quad;
}

// The standard sixteen colours, in their customary order.
const RGBQUAD kStandardSixteen[16] = {
    Quad(0, 0, 0),       Quad(128, 0, 0),     Quad(0, 128, 0),   Quad(128, 128, 0),
    Quad(0, 0, 128),     Quad(128, 0, 128),   Quad(0, 128, 128), Quad(192, 192, 192),
    Quad(128, 128, 128), Quad(255, 0, 0),     Quad(0, 255, 0),   Quad(255, 255, 0),
    Quad(0, 0, 255),     Quad(255, 0, 255),   Quad(0, 255, 255), Quad(255, 255, 255),
};

}  // namespace

// The palette sits straight after the header, biSize bytes into the pixel block. A biClrUsed of
// zero marks a true-colour image throughout this class, so such images report no palette.
std::uint8_t* RasterImage::PaletteData() const {
    if (dib_ == nullptr || header_.biClrUsed == 0) return nullptr;
    return dib_ + header_.biSize;
}

// Entry index starts at byte index * 4 and holds blue, green, red and reserved bytes; the copy
// happens only for an index below biClrUsed.
RGBQUAD RasterImage::GetPaletteQuad(std::uint8_t index) const {
    RGBQUAD quad;
    const std::uint8_t* palette = PaletteData();
    if (palette != nullptr && index < header_.biClrUsed) std::memcpy(&quad, palette + index * 4, sizeof quad);
    return quad;
}

bool RasterImage::GetPaletteRgb(std::uint8_t index, std::uint8_t* red, std::uint8_t* green,
                                std::uint8_t* blue) const {
    // An index beyond the palette (from a damaged file) reads as black rather than past it.
    const bool valid = PaletteData() != nullptr && index < header_.biClrUsed;
    // Validity is returned separately so a caller can tell a real entry from a fallback; any
    // output pointer may be null to skip that channel.
    const RGBQUAD quad = GetPaletteQuad(index);
    if (red != nullptr) *red = quad.rgbRed;
    if (green != nullptr) *green = quad.rgbGreen;
    if (blue != nullptr) *blue = quad.rgbBlue;
    return valid;
}

// Alpha goes into the entry's reserved byte; as with every setter here, an index past the palette
// is ignored.
void RasterImage::SetPaletteRgba(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                 std::uint8_t alpha) {
    RGBQUAD quad = Quad(red, green, blue);
    quad.rgbReserved = alpha;
    SetPaletteQuad(index, quad);
}

void RasterImage::SetPaletteQuad(std::uint8_t index, RGBQUAD quad) {
    std::uint8_t* palette = PaletteData();
    if (palette != nullptr && index < header_.biClrUsed) std::memcpy(palette + index * 4, &quad, sizeof quad);
}

void RasterImage::SetPaletteColorRef(std::uint8_t index, COLORREF color) {
    SetPaletteQuad(index, ColorRefToQuad(color));
}

// A missing green array falls back to red and a missing blue one to green, so red alone gives a
// grey palette. At most biClrUsed entries are written and reserved bytes are left as they were.
void RasterImage::SetPaletteFromChannels(int count, const std::uint8_t* red, const std::uint8_t* green,
                                         const std::uint8_t* blue) {
    std::uint8_t* palette = PaletteData();
    if (palette == nullptr || red == nullptr) return;
    if (green == nullptr) green = red;
    if (blue == nullptr) blue = green;
    const int entries = std::min(count, static_cast<int>(header_.biClrUsed));
    for (int i = 0; i < entries; ++i, palette += 4) {
        palette[0] = blue[i];
        palette[1] = green[i];
        palette[2] = red[i];
    }
}

// Triples arrive as red, green, blue and are stored reversed; the count is capped at biClrUsed as
// above.
void RasterImage::SetPaletteFromTriples(const std::uint8_t* rgb, int count) {
    std::uint8_t* palette = PaletteData();
    if (palette == nullptr || rgb == nullptr) return;
    const int entries = std::min(count, static_cast<int>(header_.biClrUsed));
    for (int i = 0; i < entries; ++i, palette += 4, rgb += 3) {
        palette[0] = rgb[2];
        palette[1] = rgb[1];
        palette[2] = rgb[0];
    }
}

// Whole entries are copied, reserved bytes included, capped at PaletteBytes() so a longer array
// never runs past the palette.
void RasterImage::SetPaletteFromQuads(const RGBQUAD* quads, int count) {
    std::uint8_t* palette = PaletteData();
    if (palette == nullptr || quads == nullptr || count <= 0) return;
    const std::int64_t bytes = std::min<std::int64_t>(std::int64_t{count} * 4, PaletteBytes());
    std::memcpy(palette, quads, static_cast<std::size_t>(bytes));
}

void RasterImage::SetGrayRamp() {
    std::uint8_t* palette = PaletteData();
    if (palette == nullptr) return;
    const std::uint32_t entries = header_.biClrUsed;
    // Integer step between levels: 256 entries give 1 (0 to 255), 16 entries give 17 (0, 17, ...,
    // 255), 2 entries give 255 (black and white).
    const std::uint32_t step = 255 / (entries - 1);
    for (std::uint32_t i = 0; i < entries; ++i, palette += 4) {
        const auto level = static_cast<std::uint8_t>(i * step);
        palette[0] = palette[1] = palette[2] = level;
    }
}

// Entry i must have all three channels equal to i, so only a step-1 ramp passes; SetGrayRamp makes
// one for 256 entries, while its 16-entry ramp fails at entry 1.
bool RasterImage::HasGrayPalette() const {
    const std::uint8_t* palette = PaletteData();
    if (palette == nullptr) return false;
    for (std::uint32_t i = 0; i < header_.biClrUsed; ++i, palette += 4) {
        if (palette[0] != i || palette[1] != i || palette[2] != i) return false;
    }
    return true;
}

bool RasterImage::HoldsGrayLevels() const {
    // With an 8-bit, 256-entry identity ramp each pixel byte equals its grey level.
    return header_.biBitCount == 8 && header_.biClrUsed == 256 && HasGrayPalette();
}

// The squared distance of level v from the colour is 3v^2 - 2vS + const, S the channel sum;
// v + 1 is nearer than v exactly when 2S > 6v + 3. The nearest level is therefore
// floor((S + 1) / 3), and as 6v + 3 is odd two levels are never equally near.
std::uint8_t RasterImage::NearestGrayLevel(RGBQUAD color) {
    const int sum = color.rgbBlue + color.rgbGreen + color.rgbRed;
    // Example: channels 10, 20 and 31 sum to 61, and (61 + 1) / 3 = 20 in integer division.
    return static_cast<std::uint8_t>((sum + 1) / 3);
}

// Every pixel holding either index is relabelled after the entries trade places, so the picture
// looks the same. Equal or out-of-range indices do nothing.
void RasterImage::SwapPaletteIndices(std::uint8_t a, std::uint8_t b) {
    std::uint8_t* palette = PaletteData();
    if (palette == nullptr || a >= header_.biClrUsed || b >= header_.biClrUsed || a == b) return;
    std::swap_ranges(palette + a * 4, palette + a * 4 + 4, palette + b * 4);
    const int width = Width();
    for (int y = 0; y < Height(); ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = IndexAt(x, y);
            if (index == a) {
                SetIndexAt(x, y, b);
            } else if (index == b) {
                SetIndexAt(x, y, a);
            }
        }
    }
}

// Only true-colour rows are touched. Bytes 0 and 2 of each 3-byte pixel swap within min(length,
// rowStride); a partial pixel at the end is skipped, so 8 bytes swap the pixels at 0 and 3 only.
void RasterImage::SwapRedBlue(std::uint8_t* row, int length) const {
    if (row == nullptr || header_.biClrUsed != 0) return;
    const int bytes = std::min(length, attributes_.rowStride);
    for (int i = 0; i + 2 < bytes; i += 3) std::swap(row[i], row[i + 2]);
}

RGBQUAD RasterImage::ColorRefToQuad(COLORREF color) { return Quad(RedOf(color), GreenOf(color), BlueOf(color)); }

COLORREF RasterImage::QuadToColorRef(RGBQUAD quad) { return MakeColorRef(quad.rgbRed, quad.rgbGreen, quad.rgbBlue); }

// Each channel becomes (old * (100 - share) + tint * share) / 100: old 200, tint 0 at 25 percent
// gives 150. Only the palette changes, so true-colour images are left as they are.
void RasterImage::TintPalette(COLORREF color, int percent) {
    std::uint8_t* palette = PaletteData();
    if (palette == nullptr) return;
    // A negative share would push channels outside a byte.
    const int share = std::clamp(percent, 0, 100);
    const int tint[3] = {BlueOf(color), GreenOf(color), RedOf(color)};
    for (std::uint32_t i = 0; i < header_.biClrUsed; ++i, palette += 4) {
        for (int channel = 0; channel < 3; ++channel) {
            palette[channel] = static_cast<std::uint8_t>((palette[channel] * (100 - share) + tint[channel] * share) / 100);
        }
    }
}

void RasterImage::LoadFixedPalette() {
    if (PaletteData() == nullptr) return;
    // Two entries get black and white, sixteen the standard colours; any other count takes the
    // 256-entry layout, where SetPaletteQuad drops entries past the palette's end.
    switch (header_.biClrUsed) {
        case 2:
            SetPaletteQuad(0, kStandardSixteen[0]);
            SetPaletteQuad(1, kStandardSixteen[15]);
            return;
        case 16:
            SetPaletteFromQuads(kStandardSixteen, 16);
            return;
        default: break;
    }
    // 256 entries: the first eight standard colours, a 6 x 6 x 6 colour cube, then 32 greys.
    SetPaletteFromQuads(kStandardSixteen, 8);
    int index = 8;
    // Cube levels are 0, 51, ..., 255 per channel, filling entries 8 to 223 with red varying
    // slowest.
    for (int red = 0; red < 6; ++red) {
        for (int green = 0; green < 6; ++green) {
            for (int blue = 0; blue < 6; ++blue) {
                SetPaletteQuad(static_cast<std::uint8_t>(index++),
                               Quad(static_cast<std::uint8_t>(red * 51), static_cast<std::uint8_t>(green * 51),
                                    static_cast<std::uint8_t>(blue * 51)));
            }
        }
    }
    // The remaining 32 entries, 224 to 255, get greys 4, 12, ..., 252.
    for (int level = 0; index < 256; ++level) {
        const auto gray = static_cast<std::uint8_t>(4 + level * 8);
        SetPaletteQuad(static_cast<std::uint8_t>(index++), Quad(gray, gray, gray));
    }
}

}  // namespace kelvara
