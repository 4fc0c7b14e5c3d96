// Where top-level windows open: the arithmetic over rectangles, then the calls on real windows
// of the offscreen screen.
#include "platform/ui/WindowPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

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

// A window whose controls need this size at least, as a form of fixed-size fields does.
std::unique_ptr<QWidget> WindowNeeding(QSize minimum) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* content = new QWidget;
    content->setMinimumSize(minimum);
    layout->addWidget(content);
    return window;
}

// What the platform adds around a shown window (the offscreen platform draws a thin frame).
QMargins ShownFrameMargins() {
    QWidget probe;
    probe.resize(100, 100);
    probe.show();
    const QRect frame = probe.frameGeometry();
    const QRect inner = probe.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// Every window shows whole on the screen while the keeper lives, however it was sized or
// placed; one that cannot shrink enough keeps its title bar and left edge on the screen.
TEST(WindowPlacement, ShownWindowsAreKeptOnTheirScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const std::unique_ptr<QObject> keeper = KeepWindowsOnScreen();
    const QMargins margins = ShownFrameMargins();
    const QSize screen = available.size();
    const QSize frame(200, 100);  // the frame of a window of 200 x 100 with its margins
    const struct {
        const char* name;
        QSize minimum;
        QPoint corner;  // the frame's, relative to the available area's
        QSize size;     // the frame's
        QRect expected;
    } cases[] = {
        {"inside: left where it was", QSize(50, 50), QPoint(30, 40), frame, QRect(QPoint(30, 40), frame)},
        {"past the right and bottom: moved", QSize(50, 50), QPoint(screen.width() - 100, screen.height() - 50), frame,
         QRect(QPoint(screen.width() - 200, screen.height() - 100), frame)},
        {"above the screen: its title bar brought down", QSize(50, 50), QPoint(10, -30), frame,
         QRect(QPoint(10, 0), frame)},
        {"larger than the screen: cut to it", QSize(50, 50), QPoint(0, 0), screen + QSize(300, 200),
         QRect(QPoint(0, 0), screen)},
        // Its size: its minimum, checked below.
        {"cannot shrink: its corner on the screen", screen + QSize(100, 100), QPoint(-40, -40), frame, QRect()},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<QWidget> window = WindowNeeding(c.minimum);
        window->resize(c.size.shrunkBy(margins));
        window->move(available.topLeft() + c.corner);
        window->show();
        const QRect shown = window->frameGeometry().translated(-available.topLeft());
        if (c.minimum.width() < screen.width()) {
            EXPECT_EQ(shown, c.expected) << c.name;
        } else {
            EXPECT_EQ(shown.topLeft(), QPoint(0, 0)) << c.name;
            EXPECT_EQ(window->size(), window->minimumSize()) << c.name;
        }
    }
}

// A menu places itself; the keeper leaves it alone. Once the keeper is gone, windows show
// where they are put.
TEST(WindowPlacement, PopupsAndWindowsAfterTheKeeperAreLeftAlone) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint below = available.bottomRight() + QPoint(-10, 40);
    {
        const std::unique_ptr<QObject> keeper = KeepWindowsOnScreen();
        QMenu menu;
        menu.addAction(QStringLiteral("Entry"));
        menu.resize(80, 30);
        menu.move(below);
        QShowEvent show;
        QCoreApplication::sendEvent(&menu, &show);
        EXPECT_EQ(menu.pos(), below);
    }
    QWidget window;
    window.resize(200, 100);
    window.move(available.topLeft() + QPoint(10, -30));
    window.show();
    EXPECT_EQ(window.pos(), available.topLeft() + QPoint(10, -30));
}

// A form too large for its window scrolls inside it; with room, it asks for its whole size and
// shows no scroll bar, also when that is more than the two thirds of the screen Qt gives a new
// window.
TEST(WindowPlacement, AFormTooLargeForTheScreenScrolls) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const std::unique_ptr<QObject> keeper = KeepWindowsOnScreen();
    for (const QSize form : {QSize(300, 200), QSize(available.width() * 5 / 6, available.height() * 5 / 6),
                             available.size() + QSize(200, 300)}) {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* content = new QLabel(QStringLiteral("controls"));
        content->setMinimumSize(form);
        QScrollArea* area = ScrollingForm(content);
        layout->addWidget(area);
        dialog.show();
        QCoreApplication::processEvents();
        const bool fits = form.height() < available.height();
        EXPECT_TRUE(available.contains(dialog.frameGeometry())) << form.width() << "x" << form.height();
        EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, !fits) << form.width() << "x" << form.height();
        EXPECT_EQ(area->horizontalScrollBar()->maximum() > 0, !fits) << form.width() << "x" << form.height();
        if (fits) EXPECT_EQ(content->size(), form);
    }
}

// A dialog that wants `width` and holds text that wraps.
class WrappingDialog : public QDialog {
public:
    explicit WrappingDialog(int width) : width_(width) {
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(QStringLiteral("words that wrap ").repeated(60));
        label_->setWordWrap(true);
        layout->addWidget(label_);
    }
    QSize sizeHint() const override { return QDialog::sizeHint().expandedTo(QSize(width_, 0)); }
    const QLabel& Label() const { return *label_; }

private:
    int width_;
    QLabel* label_;
};

// Text that wraps takes more lines in a narrower window than the one it was measured for: the
// window takes the height they need, as far as the screen has it, rather than cutting them.
TEST(WindowPlacement, WrappedTextIsShownWholeInANarrowedWindow) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const std::unique_ptr<QObject> keeper = KeepWindowsOnScreen();
    const struct {
        const char* name;
        int wanted;   // the width the dialog asks for
        QSize given;  // a size set before it shows, if any
    } cases[] = {
        // Qt gives a window no more than two thirds of the screen's width at first.
        {"asks for the screen's width", available.width(), QSize()},
        {"sized wider than the screen", 300, QSize(available.width() + 400, 40)},
    };
    for (const auto& c : cases) {
        WrappingDialog dialog(c.wanted);
        if (c.given.isValid()) dialog.resize(c.given);
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(available.contains(dialog.frameGeometry())) << c.name;
        EXPECT_GE(dialog.Label().height(), dialog.Label().heightForWidth(dialog.Label().width())) << c.name;
    }
}

}  // namespace
}  // namespace kelvara
