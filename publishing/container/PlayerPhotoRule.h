// Which photos the player shows: a package comes from anyone, so the player judges every
// photo by its file size and by the markers before its first scan, before any pixel is
// decoded. The package builder judges the photos it puts in by the same rule, so a package it
// makes never holds a photo its own player would refuse.
#pragma once

#include <cstdint>
#include <string>

#include "publishing/container/JpegLayout.h"

namespace kelvara {

class ByteSource;

// 100 megapixels: more than any camera's photo a slide show needs.
inline constexpr std::int64_t kMaxPhotoPixels = 100'000'000;
// The largest photo file the player reads: a JPEG of kMaxPhotoPixels takes well under two
// bytes a pixel at the highest quality.
inline constexpr std::uint64_t kMaxPhotoBytes = 2 * kMaxPhotoPixels;
// The most memory libjpeg may hold for the coefficients of a picture stored in several scans:
// a progressive photo of about 22 megapixels in the usual 4:2:0 sampling.
inline constexpr std::int64_t kMaxBufferedCoefficientBytes = 64 << 20;

struct PlayerPhotoLimits {
    std::uint64_t maxBytes = kMaxPhotoBytes;
    std::int64_t maxPixels = kMaxPhotoPixels;
    std::int64_t maxBufferedCoefficientBytes = kMaxBufferedCoefficientBytes;
};

enum class PlayerPhotoVerdict {
    Shown,
    NotJpeg,                     // no JPEG file, or one cut before its picture
    TooManyBytes,                // a file above maxBytes
    TooManyPixels,               // width x height above maxPixels
    TooManyBufferedCoefficients  // in several scans, whose coefficients would pass their bound
};

struct PlayerPhotoCheck {
    PlayerPhotoVerdict verdict = PlayerPhotoVerdict::NotJpeg;
    JpegLayout layout;  // what the markers said, when they were read
    std::string error;  // why the photo is refused; empty when it is shown
};

// Judges the JPEG file that `source` holds from its start. Only the markers before the first
// scan are read.
PlayerPhotoCheck CheckPlayerPhoto(const ByteSource& source, const PlayerPhotoLimits& limits = {});

}  // namespace kelvara
