// Painting a widget through the drawing layer: the widget's area becomes a device context
// (a 32-bit surface of the widget's size, starting in the background colour) that the
// widget's drawing code paints as it painted a window's context; the surface is then shown.
#pragma once

#include "platform/WinTypes.h"
#include "platform/qt/Drawing.h"

#include <QImage>

#include <functional>

class QWidget;

namespace kelvara {

// Runs draw on a context over the widget's whole area with background as its background
// colour (the area is filled with it first) and returns the finished surface.
QImage RenderThroughDeviceContext(const QWidget& widget, COLORREF background,
                                  const std::function<void(DeviceContext&)>& draw);

// From a paintEvent: renders as above and draws the surface on the widget.
void PaintThroughDeviceContext(QWidget& widget, COLORREF background, const std::function<void(DeviceContext&)>& draw);

}  // namespace kelvara
