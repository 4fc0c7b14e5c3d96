/*
 * Keeps the window's behaviour apart from X11. The display loop feeds it keys, clicks, pointer
 * moves, wheel turns and steady-clock milliseconds, and asks it whether it is open, when to wake
 * and what to draw. It steps the caller's PhotoSequence through a reference, so the sequence must
 * outlive the window. A deadline exists only when there is more than one photo, and every step, by
 * timer or by hand, pushes it a full interval ahead.
 */
#include "player/PlayerWindow.h"

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>

#include "player/FrameRenderer.h"

namespace kelvara {

// Keypad keys count as their arrows. Anything else, letters included, is Other: a slide show
// ignores it, but a screen saver still closes on it.
PlayerKey PlayerKeyOfKeysym(unsigned long keysym) {
    switch (keysym) {
    case XK_Escape: return PlayerKey::Escape;
    case XK_Right: case XK_Down: case XK_Next: case XK_space: case XK_Return: case XK_KP_Enter:
    case XK_KP_Right: case XK_KP_Down: case XK_KP_Next:
        return PlayerKey::Next;
    case XK_Left: case XK_Up: case XK_Prior: case XK_BackSpace: case XK_KP_Left: case XK_KP_Up: case XK_KP_Prior:
        return PlayerKey::Previous;
    default: return PlayerKey::Other;
    }
}

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PlayerWindow::PlayerWindow(PlayerMode mode, PhotoSequence& photos, std::int64_t now) : mode_(mode), photos_(photos) {
    photos_.First();
    // With one photo or none, deadline_ stays empty, so Tick never steps and UntilNextStep gives
    // -1.
    if (photos_.Count() > 1) deadline_ = now + kPhotoIntervalMilliseconds;
}

void PlayerWindow::Advance(int step, std::int64_t now) {
    photos_.Step(step);
    if (deadline_) deadline_ = now + kPhotoIntervalMilliseconds;  // a photo chosen by hand gets its full time
}

void PlayerWindow::Key(PlayerKey key, std::int64_t now) {
    // A screen saver closes on every key, Other included, before the key is even looked at.
    if (mode_ == PlayerMode::ScreenSaver) {
        Close();
        return;
    }
    switch (key) {
    case PlayerKey::Escape: Close(); break;
    case PlayerKey::Next: Advance(1, now); break;
    case PlayerKey::Previous: Advance(-1, now); break;
    case PlayerKey::Other: break;
    }
}

void PlayerWindow::Click(MouseButton button, std::int64_t now) {
    if (mode_ == PlayerMode::ScreenSaver)
        Close();
    else
        Advance(button == MouseButton::Right ? -1 : 1, now);
}

void PlayerWindow::Move(int x, int y) {
    if (mode_ != PlayerMode::ScreenSaver) return;
    // The first report only records where the pointer was, so its starting position never closes
    // the saver.
    if (!firstMousePosition_) {
        firstMousePosition_ = std::pair(x, y);
        return;
    }
    // Distance is the sum of both axes. A move of 5 right and 4 down gives 9 > 8 and closes; 4 and
    // 4 gives 8 and keeps it open.
    if (std::abs(x - firstMousePosition_->first) + std::abs(y - firstMousePosition_->second) > kMouseMoveTolerance)
        Close();
}

void PlayerWindow::Wheel() {
    if (mode_ == PlayerMode::ScreenSaver) Close();
}

bool PlayerWindow::Tick(std::int64_t now) {
    // A late wake steps once and restarts from `now`: with deadline 10000 and now 10300, the new
    // deadline is 15300.
    if (!deadline_ || now < *deadline_) return false;
    Advance(1, now);
    return true;
}

std::int64_t PlayerWindow::UntilNextStep(std::int64_t now) const {
    if (!deadline_) return -1;
    // An overdue deadline gives 0, so the caller's wait returns at once.
    return *deadline_ > now ? *deadline_ - now : 0;
}

const PlayerImage& PlayerWindow::Frame(PlayerSize size) {
    // frameIndex_ starts at -1, so the first call always renders.
    if (frameIndex_ != photos_.CurrentIndex() || frame_.Size() != size) {
        frame_ = RenderFrame(photos_.Current(), size);
        frameIndex_ = photos_.CurrentIndex();
    }
    return frame_;
}

const char* PlayerWindow::Note() const {
    // A screen saver without photos shows plain black with no note.
    return photos_.Current().IsNull() && mode_ == PlayerMode::SlideShow ? "This slide show holds no photos." : nullptr;
}

}  // namespace kelvara
