/*
 * Builds the small widgets of the watermark dialog. ColorSwatch asks its colour function at each
 * paint, so an update() shows the current value, and a double click runs its action through
 * RunCommand. OnFocusOut's filter is a child of the widget it watches, so it goes with that
 * widget.
 */
#include "forms/WatermarkDialogParts.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/ui/SystemColors.h"
#include "platform/ui/Window.h"

namespace kelvara {
namespace {

class FocusOutFilter : public QObject {
public:
    FocusOutFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    // Returning false lets the widget handle every event as usual; the filter only watches.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) action_();
        return false;
    }

private:
    std::function<void()> action_;
};

}  // namespace

ColorSwatch::ColorSwatch(std::function<COLORREF()> color, std::function<void()> action)
    : color_(std::move(color)), action_(std::move(action)) {
    setFrameShape(QFrame::Box);
    setMinimumSize(40, 20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ColorSwatch::paintEvent(QPaintEvent* event) {
    {
        // Scoped so this painter has ended before QFrame::paintEvent paints the border over the
        // fill on the same widget.
        QPainter painter(this);
        painter.fillRect(contentsRect(), ToQColor(color_()));
    }
    QFrame::paintEvent(event);
}

void ColorSwatch::mouseDoubleClickEvent(QMouseEvent*) { RunCommand(window(), action_); }

void OnFocusOut(QWidget* widget, std::function<void()> action) {
    widget->installEventFilter(new FocusOutFilter(widget, std::move(action)));
}

QFrame* Separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFrame* Bordered(QWidget* pane) {
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    auto* layout = new QVBoxLayout(frame);
    // One pixel of margin keeps the pane inside the frame's drawn line.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(pane);
    return frame;
}

}  // namespace kelvara
