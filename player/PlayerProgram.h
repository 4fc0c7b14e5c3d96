// The player program from its command line to its exit status.
#pragma once

#include <string>

#include "player/PackageResources.h"
#include "player/PlayerImage.h"
#include "player/PlayerPackage.h"
#include "player/PlayerRefusal.h"

namespace kelvara {

// The size --screenshot renders, whatever the screen.
inline constexpr PlayerSize kScreenshotSize{800, 600};

// "mode slideshow images 12"
std::string PlayerInfoLine(const PlayerPackage& package);

// Renders `photo` fitted into kScreenshotSize (black where it is not, all black for the null
// photo of an empty package) into a PNG.
bool SavePlayerScreenshot(const PlayerImage& photo, const std::string& path, std::string& error);

// The whole program; `ownFile` is the file whose resources it shows (its own). A refusal is
// also shown in a window where `surroundings` leave no other way to read it
// (RefusalShownInWindow).
int RunPlayer(int argc, char** argv, const std::string& ownFile = kOwnPlayerFile,
              const PlayerSurroundings& surroundings = DetectPlayerSurroundings());

}  // namespace kelvara
