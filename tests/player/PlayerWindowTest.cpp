#include "player/PlayerWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

MemoryPackageResources ThreePhotos() {
    MemoryPackageResources resources;
    for (int i = 0; i < 3; ++i)
        resources.Set(static_cast<std::uint16_t>(500 + i), EncodedPhoto(QuarteredPhoto(10 * (i + 1), 10)));
    return resources;
}

void SendKey(QWidget& window, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
}

void SendClick(QWidget& window, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF where(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, where, window.mapToGlobal(where), button, button, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
}

void SendMove(QWidget& window, QPointF global) {
    QMouseEvent move(QEvent::MouseMove, window.mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
}

void SendWheel(QWidget& window) {
    QWheelEvent wheel(QPointF(5, 5), window.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&window, &wheel);
}

// A screen saver shown as a plain window of a fixed size, so the test needs no full screen.
struct ShownWindow {
    ShownWindow(PlayerMode mode, const PackageResources& resources, int count)
        : photos(resources, count), window(mode, photos) {
        window.resize(160, 120);
        window.show();
    }
    PhotoSequence photos;
    PlayerWindow window;
};

TEST(PlayerWindow, AScreenSaverClosesOnAnyInput) {
    const MemoryPackageResources resources = ThreePhotos();
    const std::pair<const char*, std::function<void(QWidget&)>> inputs[] = {
        {"letter key", [](QWidget& w) { SendKey(w, Qt::Key_A); }},
        {"shift key", [](QWidget& w) { SendKey(w, Qt::Key_Shift); }},
        {"left click", [](QWidget& w) { SendClick(w); }},
        {"right click", [](QWidget& w) { SendClick(w, Qt::RightButton); }},
        {"wheel", [](QWidget& w) { SendWheel(w); }},
        {"mouse move", [](QWidget& w) { SendMove(w, {100, 100}); SendMove(w, {100, 100 + kMouseMoveTolerance + 1}); }},
    };
    for (const auto& [name, input] : inputs) {
        ShownWindow shown(PlayerMode::ScreenSaver, resources, 3);
        ASSERT_TRUE(shown.window.isVisible()) << name;
        input(shown.window);
        EXPECT_FALSE(shown.window.isVisible()) << name;
    }
}

TEST(PlayerWindow, AScreenSaverIgnoresMouseJitter) {
    const MemoryPackageResources resources = ThreePhotos();
    ShownWindow shown(PlayerMode::ScreenSaver, resources, 3);
    SendMove(shown.window, {100, 100});
    SendMove(shown.window, {104, 104});
    SendMove(shown.window, {100 - kMouseMoveTolerance, 100});
    EXPECT_TRUE(shown.window.isVisible());
    EXPECT_EQ(shown.window.cursor().shape(), Qt::BlankCursor);
}

TEST(PlayerWindow, ASlideShowStepsOnKeysAndClicksAndClosesOnEscape) {
    const MemoryPackageResources resources = ThreePhotos();
    ShownWindow shown(PlayerMode::SlideShow, resources, 3);
    const std::pair<std::function<void(QWidget&)>, int> steps[] = {
        {[](QWidget& w) { SendKey(w, Qt::Key_Right); }, 1},
        {[](QWidget& w) { SendKey(w, Qt::Key_Space); }, 2},
        {[](QWidget& w) { SendClick(w); }, 0},
        {[](QWidget& w) { SendKey(w, Qt::Key_Left); }, 2},
        {[](QWidget& w) { SendClick(w, Qt::RightButton); }, 1},
        {[](QWidget& w) { SendKey(w, Qt::Key_A); }, 1},  // other keys do nothing
        {[](QWidget& w) { SendMove(w, {0, 0}); SendMove(w, {300, 300}); }, 1},
    };
    EXPECT_EQ(shown.photos.CurrentIndex(), 0);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].first(shown.window);
        EXPECT_EQ(shown.photos.CurrentIndex(), steps[i].second) << "step " << i;
        EXPECT_TRUE(shown.window.isVisible()) << "step " << i;
    }
    SendKey(shown.window, Qt::Key_Escape);
    EXPECT_FALSE(shown.window.isVisible());
}

TEST(PlayerWindow, TheWindowShowsTheFittedPhotoOnBlack) {
    MemoryPackageResources resources;
    const std::string bytes = EncodedPhoto(QuarteredPhoto(80, 40));
    const QImage photo = QImage::fromData(QByteArray::fromStdString(bytes), "JPG");
    resources.Set(500, bytes);
    ShownWindow shown(PlayerMode::SlideShow, resources, 1);
    // In device pixels, so the photo is as sharp as the screen (QT_SCALE_FACTOR=2 doubles them).
    const QImage drawn = shown.window.grab().toImage();
    const int scale = qRound(drawn.devicePixelRatio());
    ASSERT_EQ(drawn.size(), QSize(160, 120) * scale);
    const QImage expected = photo.scaled(160 * scale, 80 * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(LargestChannelDifference(drawn.copy(0, 20 * scale, 160 * scale, 80 * scale), expected), 0);
    EXPECT_EQ(drawn.pixel(80 * scale, 5 * scale), qRgb(0, 0, 0));
    EXPECT_EQ(drawn.pixel(80 * scale, 115 * scale), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace kelvara::test
