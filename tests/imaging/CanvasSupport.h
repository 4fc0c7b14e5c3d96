// A memory device context with its own bitmap, for the tests of drawing images on contexts.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <string>

#include "imaging/RasterImage.h"
#include "platform/qt/Drawing.h"

namespace kelvara::test {

struct Canvas {
    Canvas(int width, int height, QRgb fill, QImage::Format format = kScreenFormat)
        : bitmap(QImage(width, height, format)) {
        bitmap.Image().fill(QColor::fromRgb(fill));
        dc.SelectBitmap(&bitmap);
    }
    ~Canvas() { dc.SelectBitmap(nullptr); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QRgb At(int x, int y) const { return bitmap.Image().pixel(x, y) | 0xFF000000u; }

    BitmapHandle bitmap;
    DeviceContext dc;
};

inline QRgb ToRgb(RGBQUAD color) { return qRgb(color.rgbRed, color.rgbGreen, color.rgbBlue); }

inline std::string DescribeRgb(QRgb color) {
    return "(r " + std::to_string(qRed(color)) + ", g " + std::to_string(qGreen(color)) + ", b " +
           std::to_string(qBlue(color)) + ")";
}

// The colour of the picture's pixel at (x, row from the top).
inline QRgb PictureAt(const RasterImage& image, int x, int rowFromTop) {
    return ToRgb(image.ColorAt(x, image.Height() - 1 - rowFromTop));
}

}  // namespace kelvara::test
