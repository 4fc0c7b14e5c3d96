/*
 * Works out the centred, aspect-kept rectangle a photo fills inside a frame, scales the photo
 * smoothly to that rectangle, and draws it onto a black image of the full frame size.
 */
#include "player/FrameRenderer.h"

#include <algorithm>
#include <cstdint>

namespace kelvara {

PlayerRect FitPhotoRect(PlayerSize photo, PlayerSize frame) {
    // An empty rectangle is what both callers below take to mean there is nothing to draw.
    if (photo.IsEmpty() || frame.IsEmpty()) return {};
    const std::int64_t photoWidth = photo.width, photoHeight = photo.height;
    int width = frame.width, height = frame.height;
    // Compare the proportions in 64 bits: the photo is wider than the frame, or not.
    if (photoWidth * frame.height >= photoHeight * frame.width)
        height = static_cast<int>(std::max<std::int64_t>(1, (photoHeight * width + photoWidth / 2) / photoWidth));
    else
        width = static_cast<int>(std::max<std::int64_t>(1, (photoWidth * height + photoHeight / 2) / photoHeight));
    // Example: a 400x300 photo in a 200x200 frame is wider, so the width stays 200 and the height
    // is (300*200+200)/400 = 150, rounded to nearest; the result is {0, 25, 200, 150}.
    return {(frame.width - width) / 2, (frame.height - height) / 2, width, height};
}

PlayerImage ScalePhotoToFit(const PlayerImage& photo, PlayerSize frame) {
    const PlayerRect fitted = FitPhotoRect(photo.Size(), frame);
    if (fitted.IsEmpty()) return {};
    return ScaleSmooth(photo, fitted.Size());
}

PlayerImage RenderFrame(const PlayerImage& photo, PlayerSize frame) {
    PlayerImage image(frame.width, frame.height, kBlackPlayerPixel);
    const PlayerRect fitted = FitPhotoRect(photo.Size(), frame);
    // Both this rectangle and ScalePhotoToFit come from the same FitPhotoRect call, so the scaled
    // photo is exactly the size of the place it is drawn at.
    if (!fitted.IsEmpty()) image.Draw(ScalePhotoToFit(photo, frame), fitted.x, fitted.y);
    return image;
}

}  // namespace kelvara
