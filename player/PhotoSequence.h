// The photos of a package in order, one decoded at a time at the size it is shown at. A photo
// that does not decode (or is refused as too large) is left out: it is reported once on
// standard error and skipped from then on, so a damaged photo never stops the show.
#pragma once

#include <cstdint>
#include <set>

#include <QImage>

#include "player/PackageResources.h"
#include "player/PhotoDecoder.h"

namespace kelvara {

class PhotoSequence {
public:
    // Photos larger than `frame` are decoded at its size (their proportions kept); an empty
    // frame decodes them whole.
    PhotoSequence(const PackageResources& resources, int photoCount, QSize frame = QSize(),
                  std::int64_t maxPixels = kMaxPhotoPixels);

    // Moves to the first photo that decodes; false when none does.
    bool First();
    // Moves `step` (1 or -1) photos on, wrapping round, past photos that do not decode; false
    // when none does.
    bool Step(int step);

    // The current photo; null before First() or when no photo decodes.
    const QImage& Current() const { return current_; }
    // Its index from 0, or -1.
    int CurrentIndex() const { return currentIndex_; }
    int Count() const { return photoCount_; }

private:
    bool MoveFrom(int start, int step);
    bool Load(int index);

    const PackageResources& resources_;
    int photoCount_;
    QSize frame_;
    std::int64_t maxPixels_;
    std::set<int> leftOut_;
    QImage current_;
    int currentIndex_ = -1;
};

}  // namespace kelvara
