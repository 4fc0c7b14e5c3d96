// What a player file holds, read from its resources: the slide-show marker decides the mode,
// the photos are JPEG files numbered from 500 without gaps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "player/PackageResources.h"

namespace kelvara {

inline constexpr std::uint16_t kSlideShowMarkerId = 333;
inline constexpr std::string_view kSlideShowMarkerText = "slideshow";
inline constexpr std::uint16_t kFirstPhotoId = 500;

enum class PlayerMode { ScreenSaver, SlideShow };

struct PlayerPackage {
    PlayerMode mode = PlayerMode::ScreenSaver;
    // Photos 500 .. 500 + photoCount - 1; the first missing number ends the list.
    int photoCount = 0;
};

// False with `error` set when the marker exists but cannot be read.
bool ReadPlayerPackage(const PackageResources& resources, PlayerPackage& package, std::string& error);

// "slideshow" or "screensaver", as --info prints it.
const char* ModeName(PlayerMode mode);

// "Slide Show" or "Screen Saver": the caption of the package's window and of its boxes.
const char* PackageCaption(PlayerMode mode);

// The resource id of photo `index` (from 0).
inline std::uint16_t PhotoResourceId(int index) { return static_cast<std::uint16_t>(kFirstPhotoId + index); }

}  // namespace kelvara
