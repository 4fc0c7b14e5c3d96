#include "engine/PhotoRecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/qt/Drawing.h"

namespace kelvara {
namespace {

constexpr int kSharpenMode = 2;
constexpr int kBlurMode = 0;

// The nearest palette entry other than `excluded` (the first among equals); the pixel's own
// index when there is no other entry.
std::uint8_t NearestIndexExcept(const RasterImage& image, int x, int y, RGBQUAD colour, std::uint32_t excluded) {
    std::uint8_t best = image.IndexAt(x, y);
    std::int64_t bestDistance = -1;
    for (std::uint32_t i = 0; i < image.PaletteCount() && i < 256; ++i) {
        if (i == excluded) continue;
        const RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        const int blue = entry.rgbBlue - colour.rgbBlue;
        const int green = entry.rgbGreen - colour.rgbGreen;
        const int red = entry.rgbRed - colour.rgbRed;
        const std::int64_t distance = blue * blue + green * green + red * red;
        if (bestDistance < 0 || distance < bestDistance) {
            best = static_cast<std::uint8_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// How a blend reads and writes the pixels of one picture: 24-bit pixels and grey levels
// straight from their rows, other paletted pixels through the palette.
class PixelAccess {
public:
    explicit PixelAccess(const RasterImage& image)
        : trueColour_(image.BitsPerPixel() == 24), grayLevels_(image.HoldsGrayLevels()) {}

    RGBQUAD Read(const RasterImage& image, int x, int y) const {
        if (grayLevels_) return image.GetPaletteQuad(image.Row(y)[x]);
        if (!trueColour_) return image.ColorAt(x, y);
        const std::uint8_t* pixel = image.Row(y) + 3 * std::int64_t{x};
        RGBQUAD colour;
        colour.rgbBlue = pixel[0];
        colour.rgbGreen = pixel[1];
        colour.rgbRed = pixel[2];
        return colour;
    }

    // On a paletted photo the nearest palette entry is written. A visible pixel never becomes
    // the transparent entry, which would punch a hole into a GIF where the watermark is; a
    // transparent pixel may stay transparent.
    void Write(RasterImage& image, int x, int y, RGBQUAD colour) const {
        if (trueColour_) {
            std::uint8_t* pixel = image.Row(y) + 3 * std::int64_t{x};
            pixel[0] = colour.rgbBlue;
            pixel[1] = colour.rgbGreen;
            pixel[2] = colour.rgbRed;
            return;
        }
        const std::uint8_t nearest =
            grayLevels_ ? RasterImage::NearestGrayLevel(colour) : image.NearestPaletteIndex(colour);
        const int transparent = image.TransparentIndex();
        if (transparent >= 0 && nearest == transparent && image.IndexAt(x, y) != transparent) {
            image.SetIndexAt(x, y, NearestIndexExcept(image, x, y, colour, static_cast<std::uint32_t>(transparent)));
            return;
        }
        image.SetIndexAt(x, y, nearest);
    }

private:
    bool trueColour_;
    bool grayLevels_;
};

// over * weight + under * (1 - weight), truncated toward zero; weight lies in 0..1. Written
// as a step from under towards over so that over == under gives under exactly: the product
// form rounds 255 down to 254.99..., a faint dark rim around text in the photo's own colour.
std::uint8_t Mix(int over, int under, double weight) {
    const double value = under + (over - under) * weight;
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

RGBQUAD MixColours(RGBQUAD over, RGBQUAD under, double weight) {
    RGBQUAD result = under;
    result.rgbBlue = Mix(over.rgbBlue, under.rgbBlue, weight);
    result.rgbGreen = Mix(over.rgbGreen, under.rgbGreen, weight);
    result.rgbRed = Mix(over.rgbRed, under.rgbRed, weight);
    return result;
}

// Visits every pixel of the mark within dest that lands on the photo, row by row (x from the
// left, y from the bottom, mark and dest alike). blend(mark colour, photo colour) changes the
// photo colour and returns true, or returns false to leave the pixel alone.
template <typename Blend>
void BlendOver(RasterImage& photo, const RasterImage& mark, const RECT& dest, Blend blend) {
    if (!photo.HasPixels() || !mark.HasPixels()) return;
    // 64 bits: a destination far outside the photo must not overflow the bounds.
    const std::int64_t left = dest.left;
    const std::int64_t top = dest.top;
    const std::int64_t columns = std::min<std::int64_t>(std::int64_t{dest.right} - left, mark.Width());
    const std::int64_t rows = std::min<std::int64_t>(std::int64_t{dest.bottom} - top, mark.Height());
    const std::int64_t firstColumn = std::max<std::int64_t>(0, -left);
    const std::int64_t endColumn = std::min<std::int64_t>(columns, photo.Width() - left);
    const std::int64_t firstRow = std::max<std::int64_t>(0, -top);
    const std::int64_t endRow = std::min<std::int64_t>(rows, photo.Height() - top);
    const PixelAccess photoPixels(photo);
    const PixelAccess markPixels(mark);
    for (std::int64_t j = firstRow; j < endRow; ++j) {
        const int markY = static_cast<int>(j);
        const int photoY = static_cast<int>(top + j);
        for (std::int64_t i = firstColumn; i < endColumn; ++i) {
            const int markX = static_cast<int>(i);
            const int photoX = static_cast<int>(left + i);
            RGBQUAD colour = photoPixels.Read(photo, photoX, photoY);
            if (blend(markPixels.Read(mark, markX, markY), colour)) photoPixels.Write(photo, photoX, photoY, colour);
        }
    }
}

double AlphaWeight(int alpha) { return std::clamp(alpha, 0, 255) / 255.0; }

// Moves a rectangle that starts at (0, 0) to dest's top-left corner, or centres it in dest.
RECT Placed(RECT rect, const RECT& dest, bool centre) {
    int x = dest.left;
    int y = dest.top;
    if (centre) {
        x += dest.Width() / 2 - rect.Width() / 2;
        y += dest.Height() / 2 - rect.Height() / 2;
    }
    return RECT{x, y, x + rect.right, y + rect.bottom};
}

int ToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A width x height picture scaled into dest with its aspect kept: the full width when the
// scaled height fits, else the full height.
RECT FittedRect(const RECT& dest, int width, int height, bool centre) {
    const std::int64_t destWidth = dest.Width();
    const std::int64_t destHeight = dest.Height();
    const std::int64_t fitHeight = destWidth * height / width;
    const std::int64_t fitWidth = destHeight * width / height;
    const RECT fitted = fitHeight < destHeight ? RECT{0, 0, ToInt(destWidth), ToInt(fitHeight)}
                                               : RECT{0, 0, ToInt(fitWidth), ToInt(destHeight)};
    return Placed(fitted, dest, centre);
}

// Three memory contexts, each with a bitmap of one plane drawn in its own colour.
struct PlaneSurfaces {
    std::array<BitmapHandle, 3> bitmaps;
    std::array<DeviceContext, 3> contexts;

    ~PlaneSurfaces() {
        for (DeviceContext& context : contexts) context.SelectBitmap(nullptr);
    }
};

}  // namespace

int AlphaFromOpacity(int opacity) { return std::clamp(opacity, 0, 100) * 255 / 100; }

bool PhotoRecord::CopyFrom(const PhotoRecord& source) {
    if (&source == this) return true;
    const bool copied = photo.CopyFrom(source.photo) && redPlane.CopyFrom(source.redPlane) &&
                        greenPlane.CopyFrom(source.greenPlane) && bluePlane.CopyFrom(source.bluePlane);
    redFactor = source.redFactor;
    blueFactor = source.blueFactor;
    greenFactor = source.greenFactor;
    sharpenCount = source.sharpenCount;
    brightnessCount = source.brightnessCount;
    contrast = source.contrast;
    path = source.path;
    return copied;
}

bool PhotoRecord::LoadFromPath(const std::string& filePath) {
    path = filePath;
    if (path.empty()) return false;
    return photo.Load(path, PhotoImage::ByExtension);
}

bool PhotoRecord::SplitChannels() {
    redPlane.FreeCachedBitmap();
    greenPlane.FreeCachedBitmap();
    bluePlane.FreeCachedBitmap();
    return photo.SplitChannels(&redPlane, &greenPlane, &bluePlane);
}

bool PhotoRecord::ResampleToWidth(int width) { return photo.ResampleKeepAspect(width, 0, false); }

void PhotoRecord::Draw(DeviceContext* dc, const RECT& dest, bool fit, bool centre) const {
    const int width = redPlane.Width();
    const int height = redPlane.Height();
    if (dc == nullptr || width <= 0 || height <= 0) return;
    PlaneSurfaces surfaces;
    const std::array<const PhotoImage*, 3> planes = {&redPlane, &greenPlane, &bluePlane};
    for (std::size_t i = 0; i < planes.size(); ++i) {
        surfaces.bitmaps[i] = CreateCompatibleBitmap(*dc, width, height);
        if (surfaces.bitmaps[i].IsNull()) return;
        surfaces.contexts[i].SelectBitmap(&surfaces.bitmaps[i]);
        planes[i]->DrawAt(&surfaces.contexts[i], RECT{0, 0, width, height});
    }
    const RECT target = fit ? FittedRect(dest, width, height, centre)
                            : RECT{dest.left, dest.top, dest.left + width, dest.top + height};
    if (target.IsEmpty()) return;
    dc->FillRect(target, 0);
    // ORing the three pure-colour planes on black gives the colour picture.
    for (const DeviceContext& plane : surfaces.contexts) {
        if (fit) {
            dc->StretchBlt(target.left, target.top, target.Width(), target.Height(), plane, 0, 0, width, height,
                           SRCPAINT);
        } else {
            dc->BitBlt(target.left, target.top, width, height, plane, 0, 0, SRCPAINT);
        }
    }
}

void PhotoRecord::BlendMask(const PhotoRecord& mask, COLORREF textColour, int alpha, const RECT& dest,
                            PlaneUpdate planes) {
    const double a = AlphaWeight(alpha);
    const RGBQUAD text = RasterImage::ColorRefToQuad(textColour);
    photo.FreeCachedBitmap();
    BlendOver(photo, mask.photo, dest, [&](RGBQUAD coverage, RGBQUAD& colour) {
        if (RasterImage::QuadToColorRef(coverage) == 0) return false;
        // The photo keeps the share the text does not take, so a barely covered edge pixel
        // stays close to the photo instead of turning dark.
        colour = MixColours(text, colour, coverage.rgbRed / 255.0 * a);
        return true;
    });
    if (planes == PlaneUpdate::Rebuild) SplitChannels();
}

void PhotoRecord::BlendImage(const PhotoRecord& mark, COLORREF keyColour, int alpha, const RECT& dest,
                             PlaneUpdate planes) {
    const double a = AlphaWeight(alpha);
    photo.FreeCachedBitmap();
    BlendOver(photo, mark.photo, dest, [&](RGBQUAD markColour, RGBQUAD& colour) {
        if (RasterImage::QuadToColorRef(markColour) == keyColour) return false;
        colour = MixColours(markColour, colour, a);
        return true;
    });
    if (planes == PlaneUpdate::Rebuild) SplitChannels();
}

void PhotoRecord::ApplyAdjustments(double red, double green, double blue, int brightness, int sharpenSteps,
                                   double contrastValue) {
    bool scaled = false;
    for (auto [factor, stored] : {std::pair{red, &redFactor}, std::pair{green, &greenFactor}, std::pair{blue, &blueFactor}}) {
        if (factor == 1.0) continue;
        *stored *= factor;
        scaled = true;
    }
    if (scaled) photo.ScaleChannels(redFactor, greenFactor, blueFactor);
    ApplyBrightness(brightness);
    ApplySharpen(sharpenSteps);
    ApplyContrast(contrastValue);
}

void PhotoRecord::ApplyBrightness(int brightness) {
    if (brightness == 0) return;
    brightnessCount += brightness;
    photo.SetBrightness(brightness);
}

void PhotoRecord::ApplySharpen(int steps) {
    if (steps == 0) return;
    sharpenCount += steps;
    const std::int64_t count = steps > 0 ? std::int64_t{steps} : -std::int64_t{steps};
    for (std::int64_t i = 0; i < count; ++i) photo.Sharpen(steps > 0 ? kSharpenMode : kBlurMode);
}

void PhotoRecord::ApplyContrast(double value) {
    if (value == 100.0) return;
    contrast = value;
    // Beyond the int range (or NaN) the contrast is taken at its nearest limit (NaN as 100).
    const double bounded = std::isnan(value) ? 100.0 : std::clamp(value, -1.0e9, 1.0e9);
    photo.SetContrast(static_cast<int>(bounded));
}

void PhotoRecord::DrawFitted(DeviceContext* dc, const RECT& dest) const {
    if (dc == nullptr || !photo.HasPixels()) return;
    BitmapHandle bitmap = CreateCompatibleBitmap(*dc, photo.Width(), photo.Height());
    if (bitmap.IsNull()) return;
    DeviceContext picture;
    picture.SelectBitmap(&bitmap);
    photo.DrawAt(&picture, RECT{0, 0, photo.Width(), photo.Height()});
    const RECT target = FitRect(dest, false);
    if (!target.IsEmpty()) {
        dc->FillRect(target, 0);
        dc->StretchBlt(target.left, target.top, target.Width(), target.Height(), picture, 0, 0, photo.Width(),
                       photo.Height(), SRCCOPY);
    }
    picture.SelectBitmap(nullptr);
}

RECT PhotoRecord::FitRect(const RECT& dest, bool centre) const {
    if (photo.Width() <= 0 || photo.Height() <= 0) return dest;
    return FittedRect(dest, photo.Width(), photo.Height(), centre);
}

}  // namespace kelvara
