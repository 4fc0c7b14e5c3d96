#include "player/FrameRenderer.h"

#include <QPainter>
#include <algorithm>

namespace kelvara {

QRect FitPhotoRect(QSize photo, QSize frame) {
    if (photo.isEmpty() || frame.isEmpty()) return {};
    const std::int64_t photoWidth = photo.width(), photoHeight = photo.height();
    int width = frame.width(), height = frame.height();
    // Compare the proportions in 64 bits: the photo is wider than the frame, or not.
    if (photoWidth * frame.height() >= photoHeight * frame.width())
        height = static_cast<int>(std::max<std::int64_t>(1, (photoHeight * width + photoWidth / 2) / photoWidth));
    else
        width = static_cast<int>(std::max<std::int64_t>(1, (photoWidth * height + photoHeight / 2) / photoHeight));
    return QRect((frame.width() - width) / 2, (frame.height() - height) / 2, width, height);
}

QImage ScalePhotoToFit(const QImage& photo, QSize frame) {
    const QRect fitted = FitPhotoRect(photo.size(), frame);
    if (fitted.isEmpty()) return {};
    return photo.scaled(fitted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage RenderFrame(const QImage& photo, QSize frame) {
    QImage image(frame, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QRect fitted = FitPhotoRect(photo.size(), frame);
    if (!fitted.isEmpty()) {
        QPainter painter(&image);
        painter.drawImage(fitted.topLeft(), ScalePhotoToFit(photo, frame));
    }
    return image;
}

}  // namespace kelvara
