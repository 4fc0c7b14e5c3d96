// Colour effects: hue and saturation, brightness and contrast, channel splits, the colour-space
// conversions they rest on, and a few measures and palette generators. Paletted images change
// through their palette entries, 24-bit images pixel by pixel inside the selected region.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "imaging/PixelMath.h"
#include "imaging/PixelRegion.h"
#include "imaging/RasterImage.h"

namespace kelvara {
namespace {

// A per-channel table: applying it to every channel of a colour is the whole effect.
using ChannelTable = std::array<std::uint8_t, 256>;

// Arguments follow the RGBQUAD byte order, blue first. The HSL and YUV conversions below reuse
// these fields for other meanings: hue or Y in rgbRed, saturation or U in rgbGreen, lightness or V
// in rgbBlue.
RGBQUAD Quad(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t reserved = 0) {
    RGBQUAD quad;
    quad.rgbBlue = blue;
    quad.rgbGreen = green;
    quad.rgbRed = red;
    quad.rgbReserved = reserved;
    return quad;
}

// Calls `change(pixel)` with the three bytes (blue, green, red) of every selected pixel of the
// region of a 24-bit image.
template <typename Change>
void ForEachSelectedPixel(RasterImage& image, Change change) {
    // The loops cover the region's bounding rectangle, with rows bottom up to but not including
    // top and columns left up to but not including right; Selected then skips pixels outside the
    // selection shape.
    const PixelRegion region = RegionOf(image);
    for (int y = region.bottom; y < region.top; ++y) {
        // The pointer starts at the region's left column and moves three bytes per column, in step
        // with x.
        std::uint8_t* pixel = image.Row(y) + 3 * region.left;
        for (int x = region.left; x < region.right; ++x, pixel += 3) {
            if (region.Selected(x, y)) change(pixel);
        }
    }
}

// Rewrites every palette entry; the reserved byte, which may hold the entry's alpha, is kept.
template <typename Change>
void ForEachPaletteEntry(RasterImage& image, Change change) {
    // The count is capped at 256 so that the byte index cannot wrap and rewrite entry 0 a second
    // time.
    const auto entries = static_cast<int>(std::min<std::uint32_t>(image.PaletteCount(), 256));
    for (int i = 0; i < entries; ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        const RGBQUAD entry = image.GetPaletteQuad(index);
        RGBQUAD changed = change(entry);
        // The reserved byte is restored after the change, so change functions may return any
        // reserved value.
        changed.rgbReserved = entry.rgbReserved;
        image.SetPaletteQuad(index, changed);
    }
}

// HSL lightness on the byte scale from the sum of the largest and smallest channel.
int LightnessOfExtremes(int maxPlusMin) { return (maxPlusMin * 255 + 255) / 510; }

// The result is half of the largest plus the smallest channel, rounded with halves going up: pure
// red gives (255 * 255 + 255) / 510 = 128.
int LightnessOf(int blue, int green, int red) {
    const int largest = std::max({red, green, blue});
    const int smallest = std::min({red, green, blue});
    return LightnessOfExtremes(largest + smallest);
}

// The cast truncates toward zero before clamping, so 254.9 becomes 254 and -0.7 becomes 0.
std::uint8_t ToByte(float value) {
    return ClampToByte(static_cast<std::int64_t>(value));
}

std::uint8_t ToByte(double value) {
    return ClampToByte(static_cast<std::int64_t>(value));
}

// ---- Channel splits ---------------------------------------------------------------------------

enum class RampKind { ColourChannels, Gray };

// The entry index equals the level, so a plane's pixel byte is its intensity. Channel 0 lights
// red, 1 green and 2 blue, matching the red, green, blue order of the targets.
void SetRampPalette(RasterImage& plane, int channel, RampKind kind) {
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        RGBQUAD entry = Quad(level, level, level);
        if (kind == RampKind::ColourChannels) {
            entry = Quad(channel == 2 ? level : 0, channel == 1 ? level : 0, channel == 0 ? level : 0);
        }
        plane.SetPaletteQuad(level, entry);
    }
}

// Fills one 8-bit plane per non-null target with byte `i` (red, green, blue in that order) of
// convert(colour) for every pixel, then hands the planes over; nothing changes on failure.
template <typename Convert>
bool SplitInto(const RasterImage& source, const std::array<RasterImage*, 3>& targets, Convert convert,
               RampKind kind) {
    if (!source.HasPixels()) return false;
    if (std::all_of(targets.begin(), targets.end(), [](RasterImage* t) { return t == nullptr; })) return false;

    const int width = source.Width();
    const int height = source.Height();
    // Planes are built locally, so no target changes unless every allocation and fill succeeds.
    std::array<RasterImage, 3> planes;
    for (int i = 0; i < 3; ++i) {
        if (targets[i] == nullptr) continue;
        if (planes[i].Allocate(width, height, 8, ImageFormat::Bmp) == nullptr) return false;
        ZeroPixelBlock(planes[i]);
        SetRampPalette(planes[i], i, kind);
    }

    // Converted bytes go to planes 0, 1, 2 from rgbRed, rgbGreen, rgbBlue. For the YUV and HSL
    // splits this means Y and hue land in the first plane.
    auto store = [&](int x, int y, RGBQUAD converted) {
        const std::uint8_t bytes[3] = {converted.rgbRed, converted.rgbGreen, converted.rgbBlue};
        for (int i = 0; i < 3; ++i) {
            if (targets[i] != nullptr) planes[i].Row(y)[x] = bytes[i];
        }
    };
    if (source.BitsPerPixel() == 24) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* pixel = source.Row(y);
            for (int x = 0; x < width; ++x, pixel += 3) store(x, y, convert(Quad(pixel[0], pixel[1], pixel[2])));
        }
    } else {
        // Paletted sources convert all 256 entries once, then each pixel only looks up its index.
        std::array<RGBQUAD, 256> convertedEntries{};
        for (int i = 0; i < 256; ++i) {
            convertedEntries[i] = convert(source.GetPaletteQuad(static_cast<std::uint8_t>(i)));
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) store(x, y, convertedEntries[source.IndexAt(x, y)]);
        }
    }

    // Targets are handed over only after every pixel has been stored.
    for (int i = 0; i < 3; ++i) {
        if (targets[i] != nullptr) targets[i]->TakeOver(planes[i]);
    }
    return true;
}

}  // namespace

// ---- Colour-space conversions -----------------------------------------------------------------

RGBQUAD RasterImage::HslFromRgb(RGBQUAD color) {
    const int red = color.rgbRed;
    const int green = color.rgbGreen;
    const int blue = color.rgbBlue;
    const int largest = std::max({red, green, blue});
    const int smallest = std::min({red, green, blue});
    const int sum = largest + smallest;
    const int lightness = LightnessOfExtremes(sum);
    // Hue is on a byte circle where 85 is a third and 170 two thirds of the way round. Greys get
    // hue 170 and saturation 0.
    int hue = 170;
    int saturation = 0;
    if (largest != smallest) {
        const int range = largest - smallest;
        // Saturation is range / sum for dark colours and range / (510 - sum) for light ones,
        // rounded. Pure red: sum 255, lightness 128, so (65025 + 127) / 255 = 255.
        saturation = lightness <= 127 ? (range * 255 + sum / 2) / sum
                                      : (range * 255 + (510 - sum) / 2) / (510 - sum);
        // Each distance is scaled to 42, about a sixth of the byte circle, and rounded. For pure
        // red both green and blue distances are 42.
        const int redDistance = ((largest - red) * 42 + range / 2) / range;
        const int greenDistance = ((largest - green) * 42 + range / 2) / range;
        const int blueDistance = ((largest - blue) * 42 + range / 2) / range;
        // Red 255, green 0, blue 128: the blue distance is 21 and the green distance 42, so the
        // hue is -21, which becomes 235 below.
        if (red == largest) {
            hue = blueDistance - greenDistance;
        } else if (green == largest) {
            hue = 85 + redDistance - blueDistance;
        } else {
            hue = 170 + greenDistance - redDistance;
        }
    }
    // A negative hue wraps round the circle, as a byte does.
    return Quad(static_cast<std::uint8_t>(lightness), static_cast<std::uint8_t>(saturation),
                static_cast<std::uint8_t>(hue & 0xFF));
}

// Hue is in degrees and is wrapped only once, which covers the hue ± 120 that RgbFromHsl passes.
// The channel rises over 0 to 60, stays at m2 up to 180, falls until 240, then stays at m1.
float RasterImage::HueToChannel(float m1, float m2, float hue) {
    if (hue >= 360.0f) {
        hue = hue - 360.0f;
    } else if (hue < 0.0f) {
        hue = hue + 360.0f;
    }
    if (hue < 60.0f) return m1 + (m2 - m1) * hue / 60.0f;
    if (hue < 180.0f) return m2;
    if (hue < 240.0f) return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    return m1;
}

RGBQUAD RasterImage::RgbFromHsl(RGBQUAD hsl) {
    // The byte hue 0 to 255 maps onto 0 to 360 degrees. Saturation and lightness map onto 0 to 1.
    const float hue = static_cast<float>(hsl.rgbRed) * 360.0f / 255.0f;
    const float saturation = static_cast<float>(hsl.rgbGreen) / 255.0f;
    const float lightness = static_cast<float>(hsl.rgbBlue) / 255.0f;
    const float m2 = lightness <= 0.5f ? lightness * (1.0f + saturation)
                                       : lightness + saturation - lightness * saturation;
    const float m1 = 2.0f * lightness - m2;
    // Without saturation the colour is the grey of the lightness, and m1 and m2 are not needed.
    if (saturation == 0.0f) {
        const std::uint8_t level = ToByte(lightness * 255.0f);
        return Quad(level, level, level);
    }
    const std::uint8_t red = ToByte(HueToChannel(m1, m2, hue + 120.0f) * 255.0f);
    const std::uint8_t green = ToByte(HueToChannel(m1, m2, hue) * 255.0f);
    const std::uint8_t blue = ToByte(HueToChannel(m1, m2, hue - 120.0f) * 255.0f);
    return Quad(blue, green, red);
}

// The COLORREF's red byte is read as hue, green as saturation and blue as lightness.
RGBQUAD RasterImage::RgbFromHslColorRef(COLORREF hsl) {
    return RgbFromHsl(Quad(BlueOf(hsl), GreenOf(hsl), RedOf(hsl)));
}

RGBQUAD RasterImage::YuvFromRgb(RGBQUAD color) {
    const double red = color.rgbRed;
    const double green = color.rgbGreen;
    const double blue = color.rgbBlue;
    // Studio-range BT.601 weights: white gives Y = 0.859 * 255 + 16 = 235.045, truncated to 235,
    // and U and V near 128.
    const std::uint8_t y = ToByte(0.257 * red + 0.504 * green + 0.098 * blue + 16);
    const std::uint8_t u = ToByte(-0.148 * red - 0.291 * green + 0.439 * blue + 128);
    const std::uint8_t v = ToByte(0.439 * red - 0.368 * green - 0.071 * blue + 128);
    return Quad(v, u, y);
}

RGBQUAD RasterImage::RgbFromYuv(RGBQUAD yuv) {
    // Y is read from rgbRed, U from rgbGreen and V from rgbBlue. Results truncate: Y 235 with U
    // and V at 128 gives 219 * 1.164 = 254.9, which becomes 254.
    const double y = (yuv.rgbRed - 16) * 1.164;
    const double u = yuv.rgbGreen - 128;
    const double v = yuv.rgbBlue - 128;
    const std::uint8_t red = ToByte(y + 1.596 * v);
    const std::uint8_t green = ToByte(y - 0.813 * v - 0.391 * u);
    const std::uint8_t blue = ToByte(y + 2.018 * u);
    return Quad(blue, green, red);
}

// ---- Effects ----------------------------------------------------------------------------------

bool RasterImage::ApplyHueSaturation(std::uint8_t hue, std::uint8_t saturation) {
    if (!HasPixels()) return false;
    // With hue and saturation fixed, the new colour depends on the lightness alone.
    std::array<RGBQUAD, 256> byLightness;
    for (int lightness = 0; lightness < 256; ++lightness) {
        // The table is indexed by lightness. The Quad puts lightness in the blue slot, saturation
        // in green and the fixed hue in red.
        byLightness[lightness] = RgbFromHsl(Quad(static_cast<std::uint8_t>(lightness), saturation, hue));
    }
    // Paletted images change every palette entry, whatever the selection; 24-bit images change
    // only selected pixels.
    if (BitsPerPixel() != 24) {
        ForEachPaletteEntry(*this, [&](RGBQUAD entry) {
            return byLightness[LightnessOf(entry.rgbBlue, entry.rgbGreen, entry.rgbRed)];
        });
        return true;
    }
    ForEachSelectedPixel(*this, [&](std::uint8_t* pixel) {
        const RGBQUAD& colour = byLightness[LightnessOf(pixel[0], pixel[1], pixel[2])];
        pixel[0] = colour.rgbBlue;
        pixel[1] = colour.rgbGreen;
        pixel[2] = colour.rgbRed;
    });
    return true;
}

bool RasterImage::AdjustBrightnessContrast(int brightness, int contrast) {
    if (!HasPixels()) return false;
    // Contrast is a percentage around 128: 100 keeps channels and 0 flattens them to 128 +
    // brightness. With contrast 50 and brightness 10, channel 0 becomes -64 + 128 + 10 = 74.
    const float factor = static_cast<float>(contrast) / 100.0f;
    ChannelTable table;
    for (int channel = 0; channel < 256; ++channel) {
        const float value = static_cast<float>(channel - 128) * factor + 128.0f + static_cast<float>(brightness);
        // Compared as a float first: a huge brightness or contrast must not overflow the cast.
        table[channel] = value >= 256.0f ? 255 : value <= 0.0f ? 0 : static_cast<std::uint8_t>(value);
    }
    if (BitsPerPixel() != 24) {
        ForEachPaletteEntry(*this, [&](RGBQUAD entry) {
            return Quad(table[entry.rgbBlue], table[entry.rgbGreen], table[entry.rgbRed]);
        });
        return true;
    }
    ForEachSelectedPixel(*this, [&](std::uint8_t* pixel) {
        pixel[0] = table[pixel[0]];
        pixel[1] = table[pixel[1]];
        pixel[2] = table[pixel[2]];
    });
    return true;
}

bool RasterImage::SplitChannels(RasterImage* red, RasterImage* green, RasterImage* blue) const {
    // The identity conversion gives planes with red, green and blue ramps.
    return SplitInto(*this, {red, green, blue}, [](RGBQUAD colour) { return colour; }, RampKind::ColourChannels);
}

bool RasterImage::SplitYuvChannels(RasterImage* y, RasterImage* u, RasterImage* v) const {
    // The planes get grey ramps holding Y, U and V.
    return SplitInto(*this, {y, u, v}, &RasterImage::YuvFromRgb, RampKind::Gray);
}

bool RasterImage::SplitHslChannels(RasterImage* h, RasterImage* s, RasterImage* l) const {
    // The planes hold hue, saturation and lightness in that order, each with a grey ramp.
    return SplitInto(*this, {h, s, l}, &RasterImage::HslFromRgb, RampKind::Gray);
}

// ---- Measures and palette generators ----------------------------------------------------------

void RasterImage::SetRainbowPalette(float scale) {
    const auto entries = static_cast<int>(std::min<std::uint32_t>(PaletteCount(), 256));
    if (entries < 2) return;
    // The step spreads the entries across the byte hue circle: 256 entries give 1, 16 give 17 and
    // 2 give 255.
    const int step = 255 / (entries - 1);
    for (int i = 0; i < entries; ++i) {
        float position = static_cast<float>(i) * scale * static_cast<float>(step);
        // Out-of-range scales wrap like a byte; values no integer can hold count as 0.
        if (!(std::fabs(position) < 1.0e15f)) position = 0.0f;
        // Masking the 64-bit value wraps both ways: 300 gives 44 and -10 gives 246.
        const auto hue = static_cast<std::uint8_t>(static_cast<std::int64_t>(position) & 0xFF);
        // Every entry gets lightness 120 and saturation 240; only the hue varies.
        SetPaletteQuad(static_cast<std::uint8_t>(i), RgbFromHsl(Quad(120, 240, hue)));
    }
}

float RasterImage::MeanGray() const {
    if (!HasPixels()) return 0.0f;
    const PixelRegion region = RegionOf(*this);
    // An empty region also returns 0, which keeps the division below from being by zero.
    if (region.Empty()) return 0.0f;
    std::int64_t sum = 0;
    // Every pixel of the region's rectangle counts, selected or not.
    for (int y = region.bottom; y < region.top; ++y) {
        if (BitsPerPixel() == 24) {
            const std::uint8_t* pixel = Row(y) + 3 * region.left;
            for (int x = region.left; x < region.right; ++x, pixel += 3) sum += GrayOf(pixel[0], pixel[1], pixel[2]);
        } else {
            for (int x = region.left; x < region.right; ++x) sum += GrayOf(GetPaletteQuad(IndexAt(x, y)));
        }
    }
    return static_cast<float>(static_cast<double>(sum) / region.Columns() / region.Rows());
}

bool RasterImage::ThresholdToMono(std::uint8_t level) {
    if (!HasPixels()) return false;
    // A 1-bit image is left as it is, and level is not used.
    if (BitsPerPixel() == 1) return true;
    // The image is converted to grey in place first, and the threshold reads its 8-bit rows
    // directly.
    if (!ToGray() || BitsPerPixel() != 8) return false;

    RasterImage mono(ImageFormat::Bmp);
    if (mono.Allocate(Width(), Height(), 1, ImageFormat::Bmp) == nullptr) return false;
    // Zeroed bits are index 0, black, so only pixels brighter than the level need a bit set.
    ZeroPixelBlock(mono);
    mono.SetPaletteQuad(0, Quad(0, 0, 0));
    mono.SetPaletteQuad(1, Quad(255, 255, 255));
    for (int y = 0; y < Height(); ++y) {
        // Cancelling stops the rows, but the image is still replaced, and the rows not reached
        // stay black.
        if (ReportRowAndCheckCancel(*this, y, Height())) break;
        const std::uint8_t* gray = Row(y);
        std::uint8_t* bits = mono.Row(y);
        for (int x = 0; x < Width(); ++x) {
            // Bits are packed most significant first: x = 10 sets 0x20 in byte 1. A grey equal to
            // the level stays black.
            if (gray[x] > level) bits[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }
    TakeOver(mono);
    return true;
}

}  // namespace kelvara
