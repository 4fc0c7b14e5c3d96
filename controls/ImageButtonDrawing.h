// The image button's drawing steps that depend on no widget: where the picture and the caption
// go, colour shifts, the keyed picture, the grey copy of an icon, and the classic frames and
// edges drawn pixel for pixel, the look the button's stored pictures were made to sit in.
//
// Rectangles are RECTs: right and bottom lie one past the last pixel, the convention the
// button's placement arithmetic is written in.
#pragma once

#include "platform/WinTypes.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace kelvara {

// Where the picture goes relative to the caption.
enum ImageAlignment : int { kImageLeft = 0, kImageAbove = 1, kImageRight = 2 };

struct ImagePlacement {
    QPoint image;  // the picture's top-left corner
    RECT caption;  // the rectangle the caption is centred in
};

// Places a picture of imageSize on item (the button's client rectangle): beside, above or
// right of the caption, or centred when there is no caption. A pressed push button moves the
// picture one pixel right and down. Halves truncate toward zero.
ImagePlacement PlaceImage(int alignment, bool hasCaption, const RECT& item, QSize imageSize, bool pressedOffset);

// Moves all three channels by the same amount, as far toward shift as the channel with the
// least room allows, so the hue stays and no channel leaves 0..255. shift is -255..255.
COLORREF ShiftColor(COLORREF color, int shift);

// The picture as 32-bit ARGB with every pixel of the key colour fully transparent, so drawing
// it shows the face there. Null when the source is null or the copy cannot be made.
QImage KeyedPicture(const QImage& source, COLORREF key);

// A grey copy of an icon: every pixel that is not black becomes its luminance
// trunc(0.299 R + 0.587 G + 0.114 B); black stays black and the alpha is kept.
QImage CreateGrayIcon(const QImage& icon);

QRect ToQRect(const RECT& rect);
RECT ToRect(const QRect& rect);
RECT InflatedRect(const RECT& rect, int dx, int dy);
RECT OffsetRect(const RECT& rect, int dx, int dy);

// A one-pixel frame just inside rect.
void FrameRect(QPainter& painter, const RECT& rect, const QColor& color);
// A one-pixel frame: top and left in topLeft (without the last pixel of each), right and
// bottom in bottomRight.
void Draw3dRect(QPainter& painter, const RECT& rect, const QColor& topLeft, const QColor& bottomRight);
// The raised edge of a standard push button: highlight and light on the top and left,
// dark shadow and shadow on the bottom and right.
void DrawRaisedEdge(QPainter& painter, const RECT& rect);
// The dotted focus frame: every other pixel of the rectangle's outline inverted.
void DrawFocusRect(QPainter& painter, const RECT& rect);

}  // namespace kelvara
