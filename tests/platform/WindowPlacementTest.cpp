// Where top-level windows open: the arithmetic over rectangles, then the calls on real windows
// of the offscreen screen.
#include "platform/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace kelvara {

void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << "x" << rect.height() << "+" << rect.x() << "+" << rect.y();
}

namespace {

// A 1280 x 1024 screen with a panel of 30 pixels along its top.
const QRect kScreen(0, 30, 1280, 994);
// A second screen to the right of it, without a panel.
const QRect kRightScreen(1280, 0, 1920, 1080);

TEST(WindowPlacement, KeptWholeMovesAndCutsAWindowIntoTheArea) {
    const struct {
        const char* name;
        QRect window;
        QRect available;
        QRect expected;
    } cases[] = {
        {"already inside", QRect(100, 100, 400, 300), kScreen, QRect(100, 100, 400, 300)},
        {"above the top, the Dialog-mode toggle near it", QRect(200, -20, 741, 494), kScreen, QRect(200, 30, 741, 494)},
        {"under the panel", QRect(200, 10, 741, 494), kScreen, QRect(200, 30, 741, 494)},
        {"past the right and the bottom", QRect(1000, 900, 400, 300), kScreen, QRect(880, 724, 400, 300)},
        {"left of the screen", QRect(-50, 100, 400, 300), kScreen, QRect(0, 100, 400, 300)},
        {"exactly the area", kScreen, kScreen, kScreen},
        {"taller than the area", QRect(100, 0, 400, 2000), kScreen, QRect(100, 30, 400, 994)},
        {"larger than the area both ways", QRect(-300, -300, 3000, 2000), kScreen, kScreen},
        {"on the second screen", QRect(3100, 500, 400, 300), kRightScreen, QRect(2800, 500, 400, 300)},
        {"no screen known: as it was", QRect(-20, -20, 400, 300), QRect(), QRect(-20, -20, 400, 300)},
    };
    for (const auto& c : cases) EXPECT_EQ(KeptWhole(c.window, c.available), c.expected) << c.name;
}

TEST(WindowPlacement, CentredOnItsAnchorAndWholeOnTheScreen) {
    const struct {
        const char* name;
        QRect anchor;
        QSize size;
        QRect available;
        QRect expected;
    } cases[] = {
        {"on the screen", kScreen, QSize(936, 714), kScreen, QRect(172, 170, 936, 714)},
        {"on its owner", QRect(172, 155, 936, 714), QSize(603, 449), kScreen, QRect(338, 287, 603, 449)},
        {"odd sizes round toward the top left", QRect(0, 30, 101, 101), QSize(50, 50), kScreen, QRect(25, 55, 50, 50)},
        {"an owner at the screen's corner", QRect(0, 0, 300, 200), QSize(603, 449), kScreen, QRect(0, 30, 603, 449)},
        {"an owner partly off the right", QRect(1100, 500, 600, 400), QSize(400, 300), kScreen,
         QRect(880, 550, 400, 300)},
        {"larger than the screen", kScreen, QSize(1600, 1200), kScreen, kScreen},
        {"on the second screen", kRightScreen, QSize(800, 600), kRightScreen, QRect(1840, 240, 800, 600)},
    };
    for (const auto& c : cases) EXPECT_EQ(CentredOn(c.anchor, c.size, c.available), c.expected) << c.name;
}

// On the offscreen screen no window manager adds a frame: what is asked is what it gets.
TEST(WindowPlacement, WindowsArePlacedOnTheScreenTheyOpenOn) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(available.width(), 400);
    ASSERT_GE(available.height(), 300);

    QWidget owner;
    owner.resize(300, 200);
    owner.move(available.topLeft() + QPoint(40, 50));
    owner.show();
    QWidget window;
    window.resize(100, 80);
    PlaceCentred(&window, &owner);
    EXPECT_EQ(window.frameGeometry(), QRect(owner.frameGeometry().topLeft() + QPoint(100, 60), QSize(100, 80)));

    // Without an owner shown, on the screen; one larger than the screen is made to fit.
    owner.hide();
    QWidget large;
    large.resize(available.size() + QSize(200, 100));
    PlaceCentred(&large, &owner);
    EXPECT_EQ(large.frameGeometry(), available);

    // A corner above the screen, as the Dialog-mode window's toggle asks near its top.
    PlaceAt(&window, QPoint(available.left() + 10, available.top() - 20));
    EXPECT_EQ(window.pos(), QPoint(available.left() + 10, available.top()));
    EXPECT_EQ(window.size(), QSize(100, 80));
}

}  // namespace
}  // namespace kelvara
