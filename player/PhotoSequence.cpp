/*
 * Keeps one decoded photo at a time and walks the package's photos in a circle, skipping those
 * that fail. First and Step pick a starting index; MoveFrom then tries each index once, calling
 * Load on those not yet left out. Load decodes through Decode, and any failure goes to LeaveOut,
 * which records the index so later walks skip it. Decode keeps the undecodable_ map, so bytes that
 * failed for one photo fail at once for every other photo naming the same bytes.
 */
#include "player/PhotoSequence.h"

#include <cstdio>

#include "player/PlayerPackage.h"

namespace kelvara {

PhotoSequence::PhotoSequence(const PackageResources& resources, int photoCount, PlayerSize frame, std::int64_t maxPixels)
    : resources_(resources), photoCount_(photoCount), frame_(frame), maxPixels_(maxPixels) {}

bool PhotoSequence::First() { return MoveFrom(0, 1); }

bool PhotoSequence::Step(int step) {
    if (photoCount_ == 0) return false;
    // Before First (index -1) the walk starts at 0. Adding photoCount_ keeps the left side
    // non-negative for step -1: with current 0 of 5 photos, (0 - 1 + 5) % 5 = 4.
    const int start = currentIndex_ < 0 ? 0 : (currentIndex_ + step + photoCount_) % photoCount_;
    return MoveFrom(start, step);
}

bool PhotoSequence::MoveFrom(int start, int step) {
    for (int tried = 0, index = start; tried < photoCount_; ++tried, index = (index + step + photoCount_) % photoCount_) {
        // Coming back round to the photo already shown keeps it without decoding it again, for
        // example one good photo among failures.
        if (index == currentIndex_ && !current_.IsNull()) return true;
        if (leftOut_.count(index) == 0 && Load(index)) return true;
    }
    // Every index was tried and none decoded, so the sequence reads as empty: a null image and -1.
    current_ = PlayerImage();
    currentIndex_ = -1;
    return false;
}

bool PhotoSequence::Load(int index) {
    std::string error;
    PlayerImage photo;
    if (!Decode(PhotoResourceId(index), photo, error)) {
        LeaveOut(index, error);
        return false;
    }
    // The current photo is replaced only on success; a failed Load leaves the previous one in
    // place.
    current_ = std::move(photo);
    currentIndex_ = index;
    return true;
}

// Opening checks the bytes (once per block); decoding them is tried once per block too.
bool PhotoSequence::Decode(std::uint16_t id, PlayerImage& photo, std::string& error) {
    const std::unique_ptr<ByteSource> device = resources_.Open(id, kMaxPhotoBytes, error);
    if (device == nullptr) return false;
    // The remembered failure is looked up only after Open succeeds, so an open error is reported
    // again for each photo.
    const std::uint16_t bytes = resources_.SameBytesAs(id);
    if (const auto known = undecodable_.find(bytes); known != undecodable_.end()) {
        error = known->second;
        return false;
    }
    if (DecodePhoto(*device, frame_, photo, error, maxPixels_)) return true;
    undecodable_.emplace(bytes, error);
    return false;
}

void PhotoSequence::LeaveOut(int index, const std::string& reason) {
    leftOut_.insert(index);
    // Load skips indices already left out, so each index arrives here once. The first 20 are
    // named, and the 21st prints the single summary line.
    if (namedLeftOut_.size() < static_cast<std::size_t>(kNamedLeftOutPhotos)) {
        namedLeftOut_.push_back({index, reason});
        std::fprintf(stderr, "kelvara-player: photo %d left out: %s\n", index + 1, reason.c_str());
    } else if (leftOut_.size() == static_cast<std::size_t>(kNamedLeftOutPhotos) + 1) {
        std::fprintf(stderr, "kelvara-player: more photos left out; only the first %d are named\n", kNamedLeftOutPhotos);
    }
}

}  // namespace kelvara
