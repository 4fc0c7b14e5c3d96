#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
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
    if (!window.testAttribute(Qt::WA_Resized)) {
        window.adjustSize();
        // Qt gives a new window at most two thirds of the screen: a form that could show whole
        // would scroll. It gets the size it asks for as far as the screen has it.
        const QSize room = AvailableArea(window).size();
        if (!room.isEmpty()) window.resize(window.size().expandedTo(window.sizeHint().boundedTo(room)));
        // The size taken is at least the minimum, which may be wider than the width the height
        // was taken for; text that wraps there needs the height of that width.
        const QLayout* layout = window.layout();
        if (layout != nullptr && layout->hasHeightForWidth()) {
            window.resize(window.width(), std::max(window.height(), layout->totalHeightForWidth(window.width())));
        }
    }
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

// Keeps windows on their screen as they show (`KeepWindowsOnScreen`).
class ScreenKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window's show event arrives before its platform window is shown, so the window
        // reaches the screen already in place.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !IsPopup(*widget)) {
                KeepOnScreen(widget);
                // A window manager's frame is known only once it has framed the window: a window
                // shown before any other had none to go by, and its frame may then reach past
                // the screen's bottom. Kept again when the frame is there.
                if (FrameMargins(*widget).isNull()) {
                    QTimer::singleShot(kFrameSettleMs, widget, [widget] {
                        if (widget->isVisible() && !FrameMargins(*widget).isNull()) KeepOnScreen(widget);
                    });
                }
            }
        }
        return false;
    }

private:
    // Long enough for a window manager to frame a new window.
    static constexpr int kFrameSettleMs = 500;

    static bool IsPopup(const QWidget& widget) {
        const Qt::WindowType type = widget.windowType();
        return type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen;
    }
};

// The form's whole size while there is room for it; any smaller when there is not.
class FormScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override {
        const QWidget* form = widget();
        if (form == nullptr) return QScrollArea::sizeHint();
        const QMargins margins = contentsMargins();
        return form->sizeHint().expandedTo(form->minimumSizeHint()).grownBy(margins);
    }

    QSize minimumSizeHint() const override {
        // Room for both scroll bars and a little of the form.
        const int bar = verticalScrollBar()->sizeHint().width();
        return {bar * 4, bar * 3};
    }
};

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

void KeepOnScreen(QWidget* window) {
    if (window == nullptr || !window->isWindow()) return;
    const QMargins margins = ExpectedFrameMargins(*window, nullptr);
    const QSize size = SizeToShow(*window);
    const QRect frame(window->pos(), size.grownBy(margins));
    const QRect available = AvailableArea(*window, frame.center());
    if (available.isEmpty()) return;
    const QRect kept = KeptWhole(frame, available);
    if (kept.size() != frame.size()) {
        QSize inner = kept.size().shrunkBy(margins);
        // Text that wraps takes more lines in a narrower window: as much more height as the
        // area has.
        const QLayout* layout = window->layout();
        if (layout != nullptr && layout->hasHeightForWidth() && inner.width() < size.width()) {
            const int room = available.height() - margins.top() - margins.bottom();
            inner.setHeight(std::clamp(layout->totalHeightForWidth(inner.width()), inner.height(), std::max(room, inner.height())));
        }
        window->resize(inner.expandedTo(window->minimumSize()).expandedTo(QSize(1, 1)));
    }
    // A window whose minimum size is larger than the area still shows its title bar and its
    // left edge.
    const QRect placed = KeptWhole(QRect(frame.topLeft(), window->size().grownBy(margins)), available);
    if (placed.topLeft() != frame.topLeft()) window->move(placed.topLeft());
}

std::unique_ptr<QObject> KeepWindowsOnScreen() {
    auto keeper = std::make_unique<ScreenKeeper>();
    // The filter goes with the object.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(keeper.get());
    return keeper;
}

QScrollArea* ScrollingForm(QWidget* form) {
    auto* area = new FormScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(form);
    return area;
}

}  // namespace kelvara
