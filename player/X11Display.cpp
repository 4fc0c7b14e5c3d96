/*
 * Shows a PlayerWindow on an X11 display. X11Connection owns the Xlib connection opened from
 * DISPLAY. RunX11Window creates one window at the screen's size and asks the window manager for
 * full screen or maximized according to the player's mode. It then loops: it sleeps in poll until
 * an event arrives or the player's timer is due, turns each event into a call on the PlayerWindow,
 * and repaints when something changed. Painting converts the player's frame into the display's
 * pixel format and draws the player's note over it.
 */
#include "player/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/PlayerWindow.h"

namespace kelvara {

// A null name makes Xlib use DISPLAY. On failure display_ stays null, which the destructor and
// ScreenSize check.
X11Connection::X11Connection() : display_(XOpenDisplay(nullptr)) {}

X11Connection::~X11Connection() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::string X11Connection::Error() const {
    const char* name = std::getenv("DISPLAY");
    // Unset and empty DISPLAY both count as no display here, as in DisplayShowsWindows.
    if (name == nullptr || *name == '\0') return "cannot open the display: no display is set";
    return std::string("cannot open the display ") + name;
}

PlayerSize X11Connection::ScreenSize() const {
    // A connection that failed reports an empty size.
    if (display_ == nullptr) return {};
    const int screen = DefaultScreen(display_);
    return {DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

namespace {

int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

void TakeFocus(Display* display, unsigned long window) {
    // The first sync makes errors from earlier requests reach the old handler. The second makes
    // any error from XSetInputFocus, such as BadMatch for a window not yet viewable, arrive while
    // IgnoreError is installed, so it does not end the process.
    XSync(display, False);
    const auto previous = XSetErrorHandler(IgnoreError);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
}

namespace {

// A pointer that shows nothing, for the screen saver.
Cursor BlankCursor(Display* display, Window window) {
    // The same blank 8x8 bitmap serves as both shape and mask; with a clear mask no pixel of the
    // pointer is drawn.
    static const char empty[8] = {};
    const Pixmap bitmap = XCreateBitmapFromData(display, window, empty, 8, 8);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
    // Xlib allows the pixmap to be freed once the cursor has been made from it.
    XFreePixmap(display, bitmap);
    return cursor;
}

// Asks the window manager for a state (full screen, maximized) before the window is mapped.
void SetWindowStates(Display* display, Window window, const std::vector<const char*>& names) {
    std::vector<Atom> atoms;
    for (const char* name : names) atoms.push_back(XInternAtom(display, name, False));
    // The atoms are stored as 32-bit items, and PropModeReplace sets the whole state list at once.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// The lowest bit a colour mask covers and its width, to place 8-bit channels in a pixel.
struct Channel {
    int shift = 0;
    int bits = 0;
};

Channel ChannelOf(unsigned long mask) {
    Channel channel;
    // Traced: the mask 0xFF00 gives shift 8 and bits 8; a 16-bit red mask 0xF800 gives shift 11
    // and bits 5.
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++channel.shift;
    }
    while ((mask & 1) != 0) {
        mask >>= 1;
        ++channel.bits;
    }
    return channel;
}

unsigned long Place(int value, Channel channel) {
    // A wide channel takes the 8-bit value in its top bits; a narrow one drops the value's low
    // bits. Red 200 into 5 bits at shift 11 becomes 25 << 11.
    return channel.bits >= 8 ? static_cast<unsigned long>(value) << (channel.shift + channel.bits - 8)
                             : static_cast<unsigned long>(value >> (8 - channel.bits)) << channel.shift;
}

// Puts `frame` into the window through an image in the display's own pixel format.
void PutFrame(Display* display, Window window, GC gc, const PlayerImage& frame) {
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    // The data starts null, bitmap pad is 32, and bytes_per_line is 0, so Xlib computes the line
    // length used for the allocation below.
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(frame.Width()), static_cast<unsigned>(frame.Height()), 32, 0);
    if (image == nullptr) return;
    // malloc is used because XDestroyImage releases this buffer together with the image.
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * frame.Height()));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return;
    }
    // The common 24-bit screen takes our pixels as they are; other formats pixel by pixel.
    const bool sameFormat = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                            std::endian::native == std::endian::little &&
                            visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    const Channel red = ChannelOf(visual->red_mask), green = ChannelOf(visual->green_mask), blue = ChannelOf(visual->blue_mask);
    // Exactly one of the two loops runs. This one copies whole rows, advancing by bytes_per_line
    // rather than by the frame's width.
    for (int y = 0; y < frame.Height() && sameFormat; ++y)
        std::memcpy(image->data + static_cast<std::size_t>(y) * image->bytes_per_line, frame.Row(y),
                    static_cast<std::size_t>(frame.Width()) * sizeof(PlayerPixel));
    // For any other format, each pixel is split into its channels and assembled through the masks.
    for (int y = 0; y < frame.Height() && !sameFormat; ++y) {
        const PlayerPixel* row = frame.Row(y);
        for (int x = 0; x < frame.Width(); ++x)
            XPutPixel(image, x, y, Place(PixelRed(row[x]), red) | Place(PixelGreen(row[x]), green) | Place(PixelBlue(row[x]), blue));
    }
    XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(frame.Width()),
              static_cast<unsigned>(frame.Height()));
    XDestroyImage(image);  // frees the data too
}

void Paint(Display* display, Window window, GC gc, PlayerWindow& player, PlayerSize size) {
    // An empty size paints nothing, which also skips rendering a frame.
    if (size.IsEmpty()) return;
    PutFrame(display, window, gc, player.Frame(size));
    if (const char* note = player.Note()) {
        // The note is measured in the GC's font to centre it. Without font info, the width counts
        // as 0 and the text starts at the middle.
        XFontStruct* font = XQueryFont(display, XGContextFromGC(gc));
        const int length = static_cast<int>(std::strlen(note));
        const int width = font != nullptr ? XTextWidth(font, note, length) : 0;
        if (font != nullptr) XFreeFontInfo(nullptr, font, 0);
        XSetForeground(display, gc, 0x808080);
        // The baseline sits at half the height, centred horizontally by the measured width.
        XDrawString(display, window, gc, (size.width - width) / 2, size.height / 2, note, length);
    }
    // The flush makes the drawing appear without waiting for the loop's next wait.
    XFlush(display);
}

}  // namespace

void RunX11Window(Display* display, PlayerWindow& player, const char* title) {
    const int screen = DefaultScreen(display);
    // The window starts at the whole screen; ConfigureNotify later brings the size the window
    // manager actually gives it.
    PlayerSize size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    // These masks deliver the events the switch below handles; StructureNotifyMask supplies
    // MapNotify and ConfigureNotify.
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | PointerMotionMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(size.width),
                                        static_cast<unsigned>(size.height), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, window, title);
    // The title is also set as UTF-8 in _NET_WM_NAME, besides the WM_NAME that XStoreName sets.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    Atom closing = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With this protocol, closing through the window manager arrives as a ClientMessage that the
    // loop handles.
    XSetWMProtocols(display, window, &closing, 1);
    if (player.Mode() == PlayerMode::ScreenSaver) {
        // The states are stored before XMapRaised, so the window manager sees them when it maps
        // the window.
        SetWindowStates(display, window, {"_NET_WM_STATE_FULLSCREEN"});
        XDefineCursor(display, window, BlankCursor(display, window));
    } else {
        SetWindowStates(display, window, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    }
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XMapRaised(display, window);

    const int connection = ConnectionNumber(display);
    while (player.IsOpen()) {
        // The loop sleeps only when Xlib has no queued event; events it has already read would
        // otherwise wait behind poll.
        if (XPending(display) == 0) {
            // Requests still buffered are sent before sleeping, so the server does not wait on
            // them.
            XFlush(display);
            pollfd waiting{connection, POLLIN, 0};
            const std::int64_t wait = player.UntilNextStep(SteadyMilliseconds());
            // A wait of -1 blocks until an event arrives; 1200 ms left to the next step means poll
            // waits at most 1200 ms.
            const int ready = poll(&waiting, 1, wait < 0 ? -1 : static_cast<int>(wait));
            // A timeout only ticks the timer, and repaints only when the photo actually changed.
            if (ready == 0) {
                if (player.Tick(SteadyMilliseconds())) Paint(display, window, gc, player, size);
                continue;
            }
            // A failed poll, such as one interrupted by a signal, simply tries again.
            if (ready < 0) continue;
            // The server closed the connection: XPending reports it by ending the process
            // through Xlib's I/O error handler, which is what a lost display means anyway.
        }
        XEvent event;
        XNextEvent(display, &event);
        const std::int64_t now = SteadyMilliseconds();
        bool changed = false;
        switch (event.type) {
        case Expose:
            // Only the last Expose of a series (count 0) repaints, and that one repaint covers
            // them all.
            if (event.xexpose.count == 0) changed = true;
            break;
        case MapNotify:
            // Keys go to the window even where no window manager hands it the focus.
            TakeFocus(display, window);
            break;
        case ConfigureNotify:
            // A move that keeps the size does not repaint.
            if (event.xconfigure.width != size.width || event.xconfigure.height != size.height) {
                size = {event.xconfigure.width, event.xconfigure.height};
                changed = true;
            }
            break;
        case KeyPress: {
            // Index 0 takes the unshifted key symbol. Every key marks a change, but the paint is
            // skipped below if the key closed the window.
            player.Key(PlayerKeyOfKeysym(XLookupKeysym(&event.xkey, 0)), now);
            changed = true;
            break;
        }
        case ButtonPress:
            // Buttons 4 and 5 are the vertical wheel, and any button above 5 also counts as a
            // wheel turn.
            if (event.xbutton.button == Button4 || event.xbutton.button == Button5 || event.xbutton.button > 5) {
                player.Wheel();
            } else {
                const MouseButton button = event.xbutton.button == Button3   ? MouseButton::Right
                                           : event.xbutton.button == Button2 ? MouseButton::Middle
                                                                             : MouseButton::Left;
                player.Click(button, now);
            }
            changed = true;
            break;
        // Root coordinates measure the pointer on the screen, as Move expects. Motion alone never
        // repaints.
        case MotionNotify: player.Move(event.xmotion.x_root, event.xmotion.y_root); break;
        case ClientMessage:
            // Only a ClientMessage whose first value is WM_DELETE_WINDOW closes the player.
            if (static_cast<Atom>(event.xclient.data.l[0]) == closing) player.Close();
            break;
        default: break;
        }
        // Nothing is painted once the player has closed.
        if (player.IsOpen() && changed) Paint(display, window, gc, player, size);
    }
    // The GC and the window are freed only after the loop ends; the connection stays open for its
    // owner.
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XFlush(display);
}

}  // namespace kelvara
