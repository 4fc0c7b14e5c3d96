/*
 * Shows a message box on the X display and returns the button that answers it. ShowX11MessageBox
 * opens a connection and runs a MessageBoxWindow. That window loads a core font and turns the
 * UTF-8 text into code points with DrawableText. It wraps and trims the lines to fit the screen,
 * then creates the window and loops over its events until a key, a click or the window manager's
 * close gives an answer. Layout must run before ButtonRects, Hit and Draw, because they read the
 * width_ and buttonsTop_ it sets. Focus and hit indices count the answer buttons first and the
 * details button last.
 */
#include "player/X11MessageBox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

#include "player/X11Display.h"

namespace kelvara {

// The order is always Yes, No, OK, whatever order the flags were set in. For example,
// kNoAnswerButton | kYesButton gives {Yes, No}, and no flags at all give {OK}.
std::vector<PlayerButton> BoxButtons(PlayerButtons buttons) {
    std::vector<PlayerButton> shown;
    for (const PlayerButton button : {kYesButton, kNoAnswerButton, kOkButton})
        if ((buttons & button) != 0) shown.push_back(button);
    if (shown.empty()) shown.push_back(kOkButton);
    return shown;
}

// Gives OK even when OK is not among the shown buttons (only No flagged). The constructor's focus
// search then finds no match and leaves the focus on the first button.
PlayerButton DefaultAnswer(PlayerButtons buttons) { return (buttons & kYesButton) != 0 ? kYesButton : kOkButton; }

PlayerButton EscapeAnswer(PlayerButtons buttons) {
    return (buttons & kNoAnswerButton) != 0 ? kNoAnswerButton : kOkButton;
}

const char* ButtonLabel(PlayerButton button) {
    switch (button) {
    case kYesButton: return "Yes";
    case kNoAnswerButton: return "No";
    default: return "OK";
    }
}

// Decodes one sequence at a time. The lead byte gives the length: below 0x80 is 1, 110xxxxx is 2,
// 1110xxxx is 3, 11110xxx is 4, and any other byte is 0, which is invalid.
std::u32string DrawableText(const std::string& text) {
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        // Keeps only the lead byte's payload bits; each continuation byte below shifts in six
        // more.
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text is invalid before any continuation byte is
        // read.
        bool valid = length != 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        // Indexed by length, so overlong forms fail. For example, C0 80 decodes to 0, which is
        // below 0x80, and becomes '?'.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && point >= smallest[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        if (!valid) {
            points += U'?';
            ++i;
            continue;
        }
        // C0 controls other than line feed and tab, plus DEL and the C1 range, are well-formed but
        // undrawable, so the whole sequence becomes a single '?'.
        const bool control = (point < 0x20 && point != U'\n' && point != U'\t') || (point >= 0x7F && point < 0xA0);
        points += control ? U'?' : point;
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// Each line break starts a paragraph, and the do-while emits at least one line per paragraph.
// Empty text therefore gives one empty line, and "a\n\nb" keeps its blank middle line.
std::vector<std::u32string> WrapText(const std::u32string& text, int width,
                                     const std::function<int(const std::u32string&)>& measure) {
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    while (true) {
        // find gives npos after the last break; min turns that into the text's end, which also
        // ends the outer loop.
        const std::size_t end = std::min(text.find(U'\n', start), text.size());
        std::u32string paragraph = text.substr(start, end - start);
        std::replace(paragraph.begin(), paragraph.end(), U'\t', U' ');
        // Each line takes the longest start of what is left that fits (found by halving, so a
        // long name costs a few measures a line), ended at its last space where it has one.
        do {
            // fits starts at 1 even if one character is too wide, so every line takes at least one
            // character and the loop always advances. Trace: ten characters with six fitting go
            // 1/11 → 6 fits → 8 too long → 7 too long, leaving fits at 6.
            std::size_t fits = 1, tooLong = paragraph.size() + 1;
            while (tooLong - fits > 1) {
                const std::size_t middle = fits + (tooLong - fits) / 2;
                (measure(paragraph.substr(0, middle)) <= width ? fits : tooLong) = middle;
            }
            std::size_t take = fits;
            if (take < paragraph.size()) {
                // rfind starts at position take itself, so a space just after the fitting part
                // still breaks there. A space at 0 is ignored, because it would give an empty
                // line; the line then breaks inside the word.
                const std::size_t space = paragraph.rfind(U' ', take);
                if (space != std::u32string::npos && space > 0) take = space;
            }
            lines.push_back(paragraph.substr(0, take));
            paragraph.erase(0, take);
            while (!paragraph.empty() && paragraph.front() == U' ') paragraph.erase(0, 1);
        } while (!paragraph.empty());
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

namespace {

// Pixel sizes of the layout. Each button is at least kButtonMinWidth wide, or its label's width
// plus 24.
constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kTextWidth = 420;
constexpr int kButtonHeight = 26;
constexpr int kButtonMinWidth = 80;
constexpr int kButtonGap = 8;
constexpr const char* kDetailsLabel = "Show Details...";
constexpr const char* kHideDetailsLabel = "Hide Details...";

// The characters of a code point list as the font draws them: its own characters when it has
// Unicode's, Latin-1 otherwise ('?' for the rest).
std::vector<XChar2b> FontCharacters(const std::u32string& text, bool unicode) {
    // Each XChar2b holds the high byte and then the low byte. A single-byte font can draw only up
    // to 0xFF, and a two-byte font only the Basic Multilingual Plane; anything above becomes '?'.
    std::vector<XChar2b> characters;
    for (char32_t point : text) {
        if (point > (unicode ? 0xFFFFu : 0xFFu)) point = U'?';
        characters.push_back({static_cast<unsigned char>(point >> 8), static_cast<unsigned char>(point & 0xFF)});
    }
    return characters;
}

// Owns the box's window and font and frees both in its destructor. It holds the message by
// reference, so the message must outlive the box.
class MessageBoxWindow {
public:
    MessageBoxWindow(Display* display, const PlayerMessage& message) : display_(display), message_(message) {
        // Tries an ISO 10646 font first, then "fixed". A font with max_byte1 above 0 has two-byte
        // characters, so it is drawn as Unicode.
        for (const char* name : {"-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1", "fixed"}) {
            font_ = XLoadQueryFont(display_, name);
            if (font_ != nullptr) {
                unicode_ = font_->max_byte1 > 0;
                break;
            }
        }
        // Wrapping measures with the font. Without one the lines stay empty, and Run reports the
        // failure before drawing anything.
        if (font_ != nullptr) WrapTexts();
        buttons_ = BoxButtons(message_.buttons);
        focus_ = 0;
        // Puts the focus on the button Enter would answer with; if none matches, it stays on the
        // first.
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i] == DefaultAnswer(message_.buttons)) focus_ = static_cast<int>(i);
    }
    ~MessageBoxWindow() {
        if (window_ != 0) XDestroyWindow(display_, window_);
        if (font_ != nullptr) XFreeFont(display_, font_);
    }
    MessageBoxWindow(const MessageBoxWindow&) = delete;
    MessageBoxWindow& operator=(const MessageBoxWindow&) = delete;

    PlayerButton Run() {
        if (font_ == nullptr) {
            std::fprintf(stderr, "kelvara-player: the display has no font to draw a message with\n");
            return kNoButton;
        }
        Create();
        const Atom closing = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        while (true) {
            XEvent event;
            XNextEvent(display_, &event);
            // Events for any other window on this connection are skipped.
            if (event.xany.window != window_) continue;
            switch (event.type) {
            case Expose:
                // Only the last Expose of a series (count 0) redraws, so a series costs one full
                // repaint.
                if (event.xexpose.count == 0) Draw();
                break;
            case MapNotify:
                // Only a window on the screen can take the focus (a window manager maps it
                // when it likes); keys then reach the box without a click.
                TakeFocus(display_, window_);
                break;
            case ClientMessage:
                // Closing through the window manager answers as Escape does.
                if (static_cast<Atom>(event.xclient.data.l[0]) == closing) return EscapeAnswer(message_.buttons);
                break;
            case KeyPress: {
                // Index 0 gives the keysym without modifiers.
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                if (key == XK_Escape) return EscapeAnswer(message_.buttons);
                if (key == XK_Return || key == XK_KP_Enter || key == XK_space) {
                    // A focus index at or past the answer buttons is the details button, which
                    // toggles the details instead of answering.
                    if (focus_ < static_cast<int>(buttons_.size())) return buttons_[static_cast<std::size_t>(focus_)];
                    ToggleDetails();
                } else if (key == XK_Tab || key == XK_Right || key == XK_ISO_Left_Tab || key == XK_Left) {
                    // The details button takes part in the cycle only when there are details.
                    // Stepping by count - 1 moves back one: with 3 items, Left from 0 gives (0 +
                    // 2) % 3 = 2.
                    const int count = static_cast<int>(buttons_.size()) + (details_.empty() ? 0 : 1);
                    const int step = key == XK_Tab || key == XK_Right ? 1 : count - 1;
                    focus_ = (focus_ + step) % count;
                    Draw();
                }
                break;
            }
            case ButtonPress:
                // The press only records the button under the pointer. A release answers only over
                // that same button, so dragging off it cancels.
                if (event.xbutton.button == Button1) pressed_ = Hit(event.xbutton.x, event.xbutton.y);
                break;
            case ButtonRelease:
                if (event.xbutton.button == Button1 && pressed_ >= 0 && Hit(event.xbutton.x, event.xbutton.y) == pressed_) {
                    if (pressed_ < static_cast<int>(buttons_.size())) return buttons_[static_cast<std::size_t>(pressed_)];
                    ToggleDetails();
                }
                pressed_ = -1;
                break;
            default: break;
            }
        }
    }

private:
    // The text and details in lines that fit the box, and the box on the screen, details open
    // too: what does not fit ends in "...".
    void WrapTexts() {
        const auto measure = [this](const std::u32string& text) { return Width(text); };
        lines_ = WrapText(DrawableText(message_.text), kTextWidth, measure);
        if (!message_.details.empty()) details_ = WrapText(DrawableText(message_.details), kTextWidth, measure);
        // Lines that fit on the screen's height once margins, buttons and 48 pixels are taken off.
        // For example, 1080 - 64 - 26 - 48 = 942 at 15-pixel lines gives 62. The text keeps max(3,
        // 31) of them and the details keep the rest, at least 3. The max(1, ...) keeps the divisor
        // nonzero.
        const int screenLines = (DisplayHeight(display_, DefaultScreen(display_)) - 4 * kMargin - kButtonHeight - 48) /
                                std::max(1, LineHeight());
        KeepLines(lines_, std::max(3, screenLines / 2));
        KeepLines(details_, std::max(3, screenLines - static_cast<int>(lines_.size())));
    }

    int Width(const std::u32string& text) const {
        const std::vector<XChar2b> characters = FontCharacters(text, unicode_);
        return XTextWidth16(font_, characters.data(), static_cast<int>(characters.size()));
    }
    int LineHeight() const { return font_ != nullptr ? font_->ascent + font_->descent + 2 : 0; }

    // The result never exceeds `most` lines: the last kept line itself becomes "...".
    static void KeepLines(std::vector<std::u32string>& lines, int most) {
        if (static_cast<int>(lines.size()) <= most) return;
        lines.resize(static_cast<std::size_t>(most));
        lines.back() = U"...";
    }

    // The buttons' rectangles, the details button (when there are details) last.
    std::vector<XRectangle> ButtonRects() const {
        std::vector<XRectangle> rects;
        std::vector<std::string> labels;
        for (const PlayerButton button : buttons_) labels.emplace_back(ButtonLabel(button));
        if (!details_.empty()) labels.emplace_back(kDetailsLabel);
        int right = width_ - kMargin;
        const int top = buttonsTop_;
        // From the right: the answers, then the details button at the left edge.
        for (std::size_t i = buttons_.size(); i-- > 0;) {
            const int w = std::max(kButtonMinWidth, Width(DrawableText(labels[i])) + 24);
            rects.insert(rects.begin(), XRectangle{static_cast<short>(right - w), static_cast<short>(top),
                                                   static_cast<unsigned short>(w), kButtonHeight});
            right -= w + kButtonGap;
        }
        if (!details_.empty()) {
            // Sized by the longer "Hide" label in both states, so the button keeps its size when
            // toggled.
            const int w = std::max(kButtonMinWidth, Width(DrawableText(kHideDetailsLabel)) + 24);
            rects.push_back(XRectangle{static_cast<short>(kMargin), static_cast<short>(top),
                                       static_cast<unsigned short>(w), kButtonHeight});
        }
        return rects;
    }

    // Returns an index in ButtonRects' order, or -1 when no button is under the point.
    int Hit(int x, int y) const {
        const std::vector<XRectangle> rects = ButtonRects();
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y && y < rects[i].y + rects[i].height)
                return static_cast<int>(i);
        return -1;
    }

    // The width is the larger of two rows: margin, icon and widest line, or all buttons with their
    // gaps. The text row is at least as tall as the icon. For example, two 15-pixel lines give
    // max(32, 30) = 32, buttonsTop_ 64 and height 106. Open details go below the buttons from the
    // old height: five lines add 75 + 16 + 8.
    void Layout() {
        int textWidth = 0;
        for (const auto& line : lines_) textWidth = std::max(textWidth, Width(line));
        if (showDetails_)
            for (const auto& line : details_) textWidth = std::max(textWidth, Width(line));
        int buttonsWidth = 0;
        for (const PlayerButton button : buttons_)
            buttonsWidth += std::max(kButtonMinWidth, Width(DrawableText(ButtonLabel(button))) + 24) + kButtonGap;
        if (!details_.empty()) buttonsWidth += std::max(kButtonMinWidth, Width(DrawableText(kHideDetailsLabel)) + 24) + kButtonGap;
        width_ = std::max(kMargin * 3 + kIconSize + textWidth, kMargin * 2 + buttonsWidth);
        const int textHeight = std::max(kIconSize, static_cast<int>(lines_.size()) * LineHeight());
        buttonsTop_ = kMargin + textHeight + kMargin;
        height_ = buttonsTop_ + kButtonHeight + kMargin;
        detailsTop_ = height_;
        if (showDetails_) height_ += static_cast<int>(details_.size()) * LineHeight() + kMargin + 8;
    }

    // Falls back to black when the display cannot allocate the named colour.
    unsigned long Colour(const char* name) const {
        XColor colour, exact;
        const Colormap map = DefaultColormap(display_, DefaultScreen(display_));
        return XAllocNamedColor(display_, map, name, &colour, &exact) != 0 ? colour.pixel
                                                                           : BlackPixel(display_, DefaultScreen(display_));
    }

    // Centres the box across the screen and a third of the way down, clamped to 0 when it is
    // larger than the screen. The caption, type, protocols and size hints are set before mapping,
    // so the window manager has them when it places the box.
    void Create() {
        Layout();
        const int screen = DefaultScreen(display_);
        const int x = std::max(0, (DisplayWidth(display_, screen) - width_) / 2);
        const int y = std::max(0, (DisplayHeight(display_, screen) - height_) / 3);
        // The box's colours, allocated once.
        background_ = Colour("#efefef");
        ink_ = Colour("#1a1a1a");
        focusFrame_ = Colour("#1565c0");
        frame_ = Colour("#8a8a8a");
        icon_ = Colour(message_.icon == PlayerIcon::Critical ? "#c62828" : "#1565c0");
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(width_),
                                      static_cast<unsigned>(height_), 0, 0, background_);
        // StructureNotifyMask brings the MapNotify that Run answers by taking the focus.
        XSelectInput(display_, window_,
                     ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
        // The caption, in the window manager's old and new names.
        XStoreName(display_, window_, message_.caption.c_str());
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(message_.caption.data()),
                        static_cast<int>(message_.caption.size()));
        const Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
        Atom closing = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &closing, 1);
        FixSize();
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XSetFont(display_, gc_, font_->fid);
        XMapRaised(display_, window_);
    }

    // The box keeps the size its content needs.
    void FixSize() {
        // Equal minimum and maximum sizes ask the window manager to keep the box at the size
        // Layout computed.
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize | PPosition;
        hints->min_width = hints->max_width = width_;
        hints->min_height = hints->max_height = height_;
        XSetWMNormalHints(display_, window_, hints);
        XFree(hints);
    }

    // The hints are updated before the resize so the window manager accepts the new fixed size;
    // the box is then redrawn at once.
    void ToggleDetails() {
        showDetails_ = !showDetails_;
        Layout();
        FixSize();
        XResizeWindow(display_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        Draw();
    }

    void DrawText(int x, int y, const std::u32string& text) {
        const std::vector<XChar2b> characters = FontCharacters(text, unicode_);
        XDrawString16(display_, window_, gc_, x, y, characters.data(), static_cast<int>(characters.size()));
    }

    void DrawIcon() {
        const char32_t* mark = message_.icon == PlayerIcon::Critical ? U"!" : message_.icon == PlayerIcon::Question ? U"?" : U"i";
        XSetForeground(display_, gc_, icon_);
        XFillArc(display_, window_, gc_, kMargin, kMargin, kIconSize, kIconSize, 0, 360 * 64);
        XSetForeground(display_, gc_, WhitePixel(display_, DefaultScreen(display_)));
        const std::u32string text(mark);
        // Centres the mark: the baseline at (32 + ascent - descent) / 2 puts the glyph's middle at
        // the circle's middle.
        DrawText(kMargin + (kIconSize - Width(text)) / 2, kMargin + (kIconSize + font_->ascent - font_->descent) / 2, text);
    }

    // Repaints everything each time, from the background up, so partial exposures need no
    // clipping. The focused button gets a second, inner frame.
    void Draw() {
        XSetForeground(display_, gc_, background_);
        XFillRectangle(display_, window_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        DrawIcon();
        const unsigned long ink = ink_;
        XSetForeground(display_, gc_, ink);
        const int textLeft = kMargin * 2 + kIconSize;
        for (std::size_t i = 0; i < lines_.size(); ++i)
            DrawText(textLeft, kMargin + font_->ascent + static_cast<int>(i) * LineHeight(), lines_[i]);
        const std::vector<XRectangle> rects = ButtonRects();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const XRectangle& r = rects[i];
            XSetForeground(display_, gc_, WhitePixel(display_, DefaultScreen(display_)));
            XFillRectangle(display_, window_, gc_, r.x, r.y, r.width, r.height);
            XSetForeground(display_, gc_, static_cast<int>(i) == focus_ ? focusFrame_ : frame_);
            // Xlib's outline covers width + 1 pixels, so drawing with width - 1 keeps the frame
            // inside the button's rectangle.
            XDrawRectangle(display_, window_, gc_, r.x, r.y, r.width - 1u, r.height - 1u);
            if (static_cast<int>(i) == focus_) XDrawRectangle(display_, window_, gc_, r.x + 1, r.y + 1, r.width - 3u, r.height - 3u);
            const std::u32string label = DrawableText(
                i < buttons_.size() ? ButtonLabel(buttons_[i]) : showDetails_ ? kHideDetailsLabel : kDetailsLabel);
            XSetForeground(display_, gc_, ink);
            DrawText(r.x + (r.width - Width(label)) / 2, r.y + (r.height + font_->ascent - font_->descent) / 2, label);
        }
        if (showDetails_) {
            XSetForeground(display_, gc_, WhitePixel(display_, DefaultScreen(display_)));
            const int top = detailsTop_;
            XFillRectangle(display_, window_, gc_, kMargin, top, static_cast<unsigned>(width_ - 2 * kMargin),
                           static_cast<unsigned>(static_cast<int>(details_.size()) * LineHeight() + 8));
            XSetForeground(display_, gc_, ink);
            for (std::size_t i = 0; i < details_.size(); ++i)
                DrawText(kMargin + 4, top + 4 + font_->ascent + static_cast<int>(i) * LineHeight(), details_[i]);
        }
        XFlush(display_);
    }

    Display* display_;
    const PlayerMessage& message_;
    XFontStruct* font_ = nullptr;
    bool unicode_ = false;
    std::vector<std::u32string> lines_, details_;
    std::vector<PlayerButton> buttons_;
    // Index in ButtonRects' order: answer buttons, then details.
    int focus_ = 0;
    // -1 when the last press was on no button.
    int pressed_ = -1;
    bool showDetails_ = false;
    int width_ = 0, height_ = 0, buttonsTop_ = 0, detailsTop_ = 0;
    unsigned long background_ = 0, ink_ = 0, focusFrame_ = 0, frame_ = 0, icon_ = 0;
    Window window_ = 0;
    GC gc_ = nullptr;
};

}  // namespace

// XOpenDisplay(nullptr) opens the display named by DISPLAY. The box lives in an inner scope so
// that its window and font are released before the connection closes.
PlayerButton ShowX11MessageBox(const PlayerMessage& message) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kelvara-player: cannot open the display to show a message\n");
        return kNoButton;
    }
    PlayerButton answer = kNoButton;
    {
        MessageBoxWindow box(display, message);
        answer = box.Run();
    }
    XCloseDisplay(display);
    return answer;
}

}  // namespace kelvara
