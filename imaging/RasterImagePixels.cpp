// Per-pixel access and the whole-image colour conversions (grey, warm tone, inversion, depth
// changes). The accessors are called once per pixel by the transforms, effects and
// resampling, so they stay free of allocations.
#include "imaging/RasterImage.h"
#include "imaging/PixelMath.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kelvara {
namespace {

// Keeps diffused channel values within a byte so they can be stored back as colours.
inline int ClampChannel(int value) { return std::clamp(value, 0, 255); }

// Ordered-dither thresholds for a 4 x 4 cell.
constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// One row of colour values being dithered, with the error that earlier pixels pushed into it.
struct WorkRow {
    // Channel values for one row, held as int so error arithmetic does not wrap.
    std::vector<int> red, green, blue;

    explicit WorkRow(int width) : red(width), green(width), blue(width) {}

    // Reads through ColorAt, so indexed and true-colour sources load the same way.
    void Load(const RasterImage& image, int y) {
        for (int x = 0; x < static_cast<int>(red.size()); ++x) {
            const RGBQUAD color = image.ColorAt(x, y);
            red[x] = color.rgbRed;
            green[x] = color.rgbGreen;
            blue[x] = color.rgbBlue;
        }
    }

    // Adds weight/16 of the error to pixel x, clamping each channel to a byte.
    void Spread(int x, int weight, int errorRed, int errorGreen, int errorBlue) {
        // Neighbours past either edge are skipped, so error reaching the border is dropped.
        if (x < 0 || x >= static_cast<int>(red.size())) return;
        // Integer division truncates toward zero: an error of 32 with weight 7 adds 14, and -32
        // subtracts 14.
        red[x] = ClampChannel(red[x] + errorRed * weight / 16);
        green[x] = ClampChannel(green[x] + errorGreen * weight / 16);
        blue[x] = ClampChannel(blue[x] + errorBlue * weight / 16);
    }
};

// Sets up the result of a depth change: the source's attributes (resolution, quality,
// background, format), its size at the new depth, zeroed pixels and copies of its planes.
// False when memory runs out; the source is not touched.
bool StartDepthChange(const RasterImage& source, RasterImage& result, int bits) {
    // Everything is built in result; the shown callers replace the source with TakeOver only after
    // this returns true.
    result.CopyAttributesFrom(source);
    if (result.Allocate(source.Width(), source.Height(), bits, source.Format()) == nullptr) return false;
    // Zeroed pixels mean row padding and any pixel not written read as index 0.
    ZeroPixelBlock(result);
    // Selection and alpha planes are copied only when the source has them; a failed copy fails the
    // whole change.
    if (source.HasSelectionPlane() && !result.CopySelectionFrom(source)) return false;
    return !source.HasAlphaPlane() || result.CopyAlphaFrom(source);
}

}  // namespace

// ---- Pixel access -------------------------------------------------------------------------

std::uint8_t RasterImage::IndexAt(int x, int y) const {
    // True-colour images have no indices and give 0.
    if (dib_ == nullptr || header_.biClrUsed == 0) return 0;
    if (!Contains(x, y)) {
        // Reads outside the image give the transparent index, or 0 when none is set.
        return attributes_.transparentIndex != -1 ? static_cast<std::uint8_t>(attributes_.transparentIndex) : 0;
    }
    const std::uint8_t* row = Row(y);
    switch (header_.biBitCount) {
        case 8: return row[x];
        // Two pixels per byte, the even one in the high nibble: x = 5 reads the low nibble of byte
        // 2.
        case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        // Eight pixels per byte, leftmost in the top bit: x = 10 reads byte 1 shifted right by 5.
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        default: return 0;
    }
}

RGBQUAD RasterImage::ColorAt(int x, int y) const {
    if (dib_ == nullptr || !Contains(x, y)) {
        return attributes_.transparentIndex != -1 ? TransparentColor() : attributes_.backgroundColor;
    }
    if (header_.biClrUsed != 0) return GetPaletteQuad(IndexAt(x, y));
    // True-colour pixels take three bytes in blue, green, red order; alpha comes from the
    // background colour's reserved byte.
    const std::uint8_t* pixel = Row(y) + x * 3;
    RGBQUAD color;
    color.rgbBlue = pixel[0];
    color.rgbGreen = pixel[1];
    color.rgbRed = pixel[2];
    color.rgbReserved = attributes_.backgroundColor.rgbReserved;
    return color;
}

void RasterImage::SetIndexAt(int x, int y, std::uint8_t index) {
    // Ignored for true-colour images and outside the image.
    if (dib_ == nullptr || header_.biClrUsed == 0 || !Contains(x, y)) return;
    std::uint8_t* row = Row(y);
    switch (header_.biBitCount) {
        case 8: row[x] = index; break;
        case 4: {
            std::uint8_t& byte = row[x >> 1];
            // Only this pixel's nibble changes, and only the low four bits of index are kept.
            byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | (index & 0x0F))
                           : static_cast<std::uint8_t>((byte & 0x0F) | ((index & 0x0F) << 4));
            break;
        }
        case 1: {
            // For x = 10 the mask is 0x80 >> 2 = 0x20 in byte 1; only the lowest bit of index
            // counts.
            const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
            std::uint8_t& byte = row[x >> 3];
            byte = (index & 1) ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
            break;
        }
        default: break;
    }
}

void RasterImage::SetColorAt(int x, int y, RGBQUAD color) {
    if (dib_ == nullptr || !Contains(x, y)) return;
    if (header_.biClrUsed != 0) {
        // An indexed image stores the nearest palette entry, so a colour not in the palette is
        // approximated.
        SetIndexAt(x, y, NearestPaletteIndex(color));
        return;
    }
    // True-colour pixels keep blue, green, red; the alpha byte of color is not stored.
    std::uint8_t* pixel = Row(y) + x * 3;
    pixel[0] = color.rgbBlue;
    pixel[1] = color.rgbGreen;
    pixel[2] = color.rgbRed;
}

void RasterImage::SetColorRefAt(int x, int y, COLORREF color) { SetColorAt(x, y, ColorRefToQuad(color)); }

// Squared RGB distance over every entry; an exact match returns at once, and on ties the lower
// index stays since only a strictly smaller distance replaces it.
std::uint8_t RasterImage::NearestPaletteIndex(RGBQUAD color) const {
    const std::uint8_t* palette = PaletteData();
    if (palette == nullptr) return 0;
    // Larger than any real distance (3 x 255^2), so entry 0 wins only when it is the nearest.
    int bestDistance = 200000;
    std::uint32_t best = 0;
    for (std::uint32_t i = 0; i < header_.biClrUsed; ++i, palette += 4) {
        const int blue = palette[0] - color.rgbBlue;
        const int green = palette[1] - color.rgbGreen;
        const int red = palette[2] - color.rgbRed;
        const int distance = blue * blue + green * green + red * red;
        if (distance == 0) return static_cast<std::uint8_t>(i);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

RGBQUAD RasterImage::TransparentColor() const {
    const int index = attributes_.transparentIndex;
    // Indexed images key transparency on a palette entry, true-colour ones on the background
    // colour.
    if (header_.biBitCount < 24 && index >= 0 && index <= 255) {
        return GetPaletteQuad(static_cast<std::uint8_t>(index));
    }
    return attributes_.backgroundColor;
}

// ---- Whole-image conversions --------------------------------------------------------------

bool RasterImage::ToGray() {
    if (dib_ == nullptr) return false;
    const int width = Width();
    const int height = Height();

    // True-colour images get an 8-bit grey copy with a ramp palette.
    if (header_.biClrUsed == 0) {
        // The result keeps the photo's attributes (resolution, quality, background), so a
        // black and white effect does not reset them.
        RasterImage gray;
        if (!StartDepthChange(*this, gray, 8)) return false;
        gray.SetGrayRamp();
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* source = Row(y);
            std::uint8_t* target = gray.Row(y);
            // The three stored bytes are passed in blue, green, red order.
            for (int x = 0; x < width; ++x, source += 3) target[x] = GrayOf(source[0], source[1], source[2]);
        }
        // A 24-bit image keys transparency on its background colour; the grey image keys it
        // on that colour's grey level.
        if (attributes_.transparentIndex != -1) {
            gray.attributes_.transparentIndex = GrayOf(attributes_.backgroundColor);
        }
        // The image changes only here, once the grey copy is complete, so an earlier failure
        // leaves it as it was.
        TakeOver(gray);
        return true;
    }

    // Each palette index maps to the grey of its entry; indices past biClrUsed map to 0.
    std::uint8_t levels[256] = {};
    for (std::uint32_t i = 0; i < header_.biClrUsed; ++i) levels[i] = GrayOf(GetPaletteQuad(static_cast<std::uint8_t>(i)));
    const int transparent = attributes_.transparentIndex;
    // A transparent index inside the palette becomes its entry's grey level; -1 or an index past
    // the palette is kept as it is.
    const int grayTransparent =
        (transparent >= 0 && static_cast<std::uint32_t>(transparent) < header_.biClrUsed) ? levels[transparent] : transparent;

    // 8-bit images change in place: each byte becomes the grey level of its old entry, then the
    // palette is rewritten as a ramp.
    if (header_.biBitCount == 8) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = Row(y);
            for (int x = 0; x < width; ++x) row[x] = levels[row[x]];
        }
        SetGrayRamp();
        attributes_.transparentIndex = grayTransparent;
        return true;
    }

    // 1- and 4-bit images move to 8 bits so the result can hold any of the grey levels.
    RasterImage gray;
    if (!StartDepthChange(*this, gray, 8)) return false;
    gray.SetGrayRamp();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* target = gray.Row(y);
        for (int x = 0; x < width; ++x) target[x] = levels[IndexAt(x, y)];
    }
    gray.attributes_.transparentIndex = grayTransparent;
    // The new palette is a plain ramp; the old entries' alpha values do not apply to it.
    gray.attributes_.paletteAlpha = 0;
    TakeOver(gray);
    return true;
}

bool RasterImage::WarmTone() {
    // Always reports success, even when the image has no palette and nothing changes.
    ApplyWarmTone();
    return true;
}

void RasterImage::ApplyWarmTone() {
    // Meant for grey images: the blue byte is taken as the grey level. A 24-bit image is
    // left as it is.
    std::uint8_t* palette = PaletteData();
    if (palette == nullptr) return;
    for (std::uint32_t i = 0; i < header_.biClrUsed; ++i, palette += 4) {
        const std::uint8_t level = palette[0];
        // Red keeps the level, green drops to 85 % and blue to 75 %: level 200 becomes red 200,
        // green 170, blue 150.
        palette[2] = level;
        palette[1] = static_cast<std::uint8_t>(level * 0.85);
        palette[0] = static_cast<std::uint8_t>(level * 0.75);
    }
}

void RasterImage::Invert() {
    if (dib_ == nullptr) return;
    const int width = Width();
    const int height = Height();
    // True-colour images invert only the selected pixels.
    if (header_.biClrUsed == 0) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* pixel = Row(y);
            for (int x = 0; x < width; ++x, pixel += 3) {
                if (!IsSelected(x, y)) continue;
                pixel[0] = static_cast<std::uint8_t>(255 - pixel[0]);
                pixel[1] = static_cast<std::uint8_t>(255 - pixel[1]);
                pixel[2] = static_cast<std::uint8_t>(255 - pixel[2]);
            }
        }
        // The background colour, which a true-colour image uses as its transparency key, is
        // inverted along with the pixels.
        RGBQUAD& background = attributes_.backgroundColor;
        background.rgbBlue = static_cast<std::uint8_t>(255 - background.rgbBlue);
        background.rgbGreen = static_cast<std::uint8_t>(255 - background.rgbGreen);
        background.rgbRed = static_cast<std::uint8_t>(255 - background.rgbRed);
        return;
    }
    // With a grey palette an index is its own grey level, so inverting the byte inverts the colour
    // while the palette stays.
    if (HasGrayPalette()) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = Row(y);
            for (int x = 0; x < width; ++x) {
                if (IsSelected(x, y)) row[x] = static_cast<std::uint8_t>(255 - row[x]);
            }
        }
        return;
    }
    // Any other palette is inverted entry by entry, which changes every pixel using an entry,
    // selected or not.
    std::uint8_t* palette = PaletteData();
    for (std::uint32_t i = 0; i < header_.biClrUsed; ++i, palette += 4) {
        for (int channel = 0; channel < 3; ++channel) palette[channel] = static_cast<std::uint8_t>(255 - palette[channel]);
    }
}

bool RasterImage::ReduceDepth(int bits, bool errorDiffusion, const RGBQUAD* palette) {
    // Only 1, 4 or 8 bits, never deeper than now; the same depth succeeds at once.
    if (dib_ == nullptr || (bits != 1 && bits != 4 && bits != 8)) return false;
    if (BitsPerPixel() < bits) return false;
    if (BitsPerPixel() == bits) return true;
    const int width = Width();
    const int height = Height();

    RasterImage reduced;
    if (!StartDepthChange(*this, reduced, bits)) return false;
    if (palette != nullptr) {
        // A given palette must supply at least PaletteCount() entries, all of which are copied.
        reduced.SetPaletteFromQuads(palette, static_cast<int>(reduced.PaletteCount()));
    } else if (bits == 1) {
        // A 1-bit result gets white at entry 1 with alpha 0.
        reduced.SetPaletteRgba(1, 255, 255, 255, 0);
    } else {
        reduced.LoadFixedPalette();
    }

    if (!errorDiffusion) {
        for (int y = 0; y < height; ++y) {
            // Without diffusion each pixel takes its nearest palette entry.
            for (int x = 0; x < width; ++x) reduced.SetColorAt(x, y, ColorAt(x, y));
        }
    } else {
        try {
            // Top to bottom on screen (rows are stored bottom-up), left to right.
            WorkRow current(width), below(width);
            current.Load(*this, height - 1);
            for (int y = height - 1; y >= 0; --y) {
                // The next row down is loaded before this one is quantised, so it can receive
                // error from it.
                if (y > 0) below.Load(*this, y - 1);
                for (int x = 0; x < width; ++x) {
                    RGBQUAD wanted;
                    wanted.rgbRed = static_cast<std::uint8_t>(current.red[x]);
                    wanted.rgbGreen = static_cast<std::uint8_t>(current.green[x]);
                    wanted.rgbBlue = static_cast<std::uint8_t>(current.blue[x]);
                    const std::uint8_t index = reduced.NearestPaletteIndex(wanted);
                    reduced.SetIndexAt(x, y, index);
                    // Error is measured against the colour actually chosen from the palette.
                    const RGBQUAD got = reduced.GetPaletteQuad(index);
                    const int errorRed = current.red[x] - got.rgbRed;
                    const int errorGreen = current.green[x] - got.rgbGreen;
                    const int errorBlue = current.blue[x] - got.rgbBlue;
                    current.Spread(x + 1, 7, errorRed, errorGreen, errorBlue);
                    if (y > 0) {
                        below.Spread(x - 1, 2, errorRed, errorGreen, errorBlue);
                        below.Spread(x, 4, errorRed, errorGreen, errorBlue);
                        below.Spread(x + 1, 1, errorRed, errorGreen, errorBlue);
                    }
                }
                // The row filled with error becomes current; the old buffer is reloaded as the
                // next row below.
                std::swap(current, below);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (attributes_.transparentIndex != -1) {
        // The transparent colour is re-keyed as the nearest entry of the new palette.
        reduced.attributes_.transparentIndex = reduced.NearestPaletteIndex(TransparentColor());
    }
    reduced.attributes_.paletteAlpha = 0;
    TakeOver(reduced);
    return true;
}

bool RasterImage::IncreaseDepth(int bits) {
    // Only 4, 8 or 24 bits, never shallower than now; the same depth succeeds at once.
    if (dib_ == nullptr || (bits != 4 && bits != 8 && bits != 24)) return false;
    if (BitsPerPixel() > bits) return false;
    if (BitsPerPixel() == bits) return true;
    const int width = Width();
    const int height = Height();

    RasterImage deeper;
    if (!StartDepthChange(*this, deeper, bits)) return false;
    // The source palette is copied to the start of the larger one, so old indices keep their
    // colours; the remaining entries are not written here.
    if (deeper.PaletteCount() != 0) std::memcpy(deeper.PaletteData(), PaletteData(), PaletteBytes());

    if (bits == 24) {
        for (int y = 0; y < height; ++y) {
            // Each pixel is written through its colour, as 24-bit images hold no indices.
            for (int x = 0; x < width; ++x) deeper.SetColorAt(x, y, ColorAt(x, y));
        }
        // A 24-bit image keys transparency on its background colour.
        if (attributes_.transparentIndex != -1) deeper.attributes_.backgroundColor = TransparentColor();
        // With an alpha plane, the colour type records RGB plus alpha.
        if (deeper.alpha_ != nullptr) deeper.attributes_.colorType = ColorType::RgbAlpha;
    } else {
        // The palette is carried at the same positions, so the indices stay valid (and a
        // colour listed twice keeps the entry it had).
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) deeper.SetIndexAt(x, y, IndexAt(x, y));
        }
    }
    TakeOver(deeper);
    return true;
}

bool RasterImage::DitherToMono(int method) {
    if (dib_ == nullptr) return false;
    if (BitsPerPixel() == 1) return true;
    const int width = Width();
    const int height = Height();

    // The grey level of a pixel is what ToGray would give it; reading it directly leaves this
    // image untouched when the allocation below fails.
    RasterImage mono;
    if (!StartDepthChange(*this, mono, 1)) return false;
    mono.SetPaletteRgba(1, 255, 255, 255, 0);

    // Method 1 picks ordered dithering; any other value picks error diffusion.
    if (method == 1) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Grey is scaled to 0..16 and compared with the cell's threshold 0..15: grey 128
                // gives 8, so 8 of 16 cells turn white; 0 leaves all black and 255 all white.
                const int level = GrayOf(ColorAt(x, y)) * 16 / 255;
                mono.SetIndexAt(x, y, level > kBayer4[y & 3][x & 3] ? 1 : 0);
            }
        }
    } else {
        try {
            std::vector<int> current(width), below(width);
            auto loadGray = [&](std::vector<int>& row, int y) {
                for (int x = 0; x < width; ++x) row[x] = GrayOf(ColorAt(x, y));
            };
            loadGray(current, height - 1);
            for (int y = height - 1; y >= 0; --y) {
                if (y > 0) loadGray(below, y - 1);
                for (int x = 0; x < width; ++x) {
                    // Levels of 129 and above become white. Errors are not clamped, so a level may
                    // leave 0..255 after diffusion.
                    const bool white = current[x] >= 129;
                    mono.SetIndexAt(x, y, white ? 1 : 0);
                    const int error = current[x] - (white ? 255 : 0);
                    // Weights are 7, 3, 5 and 1 sixteenths; an error of 100 pushes 43 to the
                    // right.
                    if (x + 1 < width) current[x + 1] += error * 7 / 16;
                    if (y > 0) {
                        if (x > 0) below[x - 1] += error * 3 / 16;
                        below[x] += error * 5 / 16;
                        if (x + 1 < width) below[x + 1] += error * 1 / 16;
                    }
                }
                std::swap(current, below);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // A grey level means nothing in a two-entry palette.
    mono.attributes_.transparentIndex = -1;
    mono.attributes_.paletteAlpha = 0;
    TakeOver(mono);
    return true;
}

}  // namespace kelvara
