// The player's screenshots are PNG files, written with libpng.
#pragma once

#include <string>

#include "player/PlayerImage.h"

namespace kelvara {

// Writes `image` as an 8-bit RGB PNG file at `path`, replacing it whole or not at all. False
// with `error` set ("cannot write PATH: REASON") when it cannot.
bool WritePngFile(const PlayerImage& image, const std::string& path, std::string& error);

}  // namespace kelvara
