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

}  // namespace kelvara::test
