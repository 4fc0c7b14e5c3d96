#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace kelvara {
namespace {

// What a window manager adds around the window: known once a window has been shown under one,
// none without one.
QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// What the window manager will add around a window: its own frame once it has been shown,
// else the frame of `like` or of another window of the program on the screen.
QMargins ExpectedFrameMargins(const QWidget& window, const QWidget* like) {
    const QMargins own = FrameMargins(window);
    if (!own.isNull()) return own;
    if (like != nullptr && like->isVisible()) return FrameMargins(*like);
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown == &window || !shown->isVisible()) continue;
        const QMargins margins = FrameMargins(*shown);
        if (!margins.isNull()) return margins;
    }
    return {};
}

// The available area of the screen at a point, else of the window's own or the first screen;
// empty when there is no screen at all.
QRect AvailableArea(const QWidget& window, std::optional<QPoint> at = std::nullopt) {
    QScreen* screen = at ? QGuiApplication::screenAt(*at) : nullptr;
    if (screen == nullptr) screen = window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The window's size as it will first show: a window nobody sized takes its layout's size.
QSize SizeToShow(QWidget& window) {
    window.ensurePolished();
    if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
    return window.size();
}

// Moves the window's frame to frame's corner, first cutting the window to frame's size where
// that is smaller than the window with its decorations.
void MoveFrameTo(QWidget& window, const QRect& frame, const QMargins& margins) {
    const QSize outer = window.size().grownBy(margins);
    if (frame.width() < outer.width() || frame.height() < outer.height()) {
        window.resize(frame.size().shrunkBy(margins).expandedTo(QSize(1, 1)));
    }
    // A top-level window's position is its frame's.
    window.move(frame.topLeft());
}

}  // namespace

QRect KeptWhole(QRect rect, const QRect& available) {
    if (available.isEmpty()) return rect;
    rect.setWidth(std::min(rect.width(), available.width()));
    rect.setHeight(std::min(rect.height(), available.height()));
    const int x = std::clamp(rect.left(), available.left(), available.left() + available.width() - rect.width());
    const int y = std::clamp(rect.top(), available.top(), available.top() + available.height() - rect.height());
    rect.moveTo(x, y);
    return rect;
}

QRect CentredOn(const QRect& anchor, QSize size, const QRect& available) {
    const QPoint corner(anchor.left() + (anchor.width() - size.width()) / 2,
                        anchor.top() + (anchor.height() - size.height()) / 2);
    return KeptWhole(QRect(corner, size), available);
}

void PlaceCentred(QWidget* window, const QWidget* owner) {
    if (window == nullptr) return;
    const QWidget* ownerWindow = owner != nullptr && owner->isVisible() ? owner->window() : nullptr;
    const QSize size = SizeToShow(*window);
    const QRect ownerFrame = ownerWindow != nullptr ? ownerWindow->frameGeometry() : QRect();
    const QRect available =
        ownerWindow != nullptr ? AvailableArea(*window, ownerFrame.center()) : AvailableArea(*window);
    const QMargins margins = ExpectedFrameMargins(*window, ownerWindow);
    const QRect anchor = ownerWindow != nullptr ? ownerFrame : available;
    MoveFrameTo(*window, CentredOn(anchor, size.grownBy(margins), available), margins);
}

void PlaceAt(QWidget* window, QPoint topLeft) {
    if (window == nullptr) return;
    const QMargins margins = ExpectedFrameMargins(*window, nullptr);
    const QRect wanted(topLeft, SizeToShow(*window).grownBy(margins));
    MoveFrameTo(*window, KeptWhole(wanted, AvailableArea(*window, topLeft)), margins);
}

}  // namespace kelvara
