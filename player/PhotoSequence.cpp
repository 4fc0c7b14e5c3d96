#include "player/PhotoSequence.h"

#include <cstdio>
#include <string>

#include "player/PlayerPackage.h"

namespace kelvara {

PhotoSequence::PhotoSequence(const PackageResources& resources, int photoCount, QSize frame, std::int64_t maxPixels)
    : resources_(resources), photoCount_(photoCount), frame_(frame), maxPixels_(maxPixels) {}

bool PhotoSequence::First() { return MoveFrom(0, 1); }

bool PhotoSequence::Step(int step) {
    if (photoCount_ == 0) return false;
    const int start = currentIndex_ < 0 ? 0 : (currentIndex_ + step + photoCount_) % photoCount_;
    return MoveFrom(start, step);
}

bool PhotoSequence::MoveFrom(int start, int step) {
    for (int tried = 0, index = start; tried < photoCount_; ++tried, index = (index + step + photoCount_) % photoCount_) {
        if (index == currentIndex_ && !current_.isNull()) return true;
        if (leftOut_.count(index) == 0 && Load(index)) return true;
    }
    current_ = QImage();
    currentIndex_ = -1;
    return false;
}

bool PhotoSequence::Load(int index) {
    std::string error;
    QImage photo;
    const std::unique_ptr<QIODevice> device = resources_.Open(PhotoResourceId(index), kMaxPhotoBytes, error);
    if (device == nullptr || !DecodePhoto(*device, frame_, photo, error, maxPixels_)) {
        std::fprintf(stderr, "kelvara-player: photo %d left out: %s\n", index + 1, error.c_str());
        leftOut_.insert(index);
        return false;
    }
    current_ = std::move(photo);
    currentIndex_ = index;
    return true;
}

}  // namespace kelvara
