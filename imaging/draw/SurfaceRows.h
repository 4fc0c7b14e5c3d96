// Row access to a device context's surface for the drawing bridge: the device-independent
// bitmap calls (SetDIBitsToDevice and the screen read-back of a blend) become loops over
// 0xAARRGGBB rows.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include "platform/WinTypes.h"
#include "platform/qt/Drawing.h"

namespace kelvara {

// A logical rectangle of the context in device (surface) coordinates.
inline QRect ToDeviceRect(const DeviceContext& dc, std::int64_t left, std::int64_t top, std::int64_t right,
                          std::int64_t bottom) {
    const POINT origin = dc.GetWindowOrg();
    if (right <= left || bottom <= top) return QRect();
    return QRect(static_cast<int>(left - origin.x), static_cast<int>(top - origin.y), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

inline bool IsThirtyTwoBitSurface(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// Runs edit(row, deviceY) over the rows of `area` (cut to the surface), row[0] being the
// area's left column. 32-bit surfaces are edited in place and their bytes read as they are, as
// the device-independent calls read a 32-bit bitmap; other layouts go through a 32-bit copy
// of the area that is written back.
template <typename Edit>
void EditSurfaceRows(QImage& surface, QRect area, Edit edit) {
    area = area.intersected(surface.rect());
    if (area.isEmpty()) return;
    if (IsThirtyTwoBitSurface(surface.format())) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            edit(reinterpret_cast<QRgb*>(surface.scanLine(y)) + area.left(), y);
        }
        return;
    }
    QImage part = surface.copy(area).convertToFormat(QImage::Format_RGB32);
    if (part.isNull()) return;
    for (int row = 0; row < part.height(); ++row) {
        edit(reinterpret_cast<QRgb*>(part.scanLine(row)), area.top() + row);
    }
    QPainter painter(&surface);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), part);
}

}  // namespace kelvara
