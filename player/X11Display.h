// The player's window on an X11 display: the one place that talks to the display, turning its
// events into PlayerWindow's and PlayerWindow's frames into pixels on the screen.
#pragma once

#include <string>

#include "player/PlayerImage.h"

typedef struct _XDisplay Display;

namespace kelvara {

class PlayerWindow;

// A connection to the display DISPLAY names, closed with the object.
class X11Connection {
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Null when the display cannot be opened.
    Display* Get() const { return display_; }
    // "cannot open the display :0" (or "... no display is set").
    std::string Error() const;
    // The screen's size in pixels: no photo is shown larger, so none is decoded larger.
    PlayerSize ScreenSize() const;

private:
    Display* display_ = nullptr;
};

// Gives `window` the keyboard focus once it is on the screen. A window that went again by the
// time the server reads the request is no fault: the error is ignored, where Xlib's default
// would end the process.
void TakeFocus(Display* display, unsigned long window);

// Shows `window` (full screen for a screen saver, the size of the screen for a slide show)
// until it closes.
void RunX11Window(Display* display, PlayerWindow& window, const char* title);

}  // namespace kelvara
