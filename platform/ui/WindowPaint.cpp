/*
 * Runs a widget's drawing code on a DeviceContext over an offscreen 32-bit image filled with the
 * background colour, then draws that image onto the widget from its paint event.
 */
#include "platform/ui/WindowPaint.h"

#include "platform/ui/SystemColors.h"

#include <QPainter>
#include <QWidget>

namespace kelvara {

QImage RenderThroughDeviceContext(const QWidget& widget, COLORREF background,
                                  const std::function<void(DeviceContext&)>& draw) {
    // A widget of zero width or height still gets a 1 x 1 surface.
    const QSize size = widget.size().expandedTo(QSize(1, 1));
    QImage surface(size, QImage::Format_RGB32);
    surface.fill(ToQColor(background));
    BitmapHandle bitmap(std::move(surface));
    DeviceContext context;
    context.SelectBitmap(&bitmap);
    context.SetBkColor(background);
    draw(context);
    // The bitmap is deselected before its image is taken.
    context.SelectBitmap(nullptr);
    return bitmap.Image();
}

void PaintThroughDeviceContext(QWidget& widget, COLORREF background, const std::function<void(DeviceContext&)>& draw) {
    const QImage surface = RenderThroughDeviceContext(widget, background, draw);
    QPainter painter(&widget);
    painter.drawImage(0, 0, surface);
}

}  // namespace kelvara
