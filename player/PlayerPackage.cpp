#include "player/PlayerPackage.h"

namespace kelvara {

namespace {

// Writers that store a C string add its terminating zero; the marker means the same with it.
bool IsSlideShowMarker(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    return bytes == kSlideShowMarkerText;
}

}  // namespace

bool ReadPlayerPackage(const PackageResources& resources, PlayerPackage& package, std::string& error) {
    package = PlayerPackage{};
    if (resources.Has(kSlideShowMarkerId)) {
        std::string marker;
        if (!resources.Read(kSlideShowMarkerId, marker, error)) return false;
        if (IsSlideShowMarker(marker)) package.mode = PlayerMode::SlideShow;
    }
    const int maxPhotos = 0xFFFF - kFirstPhotoId + 1;
    while (package.photoCount < maxPhotos && resources.Has(PhotoResourceId(package.photoCount))) ++package.photoCount;
    return true;
}

const char* ModeName(PlayerMode mode) {
    return mode == PlayerMode::SlideShow ? "slideshow" : "screensaver";
}

}  // namespace kelvara
