/*
 * Implements the device-context layer over QImage. Each DeviceContext draws on one surface, chosen
 * in this order: a borrowed context's surface, the selected bitmap, or its own 1 x 1 bitmap. Each
 * drawing call subtracts the window origin from logical coordinates and cuts the result to the
 * surface and clip through DrawableDeviceArea. It then rewrites rows of 0xAARRGGBB pixels through
 * EditPixels. Colour setters mask off the top byte, so stored COLORREFs hold colour bits only.
 * BitBlt forwards to StretchBlt, which converts both rectangles to device coordinates and hands
 * them to Blit for nearest-pixel scaling.
 */
#include "platform/qt/Drawing.h"

#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

namespace kelvara {

namespace {

// Only the alpha byte: as a fill it gives opaque black in the 0xFFRRGGBB screen layout.
constexpr QRgb kOpaque = 0xFF000000;
// The low 24 bits, which hold RGB in a QRgb and BGR in a COLORREF, so one mask serves both.
constexpr QRgb kColourBits = 0x00FFFFFF;

// Formats BitmapHandle keeps as they are; any other format is converted to 32 bits in its
// constructor.
bool PaintableFormat(QImage::Format format) {
    switch (format) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
            return true;
        default:
            return false;
    }
}

// Only these two store each pixel as one plain QRgb, so a scan line can be cast and edited in
// place; premultiplied pixels would read as wrong colours, so they take the copy path.
bool DirectlyEditable(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
}

// Runs edit(row, y) over the area as rows of 0xAARRGGBB pixels, row[0] being the area's left
// column. Surfaces in other layouts are edited through a converted copy of the area.
template <typename Edit>
void EditPixels(QImage& surface, const QRect& area, Edit edit) {
    if (DirectlyEditable(surface.format())) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Callers pass an area already cut to the surface, so every row pointer stays inside
            // the image.
            edit(reinterpret_cast<QRgb*>(surface.scanLine(y)) + area.left(), y);
        }
        return;
    }
    QImage part = surface.copy(area).convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < part.height(); ++row) {
        edit(reinterpret_cast<QRgb*>(part.scanLine(row)), area.top() + row);
    }
    QPainter painter(&surface);
    // Source mode replaces the destination pixels, alpha included, instead of blending the edited
    // copy over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), part);
}

// Only these four raster operations reach Combine; BitBlt and StretchBlt return false for any
// other.
bool IsSupportedBlitOp(std::uint32_t rop) {
    return rop == SRCCOPY || rop == SRCAND || rop == SRCPAINT || rop == SRCINVERT;
}

// The raster operation on the colour bits; a copy takes the source's alpha, the others keep
// the destination's.
QRgb Combine(QRgb destination, QRgb source, std::uint32_t rop) {
    switch (rop) {
        case SRCAND:
            // Example: destination 0xFF102030 AND source 0x00FF00F0 gives 0xFF100030, keeping the
            // destination's alpha byte.
            return (destination & ~kColourBits) | (destination & source & kColourBits);
        case SRCPAINT:
            return (destination & ~kColourBits) | ((destination | source) & kColourBits);
        case SRCINVERT:
            return (destination & ~kColourBits) | ((destination ^ source) & kColourBits);
        default:
            return source;
    }
}

// Nearest source coordinate of target step i when length pixels map onto sourceLength:
// the source pixel under the target pixel's centre.
int NearestSource(int sourceStart, std::int64_t i, std::int64_t sourceLength, std::int64_t length) {
    // Products are 64-bit so large sizes do not overflow; i is never negative because callers pass
    // offsets inside the target. Halving 4 onto 2 picks source offsets 1 and 3; doubling 2 onto 4
    // gives 0, 0, 1, 1. With equal lengths it yields sourceStart + i exactly.
    return sourceStart + static_cast<int>((2 * i + 1) * sourceLength / (2 * length));
}

}  // namespace

// COLORREF 0x00BBGGRR becomes 0xFFRRGGBB with alpha 255; red 0x000000FF gives 0xFFFF0000.
QRgb ToQRgb(COLORREF color) { return qRgb(RedOf(color), GreenOf(color), BlueOf(color)); }

// The alpha byte is dropped.
COLORREF ToColorRef(QRgb rgb) {
    return MakeColorRef(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                        static_cast<std::uint8_t>(qBlue(rgb)));
}

BitmapHandle::BitmapHandle(QImage image) : image_(std::move(image)) {
    // A null image stays null; an image with alpha becomes ARGB32 so its alpha survives, and any
    // other becomes the screen format.
    if (!image_.isNull() && !PaintableFormat(image_.format())) {
        image_ = image_.convertToFormat(image_.hasAlphaChannel() ? QImage::Format_ARGB32 : kScreenFormat);
    }
}

// The context is not read: every bitmap gets the screen format.
BitmapHandle CreateCompatibleBitmap(const DeviceContext& /*context*/, int width, int height) {
    if (width <= 0 || height <= 0) return BitmapHandle();
    QImage image(width, height, kScreenFormat);
    // A failed allocation yields a null QImage.
    if (image.isNull()) return BitmapHandle();
    image.fill(kOpaque);
    return BitmapHandle(std::move(image));
}

// CreateCompatibleBitmap does not read its context, so passing the one under construction reads
// none of its members.
DeviceContext::DeviceContext() : defaultBitmap_(CreateCompatibleBitmap(*this, 1, 1)) {}

DeviceContext::~DeviceContext() = default;

BitmapHandle* DeviceContext::SelectBitmap(BitmapHandle* bitmap) {
    // The context never owns the bitmap; a returned nullptr means the built-in bitmap was
    // selected.
    BitmapHandle* previous = selected_;
    selected_ = bitmap;
    return previous;
}

QImage& DeviceContext::Surface() {
    // A borrowed target wins over any selected bitmap, and its own Surface is asked in turn.
    if (borrowed_ != nullptr) return borrowed_->Surface();
    return selected_ != nullptr ? selected_->Image() : defaultBitmap_.Image();
}

const QImage& DeviceContext::Surface() const {
    if (borrowed_ != nullptr) return borrowed_->Surface();
    return selected_ != nullptr ? selected_->Image() : defaultBitmap_.Image();
}

const Font* DeviceContext::SelectFont(const Font* font) {
    const Font* previous = font_;
    font_ = font;
    return previous;
}

const Font& DeviceContext::CurrentFont() const {
    if (font_ != nullptr) return *font_;
    // One default font is shared by every context and built on first use.
    static const Font defaultFont;
    return defaultFont;
}

// The top byte is masked off, so GetTextColor and GetBkColor always return 0x00BBGGRR values.
COLORREF DeviceContext::SetTextColor(COLORREF color) { return std::exchange(textColor_, color & kColourBits); }
COLORREF DeviceContext::GetTextColor() const { return textColor_; }
COLORREF DeviceContext::SetBkColor(COLORREF color) { return std::exchange(bkColor_, color & kColourBits); }
COLORREF DeviceContext::GetBkColor() const { return bkColor_; }

int DeviceContext::SetBkMode(int mode) {
    // Any other mode is refused with 0 and the current mode is kept.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(bkMode_, mode);
}

int DeviceContext::GetBkMode() const { return bkMode_; }

POINT DeviceContext::SetWindowOrg(int x, int y) { return std::exchange(origin_, POINT{x, y}); }
POINT DeviceContext::GetWindowOrg() const { return origin_; }

// The clip is stored in device coordinates using the origin at call time, so a later SetWindowOrg
// does not move it.
void DeviceContext::SetClipRect(const RECT* clip) {
    if (clip == nullptr) {
        clip_.reset();
        return;
    }
    // An inverted rectangle clips everything away.
    clip_ = clip->IsEmpty() ? QRect() : QRect(clip->left - origin_.x, clip->top - origin_.y, clip->Width(), clip->Height());
}

// Both the surface bounds and the clip are in device coordinates; an empty clip gives an empty
// area.
QRect DeviceContext::DrawableDeviceArea() const {
    const QRect bounds = Surface().rect();
    return clip_ ? bounds.intersected(*clip_) : bounds;
}

RECT DeviceContext::GetClipBox() const {
    const QRect area = DrawableDeviceArea();
    // With nothing drawable, the box is an empty rectangle at the origin.
    if (area.isEmpty()) return RECT{origin_.x, origin_.y, origin_.x, origin_.y};
    // QRect's right and bottom are inclusive, hence the +1. Example: area (0, 0, 10 x 5) with
    // origin (3, 4) gives {3, 4, 13, 9}.
    return RECT{area.left() + origin_.x, area.top() + origin_.y, area.right() + 1 + origin_.x,
                area.bottom() + 1 + origin_.y};
}

void DeviceContext::SetPrinting(bool printing) { printing_ = printing; }
bool DeviceContext::IsPrinting() const { return printing_; }

// Attributes are copied now and later changes to the target are not followed, but its surface is
// looked up on every draw.
void DeviceContext::BorrowOutput(DeviceContext& target) {
    borrowed_ = &target;
    font_ = target.font_;
    textColor_ = target.textColor_;
    bkColor_ = target.bkColor_;
    bkMode_ = target.bkMode_;
    origin_ = target.origin_;
    clip_ = target.clip_;
    printing_ = target.printing_;
}

QRect DeviceContext::VisibleDeviceRect(const RECT& logical) const {
    // An empty or inverted logical rectangle draws nothing.
    if (logical.IsEmpty()) return QRect();
    const QRect device(logical.left - origin_.x, logical.top - origin_.y, logical.Width(), logical.Height());
    return device.intersected(DrawableDeviceArea());
}

bool DeviceContext::FillRect(const RECT& rect, COLORREF color) {
    QImage& surface = Surface();
    // False only without a surface; a fill that is clipped away completely still returns true.
    if (surface.isNull()) return false;
    const QRect area = VisibleDeviceRect(rect);
    if (area.isEmpty()) return true;
    const QRgb fill = ToQRgb(color);
    EditPixels(surface, area, [&](QRgb* row, int) { std::fill(row, row + area.width(), fill); });
    return true;
}

bool DeviceContext::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
    QImage& surface = Surface();
    // Any raster operation other than these three is refused.
    if (surface.isNull() || (rop != BLACKNESS && rop != WHITENESS && rop != DSTINVERT)) return false;
    const QRect area = VisibleDeviceRect(RECT{x, y, x + width, y + height});
    if (area.isEmpty()) return true;
    EditPixels(surface, area, [&](QRgb* row, int) {
        for (int i = 0; i < area.width(); ++i) {
            if (rop == DSTINVERT) {
                // XOR with the colour bits inverts the colour and keeps the alpha byte.
                row[i] ^= kColourBits;
            } else {
                // BLACKNESS clears the colour bits and WHITENESS sets them; alpha is kept in both
                // cases.
                row[i] = (row[i] & ~kColourBits) | (rop == WHITENESS ? kColourBits : 0);
            }
        }
    });
    return true;
}

bool DeviceContext::BitBlt(int x, int y, int width, int height, const DeviceContext& source, int sourceX,
                           int sourceY, std::uint32_t rop) {
    // Equal sizes make NearestSource map each target column to the same offset in the source.
    return StretchBlt(x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

bool DeviceContext::StretchBlt(int x, int y, int width, int height, const DeviceContext& source, int sourceX,
                               int sourceY, int sourceWidth, int sourceHeight, std::uint32_t rop) {
    // Negative sizes, which would mirror the image, are refused like unsupported operations.
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || !IsSupportedBlitOp(rop)) return false;
    // Each rectangle is shifted by its own context's window origin.
    const QRect target(x - origin_.x, y - origin_.y, width, height);
    const QRect sourceRect(sourceX - source.origin_.x, sourceY - source.origin_.y, sourceWidth, sourceHeight);
    return Blit(target, source, sourceRect, rop);
}

bool DeviceContext::Blit(const QRect& target, const DeviceContext& source, const QRect& sourceRect,
                         std::uint32_t rop) {
    QImage& surface = Surface();
    const QImage& sourceSurface = source.Surface();
    if (surface.isNull() || sourceSurface.isNull()) return false;
    // Only this context's surface and clip cut the target; the source context's clip is not
    // consulted, only its surface bounds.
    const QRect visible = target.intersected(DrawableDeviceArea());
    if (visible.isEmpty()) return true;

    // Source column of every visible target column, -1 where it falls outside the source.
    std::vector<int> sourceColumns(static_cast<std::size_t>(visible.width()));
    // Column mapping is computed once and reused for every row.
    for (int column = visible.left(); column <= visible.right(); ++column) {
        const int sourceColumn =
            NearestSource(sourceRect.left(), column - target.left(), sourceRect.width(), target.width());
        // A column that maps outside the source surface gets -1, and its target pixel is left
        // untouched.
        const bool inside = sourceColumn >= 0 && sourceColumn < sourceSurface.width();
        sourceColumns[static_cast<std::size_t>(column - visible.left())] = inside ? sourceColumn : -1;
    }
    // A converted copy also makes a blit within one surface read the pixels as they were.
    const int firstRow = NearestSource(sourceRect.top(), visible.top() - target.top(), sourceRect.height(), target.height());
    const int lastRow = NearestSource(sourceRect.top(), visible.bottom() - target.top(), sourceRect.height(), target.height());
    // The band is cut to the source surface; when the whole span lies above or below it, nothing
    // is drawn.
    const QRect sourceBand = QRect(0, firstRow, sourceSurface.width(), lastRow - firstRow + 1).intersected(sourceSurface.rect());
    if (sourceBand.isEmpty()) return true;
    // ARGB32 lets each scan line of the copy be read as QRgb values.
    const QImage pixels = sourceSurface.copy(sourceBand).convertToFormat(QImage::Format_ARGB32);

    // A 32-bit screen surface keeps its alpha byte at 255 whatever the source holds.
    const QRgb forcedAlpha = surface.format() == kScreenFormat ? kOpaque : 0;
    EditPixels(surface, visible, [&](QRgb* row, int y) {
        const int sourceRow = NearestSource(sourceRect.top(), y - target.top(), sourceRect.height(), target.height());
        // Target rows whose source row lies outside the surface are left as they were.
        if (sourceRow < sourceBand.top() || sourceRow > sourceBand.bottom()) return;
        const auto* sourcePixels = reinterpret_cast<const QRgb*>(pixels.constScanLine(sourceRow - sourceBand.top()));
        for (std::size_t i = 0; i < sourceColumns.size(); ++i) {
            if (sourceColumns[i] >= 0) row[i] = Combine(row[i], sourcePixels[sourceColumns[i]], rop) | forcedAlpha;
        }
    });
    return true;
}

COLORREF DeviceContext::GetPixel(int x, int y) const {
    const QPoint device(x - origin_.x, y - origin_.y);
    if (!DrawableDeviceArea().contains(device)) return CLR_INVALID;
    // The pixel's alpha is dropped in the conversion.
    return ToColorRef(Surface().pixel(device));
}

COLORREF DeviceContext::SetPixel(int x, int y, COLORREF color) {
    const QPoint device(x - origin_.x, y - origin_.y);
    if (!DrawableDeviceArea().contains(device)) return CLR_INVALID;
    // Example: 0xFF0000FF becomes 0x000000FF, which is both written and returned.
    color &= kColourBits;
    Surface().setPixel(device, ToQRgb(color));
    return color;
}

}  // namespace kelvara
