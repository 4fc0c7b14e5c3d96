#include "player/PlayerPackage.h"

namespace kelvara {

namespace {

// The marker is nine letters; a writer may pad it, but not to this.
constexpr std::uint64_t kMaxMarkerBytes = 4096;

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
        if (!ReadPackageResource(resources, kSlideShowMarkerId, kMaxMarkerBytes, marker, error)) return false;
        if (IsSlideShowMarker(marker)) package.mode = PlayerMode::SlideShow;
    }
    const int maxPhotos = 0xFFFF - kFirstPhotoId + 1;
    while (package.photoCount < maxPhotos && resources.Has(PhotoResourceId(package.photoCount))) ++package.photoCount;
    return true;
}

const char* ModeName(PlayerMode mode) {
    return mode == PlayerMode::SlideShow ? "slideshow" : "screensaver";
}

const char* PackageCaption(PlayerMode mode) {
    return mode == PlayerMode::SlideShow ? "Slide Show" : "Screen Saver";
}

}  // namespace kelvara
