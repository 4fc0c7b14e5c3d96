/*
 * Places an image button's picture and caption and draws its pixel-exact parts: colour shifts,
 * key-colour transparency, grey icons, frames, a raised edge and a focus outline. The functions
 * keep no state between calls and paint straight onto the caller's QPainter in RECT coordinates.
 * Every outline is built from one-pixel fillRect strips rather than pen strokes, so the result
 * does not depend on pen geometry. DrawRaisedEdge builds its bevel from DrawCorner, which joins
 * two DrawRun strips.
 */
#include "controls/ImageButtonDrawing.h"

#include "platform/ui/SystemColors.h"

#include <QPainter>

#include <algorithm>

namespace kelvara {
namespace {

// A horizontal or vertical run from from (drawn) to to (not drawn), as a line drawn to a point
// stops one pixel short of it.
void DrawRun(QPainter& painter, QPoint from, QPoint to, const QColor& color) {
    // Both ends are ordered so the strip covers from and stops one short of to in either
    // direction: from x=0 to x=5 fills 0..4, and from x=5 to x=0 fills 1..5. A zero-length
    // horizontal run draws nothing.
    if (from.y() == to.y()) {
        const int left = std::min(from.x(), to.x() + 1);
        const int right = std::max(from.x(), to.x() - 1);
        if (from.x() != to.x()) painter.fillRect(QRect(QPoint(left, from.y()), QPoint(right, from.y())), color);
    } else {
        const int top = std::min(from.y(), to.y() + 1);
        const int bottom = std::max(from.y(), to.y() - 1);
        painter.fillRect(QRect(QPoint(from.x(), top), QPoint(from.x(), bottom)), color);
    }
}

// Two joined runs: corner is drawn, end is not.
void DrawCorner(QPainter& painter, QPoint start, QPoint corner, QPoint end, const QColor& color) {
    DrawRun(painter, start, corner, color);
    DrawRun(painter, corner, end, color);
}

}  // namespace

ImagePlacement PlaceImage(int alignment, bool hasCaption, const RECT& item, QSize imageSize, bool pressedOffset) {
    const int w = imageSize.width();
    const int h = imageSize.height();
    const int itemWidth = item.Width();
    const int itemHeight = item.Height();
    RECT image = item;
    RECT caption = item;
    if (!hasCaption) {
        // A picture larger than the item gets a negative half that truncates toward zero, so one 5
        // pixels too wide starts 2 pixels left of the item.
        image.left += (itemWidth - w) / 2;
        image.top += (itemHeight - h) / 2;
    } else if (alignment == kImageAbove) {
        image.left += (itemWidth - w) / 2;
        image.top = 3;
        caption.top += h;
    } else if (alignment == kImageRight) {
        caption.right = caption.Width() - w - 3;
        caption.left = 3;
        image.left = item.right - w - 3;
        image.top += (itemHeight - h) / 2;
    } else {
        // Left placement is also taken for any alignment value not matched above: with a 100x30
        // item at the origin and a 16x16 picture, the picture lands at (3, 7) and the caption
        // starts at x = 19.
        image.left += 3;
        caption.left += w + 3;
        image.top += (itemHeight - h) / 2;
    }
    if (pressedOffset) image = OffsetRect(image, 1, 1);
    return {QPoint(image.left, image.top), caption};
}

COLORREF ShiftColor(COLORREF color, int shift) {
    const int channels[3] = {RedOf(color), GreenOf(color), BlueOf(color)};
    // amount starts at shift and is cut to the least room among channels that would leave 0..255:
    // (250, 100, 10) shifted by 20 moves by 5 to (255, 105, 15), and shifted by -20 moves by -10
    // to (240, 90, 0).
    int amount = shift;
    for (const int channel : channels) {
        if (shift > 0 && channel + shift > 255) amount = std::min(amount, 255 - channel);
        if (shift <= 0 && channel + shift < 0) amount = std::max(amount, -channel);
    }
    return MakeColorRef(static_cast<std::uint8_t>(channels[0] + amount), static_cast<std::uint8_t>(channels[1] + amount),
                        static_cast<std::uint8_t>(channels[2] + amount));
}

QImage KeyedPicture(const QImage& source, COLORREF key) {
    if (source.isNull()) return {};
    QImage keyed = source.convertToFormat(QImage::Format_ARGB32);
    if (keyed.isNull()) return {};
    const QRgb keyRgb = qRgb(RedOf(key), GreenOf(key), BlueOf(key));
    for (int y = 0; y < keyed.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            // Alpha is forced to opaque before comparing, so a key-coloured pixel is cleared
            // whatever its alpha; 0 is fully transparent black.
            if ((row[x] | 0xFF000000u) == keyRgb) row[x] = 0;
        }
    }
    return keyed;
}

QImage CreateGrayIcon(const QImage& icon) {
    if (icon.isNull()) return {};
    QImage gray = icon.convertToFormat(QImage::Format_ARGB32);
    if (gray.isNull()) return {};
    for (int y = 0; y < gray.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(gray.scanLine(y));
        for (int x = 0; x < gray.width(); ++x) {
            const QRgb pixel = row[x];
            // Pixels whose RGB is zero, including fully transparent ones stored as 0, are skipped.
            // Pure red becomes level 76 (0.299 x 255 = 76.245, truncated).
            if ((pixel & 0x00FFFFFFu) == 0) continue;
            const int level = static_cast<int>(0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel));
            row[x] = qRgba(level, level, level, qAlpha(pixel));
        }
    }
    return gray;
}

// QRect's width form gives right() = left + width - 1, and ToRect adds the width back, so RECT {2,
// 3, 10, 8} maps to QRect(2, 3, 8, 5) and back unchanged.
QRect ToQRect(const RECT& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

RECT ToRect(const QRect& rect) { return RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()}; }

RECT InflatedRect(const RECT& rect, int dx, int dy) {
    return RECT{rect.left - dx, rect.top - dy, rect.right + dx, rect.bottom + dy};
}

RECT OffsetRect(const RECT& rect, int dx, int dy) {
    return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

void FrameRect(QPainter& painter, const RECT& rect, const QColor& color) {
    if (rect.IsEmpty()) return;
    const int width = rect.Width();
    const int height = rect.Height();
    painter.fillRect(QRect(rect.left, rect.top, width, 1), color);
    painter.fillRect(QRect(rect.left, rect.bottom - 1, width, 1), color);
    painter.fillRect(QRect(rect.left, rect.top, 1, height), color);
    painter.fillRect(QRect(rect.right - 1, rect.top, 1, height), color);
}

void Draw3dRect(QPainter& painter, const RECT& rect, const QColor& topLeft, const QColor& bottomRight) {
    if (rect.IsEmpty()) return;
    const int width = rect.Width();
    const int height = rect.Height();
    // Top and left stop one pixel short, so the top-right and bottom-left corners take
    // bottomRight: for a 4x3 rect at the origin the top row covers x 0..2 and the right column
    // covers y 0..2 at x 3.
    painter.fillRect(QRect(rect.left, rect.top, width - 1, 1), topLeft);
    painter.fillRect(QRect(rect.left, rect.top, 1, height - 1), topLeft);
    painter.fillRect(QRect(rect.right - 1, rect.top, 1, height), bottomRight);
    painter.fillRect(QRect(rect.left, rect.bottom - 1, width, 1), bottomRight);
}

void DrawRaisedEdge(QPainter& painter, const RECT& rect) {
    if (rect.IsEmpty()) return;
    const int l = rect.left;
    const int t = rect.top;
    const int r = rect.right;
    const int b = rect.bottom;
    // Order matters, because each shadow corner is drawn after its highlight and repaints their
    // shared ends. Traced through DrawRun, the outer highlight covers the left column t..b-1 and
    // the top row l..r-1. The dark shadow's bottom row l..r-2 and right column t..b-1 then repaint
    // (l, b-1) and (r-1, t). The inner light and shadow pair does the same one pixel further in.
    DrawCorner(painter, {l, b - 1}, {l, t}, {r, t}, SysQColor(COLOR_BTNHIGHLIGHT));
    DrawCorner(painter, {l + 1, b - 1}, {l + 1, t + 1}, {r, t + 1}, SysQColor(COLOR_3DLIGHT));
    DrawCorner(painter, {l, b - 1}, {r - 1, b - 1}, {r - 1, t - 1}, SysQColor(COLOR_3DDKSHADOW));
    DrawCorner(painter, {l + 1, b - 2}, {r - 2, b - 2}, {r - 2, t}, SysQColor(COLOR_BTNSHADOW));
}

void DrawFocusRect(QPainter& painter, const RECT& rect) {
    if (rect.IsEmpty()) return;
    painter.save();
    // Difference with white inverts what lies below, so the focus outline shows on any colour.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    const QColor white(Qt::white);
    // A checkerboard along the outline, each pixel once.
    const auto dot = [&](int x, int y) {
        if ((x - rect.left + y - rect.top) % 2 == 0) painter.fillRect(QRect(x, y, 1, 1), white);
    };
    for (int x = rect.left; x < rect.right; ++x) {
        dot(x, rect.top);
        // Difference mode cancels itself when applied twice, so a rectangle one pixel high or wide
        // must not visit its only row or column twice; the side loop likewise skips the corner
        // rows already dotted.
        if (rect.bottom - 1 > rect.top) dot(x, rect.bottom - 1);
    }
    for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
        dot(rect.left, y);
        if (rect.right - 1 > rect.left) dot(rect.right - 1, y);
    }
    painter.restore();
}

}  // namespace kelvara
