// Decoding of one packaged photo. A package may come from anyone, so everything that decides
// the memory a photo takes is read from its header first: the declared size is checked against
// a pixel limit, a picture stored in several scans (whose coefficients libjpeg holds whole) is
// refused above a memory bound, and the picture is decoded at the size it is shown at, which
// libjpeg does at 1/2, 1/4 or 1/8 scale inside its inverse transform. libjpeg's own memory
// limit stands behind these checks.
//
// Packages hold JPEG files only; nothing else is decoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "player/PlayerImage.h"
#include "publishing/container/PlayerPhotoRule.h"  // kMaxPhotoPixels and the rest of the rule

namespace kelvara {

class ByteSource;

// Decodes the JPEG file `source` holds into `photo`, turned upright by its EXIF orientation
// and, when larger, scaled down to fit `frame` with its proportions kept (an empty frame keeps
// the full size). False with `error` set for bytes that are no JPEG file or do not decode, for
// a picture whose width x height exceeds `maxPixels`, and for one in several scans whose
// coefficients would take more than kMaxBufferedCoefficientBytes; the last two are refused
// before any pixel is decoded, by CheckPlayerPhoto, the rule the package builder follows too.
bool DecodePhoto(const ByteSource& source, PlayerSize frame, PlayerImage& photo, std::string& error,
                 std::int64_t maxPixels = kMaxPhotoPixels);
// The same over bytes in memory, at full size.
bool DecodePhoto(std::string_view bytes, PlayerImage& photo, std::string& error,
                 std::int64_t maxPixels = kMaxPhotoPixels);

// The size a photo of `stored` pixels is decoded at to be shown in `frame`: the largest of
// its proportions that fits, never larger than the photo; `stored` when the frame is empty.
PlayerSize DecodedPhotoSize(PlayerSize stored, PlayerSize frame);

// The EXIF orientation (1..8) of the JPEG file that `source` holds, from its APP1 segment;
// 1 (as stored) when there is none or it cannot be read.
int JpegOrientation(const ByteSource& source);

}  // namespace kelvara
