// The photos of a package in order, one decoded at a time at the size it is shown at. A photo
// that does not decode (or is refused as too large) is left out: it is reported once on
// standard error and skipped from then on, so a damaged photo never stops the show.
//
// A package may name one block of bytes for any number of photos. Bytes that did not decode
// for one of them are not decoded again for the others (their check is remembered by the
// resources), and only the first kNamedLeftOutPhotos left out are named on standard error, so
// a package of tens of thousands of such photos is judged in about the time of one.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>


#include "player/PackageResources.h"
#include "player/PhotoDecoder.h"

namespace kelvara {

// How many photos left out are named, with their reasons; the rest are counted.
inline constexpr int kNamedLeftOutPhotos = 20;

// A photo of the package the player left out. Not named LeftOutPhoto: the package builder
// has a type of that name, and the developer tool links both.
struct UnshownPhoto {
    int index = 0;  // from 0
    std::string reason;
};

class PhotoSequence {
public:
    // Photos larger than `frame` are decoded at its size (their proportions kept); an empty
    // frame decodes them whole.
    PhotoSequence(const PackageResources& resources, int photoCount, PlayerSize frame = {},
                  std::int64_t maxPixels = kMaxPhotoPixels);

    // Moves to the first photo that decodes; false when none does.
    bool First();
    // Moves `step` (1 or -1) photos on, wrapping round, past photos that do not decode; false
    // when none does.
    bool Step(int step);

    // The current photo; null before First() or when no photo decodes.
    const PlayerImage& Current() const { return current_; }
    // Its index from 0, or -1.
    int CurrentIndex() const { return currentIndex_; }
    int Count() const { return photoCount_; }

    // The photos left out so far: the first kNamedLeftOutPhotos in the order met, and how many.
    const std::vector<UnshownPhoto>& NamedLeftOut() const { return namedLeftOut_; }
    int LeftOutCount() const { return static_cast<int>(leftOut_.size()); }

private:
    bool MoveFrom(int start, int step);
    bool Load(int index);
    bool Decode(std::uint16_t id, PlayerImage& photo, std::string& error);
    void LeaveOut(int index, const std::string& reason);

    const PackageResources& resources_;
    int photoCount_;
    PlayerSize frame_;
    std::int64_t maxPixels_;
    std::set<int> leftOut_;
    std::vector<UnshownPhoto> namedLeftOut_;
    // Why bytes did not decode, by the first resource holding them (SameBytesAs).
    std::map<std::uint16_t, std::string> undecodable_;
    PlayerImage current_;
    int currentIndex_ = -1;
};

}  // namespace kelvara
