// One frame of the player: the photo scaled to fit the frame, its aspect kept, centred on black.
#pragma once

#include "player/PlayerImage.h"

namespace kelvara {

// The largest rectangle of the photo's proportions that fits `frame`, centred in it; at least
// one pixel each way. Empty when either size is empty.
PlayerRect FitPhotoRect(PlayerSize photo, PlayerSize frame);

// The photo scaled smoothly to FitPhotoRect's size (a null image stays null).
PlayerImage ScalePhotoToFit(const PlayerImage& photo, PlayerSize frame);

// A whole frame of `frame` size: black, with the photo fitted in the middle.
PlayerImage RenderFrame(const PlayerImage& photo, PlayerSize frame);

}  // namespace kelvara
