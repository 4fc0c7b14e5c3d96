/*
 * Reads the screen of an X display and sends synthetic input to a named top-level window, each
 * call on its own connection that it closes before returning. GrabScreen copies root-window pixels
 * into a row-major vector. PressKey and ClickIn share SendPressAndRelease, which finds the window
 * by caption and lets a filler build each event.
 */
#include "tests/player/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kelvara::test {

// The result holds pixel (x, y) at index y * width + x; a failed XGetImage leaves it empty.
std::vector<std::uint32_t> GrabScreen(const std::string& display, int width, int height) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return {};
    std::vector<std::uint32_t> pixels;
    XImage* image = XGetImage(connection, DefaultRootWindow(connection), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image != nullptr) {
        // A 24-bit TrueColor screen, as the tests' Xvfb gives: red, green, blue in the low bytes.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
    }
    XCloseDisplay(connection);
    return pixels;
}

namespace {

// Only direct children of the root are searched, and the first whose name equals `caption` wins; a
// failed query or no match gives 0.
Window WindowCaptioned(Display* connection, const std::string& caption) {
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(connection, children[i], &name) != 0 && name != nullptr) {
            if (caption == name) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Sends `fill`'s event, pressed and then released, to the window captioned `caption`.
template <typename Fill>
bool SendPressAndRelease(const std::string& display, const std::string& caption, Fill fill) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    const Window window = WindowCaptioned(connection, caption);
    if (window != 0) {
        // The press is sent before the release, and for each one the filler sets the event and
        // returns the mask to send it with.
        for (const bool press : {true, false}) {
            XEvent event{};
            const long mask = fill(connection, window, press, event);
            XSendEvent(connection, window, True, mask, &event);
        }
        // Pushes the queued events to the server before the connection is closed.
        XFlush(connection);
    }
    XCloseDisplay(connection);
    return window != 0;
}

}  // namespace

bool PressKey(const std::string& display, const std::string& caption, unsigned long keysym) {
    return SendPressAndRelease(display, caption, [keysym](Display* connection, Window window, bool press, XEvent& event) {
        event.type = press ? KeyPress : KeyRelease;
        event.xkey.display = connection;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(connection);
        event.xkey.same_screen = True;
        // The keycode comes from this connection's keyboard mapping, so the keysym must be mapped
        // there.
        event.xkey.keycode = XKeysymToKeycode(connection, keysym);
        return press ? KeyPressMask : KeyReleaseMask;
    });
}

bool ClickIn(const std::string& display, const std::string& caption, unsigned button) {
    return SendPressAndRelease(display, caption, [button](Display* connection, Window window, bool press, XEvent& event) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(connection, window, &attributes);
        event.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.display = connection;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(connection);
        event.xbutton.same_screen = True;
        event.xbutton.button = button;
        // The click lands at the window's centre, halving the width and height read from its
        // attributes.
        event.xbutton.x = event.xbutton.x_root = attributes.width / 2;
        event.xbutton.y = event.xbutton.y_root = attributes.height / 2;
        return press ? ButtonPressMask : ButtonReleaseMask;
    });
}

}  // namespace kelvara::test
