// What the player's window does, apart from the display it is shown on (X11Display.h). As a
// slide show it is an ordinary window whose photos advance on a timer and on keys and clicks,
// and Escape closes it. As a screen saver it fills the screen, hides the pointer and closes on
// any key, click, wheel turn or a mouse move of more than a few pixels.
#pragma once

#include <cstdint>
#include <optional>

#include "player/PhotoSequence.h"
#include "player/PlayerImage.h"
#include "player/PlayerPackage.h"

namespace kelvara {

// How long each photo stays before the next one.
inline constexpr int kPhotoIntervalMilliseconds = 5000;
// A screen saver ignores mouse jitter up to this distance from where the pointer was first seen.
inline constexpr int kMouseMoveTolerance = 8;

// The keys a slide show knows; the rest are Other.
enum class PlayerKey { Escape, Next, Previous, Other };

// The key an X11 key symbol (X11/keysym.h) stands for.
PlayerKey PlayerKeyOfKeysym(unsigned long keysym);

enum class MouseButton { Left, Middle, Right };

// The milliseconds of a steady clock, the window's `now`.
std::int64_t SteadyMilliseconds();

class PlayerWindow {
public:
    // Shows the first photo that decodes; `now` (milliseconds of a steady clock) starts the
    // slide-show timer when there is more than one photo.
    PlayerWindow(PlayerMode mode, PhotoSequence& photos, std::int64_t now);

    PlayerMode Mode() const { return mode_; }
    bool IsOpen() const { return open_; }
    void Close() { open_ = false; }

    void Key(PlayerKey key, std::int64_t now = 0);
    void Click(MouseButton button, std::int64_t now = 0);
    // The pointer at (x, y) of the screen.
    void Move(int x, int y);
    void Wheel();

    // The timer: moves on when the photo's time is up at `now`; whether it did.
    bool Tick(std::int64_t now);
    // Milliseconds from `now` to the next step; -1 when no timer runs.
    std::int64_t UntilNextStep(std::int64_t now) const;

    // The window's content at `size` device pixels: the fitted photo on black. The scaled
    // photo is kept while the photo and the size stay the same.
    const PlayerImage& Frame(PlayerSize size);
    // A note drawn over the frame's middle: an empty slide show says so; null otherwise.
    const char* Note() const;

private:
    void Advance(int step, std::int64_t now);

    PlayerMode mode_;
    PhotoSequence& photos_;
    bool open_ = true;
    std::optional<std::int64_t> deadline_;
    std::optional<std::pair<int, int>> firstMousePosition_;
    PlayerImage frame_;
    int frameIndex_ = -1;
};

}  // namespace kelvara
