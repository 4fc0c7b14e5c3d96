// Drawing a RasterImage on a device context: Paint (scaled, keyed, alpha-blended over what the
// surface already shows), the keyed and plain stretches, and tiling.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "imaging/RasterImage.h"
#include "imaging/draw/DibRowConverter.h"
#include "imaging/draw/ImageBridge.h"
#include "imaging/draw/SurfaceRows.h"

namespace kelvara {
namespace {

std::uint32_t QuadBytes(RGBQUAD quad) {
    return quad.rgbBlue | (std::uint32_t{quad.rgbGreen} << 8) | (std::uint32_t{quad.rgbRed} << 16) |
           (std::uint32_t{quad.rgbReserved} << 24);
}

// Whether, and how strongly, each source pixel of a special image covers the surface,
// resolved once per palette entry.
struct BlendRules {
    bool keyed = false;
    // 24-bit images: the transparent colour's four bytes; a pixel's fourth byte counts as 0.
    std::uint32_t key = 0;
    std::array<bool, 256> transparentEntry{};
    // (reserved byte + 1) of each entry with palette alpha, 256 (no change) otherwise.
    std::array<int, 256> entryFactor{};
    int alphaFactor = 256;
};

BlendRules MakeBlendRules(const RasterImage& image) {
    const ImageAttributes& attributes = image.Attributes();
    BlendRules rules;
    rules.keyed = image.TransparentIndex() != -1;
    rules.key = QuadBytes(image.TransparentColor());
    rules.alphaFactor = attributes.alphaMax + 1;
    rules.entryFactor.fill(256);
    for (std::uint32_t i = 0; i < image.PaletteCount() && i < 256; ++i) {
        const RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        rules.transparentEntry[i] = rules.keyed && QuadBytes(entry) == rules.key;
        if (attributes.paletteAlpha != 0) rules.entryFactor[i] = entry.rgbReserved + 1;
    }
    return rules;
}

QRgb Blend(QRgb destination, QRgb source, int alpha) {
    const auto channel = [alpha](int d, int s) { return (d * (255 - alpha) + s * alpha) >> 8; };
    return qRgb(channel(qRed(destination), qRed(source)), channel(qGreen(destination), qGreen(source)),
                channel(qBlue(destination), qBlue(source)));
}

// The part of the target rectangle inside the clip box, in logical coordinates.
struct VisiblePart {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
};

VisiblePart ClipTarget(const DeviceContext& dc, int x, int y, int cx, int cy) {
    const RECT clip = dc.GetClipBox();
    VisiblePart part;
    part.left = std::min<std::int64_t>(clip.right, std::max<std::int64_t>(clip.left, x));
    part.right = std::max<std::int64_t>(clip.left, std::min<std::int64_t>(clip.right, std::int64_t{x} + cx));
    part.top = std::min<std::int64_t>(clip.bottom, std::max<std::int64_t>(clip.top, y));
    part.bottom = std::max<std::int64_t>(clip.top, std::min<std::int64_t>(clip.bottom, std::int64_t{y} + cy));
    return part;
}

// SetDIBitsToDevice of the whole image with its top-left corner at (x, y).
void PutAtNaturalSize(const RasterImage& image, DeviceContext& dc, int x, int y) {
    const VisiblePart part = ClipTarget(dc, x, y, image.Width(), image.Height());
    if (part.IsEmpty()) return;
    QImage& surface = dc.Surface();
    const QRect area = ToDeviceRect(dc, part.left, part.top, part.right, part.bottom).intersected(surface.rect());
    const POINT origin = dc.GetWindowOrg();
    const DibRowConverter converter(image);
    const int firstColumn = static_cast<int>(area.left() + std::int64_t{origin.x} - x);
    EditSurfaceRows(surface, area, [&](QRgb* out, int deviceY) {
        const std::int64_t pictureRow = deviceY + std::int64_t{origin.y} - y;
        converter.ConvertRow(static_cast<int>(image.Height() - 1 - pictureRow), firstColumn, area.width(), out);
    });
}

// The source column of each column of the visible part.
std::vector<int> SourceColumns(const RasterImage& image, const VisiblePart& part, int x, int cx, bool naturalSize) {
    const auto count = static_cast<std::size_t>(part.right - part.left);
    std::vector<int> columns(count);
    const float scale = static_cast<float>(image.Width()) / static_cast<float>(cx);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t offset = static_cast<std::int64_t>(i) + part.left - x;
        const std::int64_t column =
            naturalSize ? offset : static_cast<std::int64_t>(std::floor(static_cast<float>(offset) * scale));
        // Single-precision rounding may reach one past the last column.
        columns[i] = static_cast<int>(std::clamp<std::int64_t>(column, 0, image.Width() - 1));
    }
    return columns;
}

// The source row for row j (0 the bottom) of the visible part.
int SourceRow(const RasterImage& image, const VisiblePart& part, std::int64_t j, int y, float rowScale,
              bool naturalSize) {
    const int height = image.Height();
    std::int64_t row = 0;
    if (naturalSize) {
        row = height - part.bottom + y + j;
    } else {
        row = height - static_cast<std::int64_t>(std::ceil(static_cast<float>(part.bottom - j - y) * rowScale));
    }
    return static_cast<int>(std::clamp<std::int64_t>(row, 0, height - 1));
}

// Fills the visible part from the sampled source: plain images replace the surface, special
// ones are keyed and blended over what it shows.
void PaintVisiblePart(const RasterImage& image, DeviceContext& dc, const VisiblePart& part, int x, int y, int cx,
                      int cy, bool special) {
    const bool naturalSize = cx == image.Width() && cy == image.Height();
    const std::vector<int> columns = SourceColumns(image, part, x, cx, naturalSize);
    const float rowScale = static_cast<float>(image.Height()) / static_cast<float>(cy);
    const DibRowConverter converter(image);
    const BlendRules rules = special ? MakeBlendRules(image) : BlendRules{};
    const std::uint8_t* alphaPlane = image.AlphaPlane();

    QImage& surface = dc.Surface();
    const QRect area = ToDeviceRect(dc, part.left, part.top, part.right, part.bottom).intersected(surface.rect());
    const POINT origin = dc.GetWindowOrg();
    const auto columnOffset = static_cast<std::size_t>(area.left() + std::int64_t{origin.x} - part.left);

    EditSurfaceRows(surface, area, [&](QRgb* out, int deviceY) {
        const std::int64_t j = part.bottom - 1 - (deviceY + std::int64_t{origin.y});
        const int sourceRow = SourceRow(image, part, j, y, rowScale, naturalSize);
        const std::uint8_t* row = image.Row(sourceRow);
        const int* sourceColumn = columns.data() + columnOffset;
        if (!special) {
            for (int i = 0; i < area.width(); ++i) out[i] = converter.PixelIn(row, sourceColumn[i]);
            return;
        }
        const std::uint8_t* alphaRow =
            alphaPlane != nullptr ? alphaPlane + std::int64_t{sourceRow} * image.Width() : nullptr;
        for (int i = 0; i < area.width(); ++i) {
            const int sx = sourceColumn[i];
            int alpha = alphaRow != nullptr ? alphaRow[sx] : 255;
            alpha = (alpha * rules.alphaFactor) >> 8;
            QRgb color = 0;
            bool transparent = false;
            if (converter.Paletted()) {
                const std::uint8_t index = converter.IndexIn(row, sx);
                color = converter.PaletteColor(index);
                alpha = (alpha * rules.entryFactor[index]) >> 8;
                transparent = rules.transparentEntry[index];
            } else {
                const std::uint8_t* pixel = row + 3 * std::int64_t{sx};
                color = qRgb(pixel[2], pixel[1], pixel[0]);
                transparent = rules.keyed && QuadBytes(RGBQUAD{pixel[0], pixel[1], pixel[2], 0}) == rules.key;
            }
            if (transparent || alpha == 0) continue;
            out[i] = alpha == 255 ? color : Blend(out[i], color, alpha);
        }
    });
}

// StretchBlt of a whole 32-bit picture to (x, y, cx, cy) with nearest-pixel sampling.
bool StretchPicture(DeviceContext& dc, const QImage& picture, int x, int y, int cx, int cy, std::uint32_t rop) {
    if (picture.isNull()) return false;
    BitmapHandle bitmap(picture);
    DeviceContext source;
    source.SelectBitmap(&bitmap);
    const bool drawn = dc.StretchBlt(x, y, cx, cy, source, 0, 0, picture.width(), picture.height(), rop);
    source.SelectBitmap(nullptr);
    return drawn;
}

// White where the picture shows the key colour, black elsewhere: the monochrome mask that a
// blit to one bit per pixel makes with the key as background colour.
QImage KeyMask(const QImage& picture, QRgb key) {
    QImage mask(picture.size(), QImage::Format_RGB32);
    if (mask.isNull()) return mask;
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    for (int row = 0; row < picture.height(); ++row) {
        const auto* colors = reinterpret_cast<const QRgb*>(picture.constScanLine(row));
        auto* out = reinterpret_cast<QRgb*>(mask.scanLine(row));
        for (int i = 0; i < picture.width(); ++i) out[i] = (colors[i] & RGB_MASK) == (key & RGB_MASK) ? white : black;
    }
    return mask;
}

}  // namespace

bool RasterImage::Paint(DeviceContext* dc, int x, int y, int cx, int cy) {
    if (!HasPixels() || dc == nullptr || cx == 0 || cy == 0 || attributes_.enabled == 0) return false;
    if (cx < 0) cx = Width();
    if (cy < 0) cy = Height();
    const bool special = attributes_.transparentIndex != -1 || HasAlphaPlane() || attributes_.paletteAlpha != 0;
    if (!special && cx == Width() && cy == Height()) {
        PutAtNaturalSize(*this, *dc, x, y);
        return true;
    }
    // Only the visible part is sampled: a large picture drawn small costs the target's area.
    const VisiblePart part = ClipTarget(*dc, x, y, cx, cy);
    if (!part.IsEmpty()) PaintVisiblePart(*this, *dc, part, x, y, cx, cy, special);
    return true;
}

bool RasterImage::PaintKeyed(DeviceContext* dc, int x, int y, int cx, int cy) {
    if (!HasPixels() || dc == nullptr || cx == 0 || cy == 0 || attributes_.enabled == 0) return false;
    if (cx < 0) cx = Width();
    if (cy < 0) cy = Height();
    if (attributes_.transparentIndex == -1) return StretchToDc(dc, x, y, cx, cy);
    if (ClipTarget(*dc, x, y, cx, cy).IsEmpty()) return true;

    // Colour, mask, colour: XOR, AND, XOR leaves the surface where the mask is white and
    // the picture elsewhere.
    const QImage colors = ToScreenImage(*this);
    const QImage mask = KeyMask(colors, ToQRgb(QuadToColorRef(TransparentColor())));
    if (colors.isNull() || mask.isNull()) return true;
    StretchPicture(*dc, colors, x, y, cx, cy, SRCINVERT);
    StretchPicture(*dc, mask, x, y, cx, cy, SRCAND);
    StretchPicture(*dc, colors, x, y, cx, cy, SRCINVERT);
    return true;
}

bool RasterImage::StretchToDc(DeviceContext* dc, int x, int y, int cx, int cy) {
    if (!HasPixels() || dc == nullptr) return false;
    return StretchPicture(*dc, ToScreenImage(*this), x, y, cx, cy, SRCCOPY);
}

bool RasterImage::TileOnDc(DeviceContext* dc, const RECT* rect) {
    if (!HasPixels() || dc == nullptr || rect == nullptr) return false;
    for (std::int64_t top = rect->top; top < rect->bottom; top += Height()) {
        for (std::int64_t left = rect->left; left < rect->right; left += Width()) {
            Paint(dc, static_cast<int>(left), static_cast<int>(top));
        }
    }
    return true;
}

}  // namespace kelvara
