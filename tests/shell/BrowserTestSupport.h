// Mouse input for the thumbnail browser's tests, sent as the platform delivers it, and waiting
// for a turn of its photos to end.
#pragma once

#include <QApplication>
#include <QMouseEvent>

#include "shell/PhotoView.h"
#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {

inline void SendMouse(PhototView& view, QEvent::Type type, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(point), QPointF(view.viewport()->mapToGlobal(point)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

inline void Click(PhototView& view, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(view, QEvent::MouseButtonPress, point, button);
    SendMouse(view, QEvent::MouseButtonRelease, point, button);
}

inline QPoint Centre(const PhotoItem& item) {
    return QPoint((item.rect.left + item.rect.right) / 2, (item.rect.top + item.rect.bottom) / 2);
}

// Runs the event loop until the view's turn has ended and its end message was taken.
inline bool TurnEnds(const PhototView& view) {
    return DeliverUntil([&] { return !view.IsTurning(); });
}

}  // namespace kelvara::test
