/*
 * Tests drive a PlayerWindow built over a PhotoSequence of in-memory resources. They feed it calls
 * that stand for input (Key, Click, Wheel, Move) and for time (Tick, UntilNextStep), then check
 * whether the window is still open, which photo index is current, and the pixels of the frames it
 * draws. No display is involved: a frame is asked for at a given size and compared against Qt's
 * own scaling of the decoded photo.
 */
#include "player/PlayerWindow.h"

#include <X11/keysym.h>

#include <functional>
#include <gtest/gtest.h>

#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

// Resources 500, 501 and 502 are encoded from QuarteredPhoto with first arguments 10, 20 and 30,
// so the three photos differ.
MemoryPackageResources ThreePhotos() {
    MemoryPackageResources resources;
    for (int i = 0; i < 3; ++i)
        resources.Set(static_cast<std::uint16_t>(500 + i), EncodedPhoto(QuarteredPhoto(10 * (i + 1), 10)));
    return resources;
}

// A window of the player with its photos, as the display shows it.
struct ShownWindow {
    // Members are built in declaration order, so `photos` exists before `window` is constructed
    // from it; the window's start time is 0.
    ShownWindow(PlayerMode mode, const PackageResources& resources, int count)
        : photos(resources, count), window(mode, photos, 0) {}
    PhotoSequence photos;
    PlayerWindow window;
};

using Input = std::function<void(PlayerWindow&)>;

TEST(PlayerWindow, AScreenSaverClosesOnAnyInput) {
    const MemoryPackageResources resources = ThreePhotos();
    const std::pair<const char*, Input> inputs[] = {
        {"letter key", [](PlayerWindow& w) { w.Key(PlayerKeyOfKeysym(XK_a)); }},
        {"shift key", [](PlayerWindow& w) { w.Key(PlayerKeyOfKeysym(XK_Shift_L)); }},
        {"left click", [](PlayerWindow& w) { w.Click(MouseButton::Left); }},
        {"right click", [](PlayerWindow& w) { w.Click(MouseButton::Right); }},
        {"wheel", [](PlayerWindow& w) { w.Wheel(); }},
        {"mouse move", [](PlayerWindow& w) { w.Move(100, 100); w.Move(100, 100 + kMouseMoveTolerance + 1); }},
    };
    // Each input gets a fresh window, because a successful input closes the one before it.
    for (const auto& [name, input] : inputs) {
        ShownWindow shown(PlayerMode::ScreenSaver, resources, 3);
        ASSERT_TRUE(shown.window.IsOpen()) << name;
        input(shown.window);
        EXPECT_FALSE(shown.window.IsOpen()) << name;
    }
}

// The last move is kMouseMoveTolerance from the first point but farther than that from the move
// before it, so staying open means the distance is counted from where the mouse was first seen.
TEST(PlayerWindow, AScreenSaverIgnoresMouseJitter) {
    const MemoryPackageResources resources = ThreePhotos();
    ShownWindow shown(PlayerMode::ScreenSaver, resources, 3);
    shown.window.Move(100, 100);
    shown.window.Move(104, 104);
    shown.window.Move(100 - kMouseMoveTolerance, 100);
    EXPECT_TRUE(shown.window.IsOpen());
}

TEST(PlayerWindow, ASlideShowStepsOnKeysAndClicksAndClosesOnEscape) {
    const MemoryPackageResources resources = ThreePhotos();
    ShownWindow shown(PlayerMode::SlideShow, resources, 3);
    const auto key = [](unsigned long keysym) { return [keysym](PlayerWindow& w) { w.Key(PlayerKeyOfKeysym(keysym)); }; };
    // Expected indices trace the wrap in both directions: Right 0→1, space 1→2, left click 2→0,
    // Left 0→2, right click 2→1; a letter, a mouse move and the wheel leave it at 1.
    const std::pair<Input, int> steps[] = {
        {key(XK_Right), 1},
        {key(XK_space), 2},
        {[](PlayerWindow& w) { w.Click(MouseButton::Left); }, 0},
        {key(XK_Left), 2},
        {[](PlayerWindow& w) { w.Click(MouseButton::Right); }, 1},
        {key(XK_a), 1},  // other keys do nothing
        {[](PlayerWindow& w) { w.Move(0, 0); w.Move(300, 300); }, 1},
        {[](PlayerWindow& w) { w.Wheel(); }, 1},
        {key(XK_Page_Down), 2},
        {key(XK_BackSpace), 1},
        {key(XK_Return), 2},
        {key(XK_Up), 1},
    };
    EXPECT_EQ(shown.photos.CurrentIndex(), 0);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].first(shown.window);
        EXPECT_EQ(shown.photos.CurrentIndex(), steps[i].second) << "step " << i;
        EXPECT_TRUE(shown.window.IsOpen()) << "step " << i;
    }
    shown.window.Key(PlayerKeyOfKeysym(XK_Escape));
    EXPECT_FALSE(shown.window.IsOpen());
}

// Each photo stays its time; one chosen by hand gets its full time again.
TEST(PlayerWindow, ASlideShowMovesOnByItsTimer) {
    const MemoryPackageResources resources = ThreePhotos();
    PhotoSequence photos(resources, 3);
    // The window starts its clock at 1000, so the first step is due at 1000 +
    // kPhotoIntervalMilliseconds; Tick returns true only when it moved on.
    PlayerWindow window(PlayerMode::SlideShow, photos, 1000);
    EXPECT_EQ(window.UntilNextStep(1000), kPhotoIntervalMilliseconds);
    EXPECT_FALSE(window.Tick(1000 + kPhotoIntervalMilliseconds - 1));
    EXPECT_EQ(photos.CurrentIndex(), 0);
    EXPECT_TRUE(window.Tick(1000 + kPhotoIntervalMilliseconds));
    EXPECT_EQ(photos.CurrentIndex(), 1);
    const std::int64_t handChosen = 1000 + kPhotoIntervalMilliseconds + 3000;
    // A hand step at `handChosen` restarts the interval: the next timed step comes at handChosen
    // plus a full interval, not on the old schedule.
    window.Key(PlayerKey::Next, handChosen);
    EXPECT_EQ(photos.CurrentIndex(), 2);
    EXPECT_FALSE(window.Tick(handChosen + kPhotoIntervalMilliseconds - 1));
    EXPECT_TRUE(window.Tick(handChosen + kPhotoIntervalMilliseconds));
    EXPECT_EQ(photos.CurrentIndex(), 0);  // round to the first

    // One photo or none: nothing to move on to, no timer.
    PhotoSequence one(resources, 1);
    // An UntilNextStep of -1 stands for no timer at all.
    EXPECT_EQ(PlayerWindow(PlayerMode::SlideShow, one, 0).UntilNextStep(0), -1);
}

TEST(PlayerWindow, TheWindowShowsTheFittedPhotoOnBlack) {
    MemoryPackageResources resources;
    const std::string bytes = EncodedPhoto(QuarteredPhoto(80, 40));
    PlayerImage photo;
    std::string error;
    ASSERT_TRUE(DecodePhoto(bytes, photo, error)) << error;
    resources.Set(500, bytes);
    // The 80×40 photo fits a 160×120 frame as 160×80, leaving (120 − 80) / 2 = 20 black rows above
    // and below; at 320×240 every figure doubles.
    ShownWindow shown(PlayerMode::SlideShow, resources, 1);
    // The frame is drawn in the display's pixels, whatever size the window has.
    for (const PlayerSize size : {PlayerSize{160, 120}, PlayerSize{320, 240}}) {
        const int scale = size.width / 160;
        const QImage drawn = ToQImage(shown.window.Frame(size));
        ASSERT_EQ(drawn.size(), ToQSize(size));
        const QImage expected =
            ToQImage(photo).scaled(160 * scale, 80 * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The band must match Qt's smooth scaling exactly, with no tolerance.
        EXPECT_EQ(LargestChannelDifference(drawn.copy(0, 20 * scale, 160 * scale, 80 * scale), expected), 0);
        EXPECT_EQ(drawn.pixel(80 * scale, 5 * scale), qRgb(0, 0, 0));
        EXPECT_EQ(drawn.pixel(80 * scale, 115 * scale), qRgb(0, 0, 0));
    }
    // A window that has a photo to show carries no note.
    EXPECT_EQ(shown.window.Note(), nullptr);
}

// An empty slide show gives a note and an all-black frame, while an empty screen saver gives no
// note.
TEST(PlayerWindow, AnEmptySlideShowSaysSoOnBlack) {
    const MemoryPackageResources none;
    ShownWindow slideShow(PlayerMode::SlideShow, none, 0);
    ASSERT_NE(slideShow.window.Note(), nullptr);
    EXPECT_STREQ(slideShow.window.Note(), "This slide show holds no photos.");
    const QImage drawn = ToQImage(slideShow.window.Frame({64, 48}));
    QImage black(64, 48, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(LargestChannelDifference(drawn, black), 0);
    ShownWindow screenSaver(PlayerMode::ScreenSaver, none, 0);
    EXPECT_EQ(screenSaver.window.Note(), nullptr);
}

}  // namespace
}  // namespace kelvara::test
