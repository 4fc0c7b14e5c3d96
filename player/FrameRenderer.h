// One frame of the player: the photo scaled to fit the frame, its aspect kept, centred on black.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace kelvara {

// The largest rectangle of the photo's proportions that fits `frame`, centred in it; at least
// one pixel each way. Empty when either size is empty.
QRect FitPhotoRect(QSize photo, QSize frame);

// The photo scaled smoothly to FitPhotoRect's size (a null image stays null).
QImage ScalePhotoToFit(const QImage& photo, QSize frame);

// A whole frame of `frame` size: black, with the photo fitted in the middle.
QImage RenderFrame(const QImage& photo, QSize frame);

}  // namespace kelvara
