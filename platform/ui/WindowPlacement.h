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

#include <memory>

class QObject;
class QScrollArea;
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

// Keeps a top-level window whole in the available area of the screen its frame's centre lies
// on: a window larger than the area is cut to it (no smaller than its minimum size allows),
// then moved so its frame, title bar included, lies on the area. Nothing moves when it lies
// there already, so a window manager's or the person's placement stays.
void KeepOnScreen(QWidget* window);

// While the returned object lives, every top-level window of the program is kept on its
// screen (`KeepOnScreen`) each time it shows, before it reaches the screen; menus, tips and
// other popups are left to Qt, which places them itself. Needs the application object.
std::unique_ptr<QObject> KeepWindowsOnScreen();

// A frameless scroll area holding form at its natural size, for a form whose controls cannot
// shrink: where the window is smaller than the form, the form scrolls instead of being cut or
// pushing the window off the screen. Where there is room it asks for the form's whole size.
QScrollArea* ScrollingForm(QWidget* form);

}  // namespace kelvara
