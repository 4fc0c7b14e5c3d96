// Where the program's top-level windows open. Without a window manager a window opens where
// the program puts it (at 0,0 when it puts it nowhere) and nothing brings a part that lies off
// the screen back; a window manager honours a position the program gives. So a top-level
// window without a place of its own is placed here before it is first shown: centred on its
// owner's window (on the screen when it has none, or that one is hidden) and kept whole in the
// available area of the screen it opens on. Qt's dialogs centre themselves on the parent they
// are given; these calls are for the windows that have none, or that open somewhere given.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace kelvara {

// The rectangle moved to lie whole in `available`; a side larger than the area's is cut to it
// and the rectangle starts at the area's edge.
QRect KeptWhole(QRect rect, const QRect& available);

// A rectangle of `size` centred on `anchor`, kept whole in `available`.
QRect CentredOn(const QRect& anchor, QSize size, const QRect& available);

// Centres a window not yet shown on owner's window (the screen's available area when owner is
// null or not shown) and keeps it whole on the screen, decorations included as far as the
// owner's show them; a window larger than the area is made to fit.
void PlaceCentred(QWidget* window, const QWidget* owner);

// Puts a window's top-left corner at topLeft (global coordinates), as near as the available
// area of the screen there lets the whole window lie on it.
void PlaceAt(QWidget* window, QPoint topLeft);

}  // namespace kelvara
