#include "tests/player/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kelvara::test {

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

}  // namespace

bool PressKey(const std::string& display, const std::string& caption, unsigned long keysym) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    const Window window = WindowCaptioned(connection, caption);
    if (window != 0) {
        XEvent event{};
        event.xkey.display = connection;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(connection);
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(connection, keysym);
        for (const int type : {KeyPress, KeyRelease}) {
            event.type = type;
            XSendEvent(connection, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
        XFlush(connection);
    }
    XCloseDisplay(connection);
    return window != 0;
}

}  // namespace kelvara::test
