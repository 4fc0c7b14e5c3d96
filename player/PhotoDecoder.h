// Decoding of one packaged photo. A package may come from anyone, so everything that decides
// the memory a photo takes is read from its header first: the declared size is checked against
// a pixel limit, a picture stored in several scans (whose coefficients libjpeg holds whole) is
// refused above a memory bound, and the picture is decoded at the size it is shown at, which
// libjpeg does at 1/2, 1/4 or 1/8 scale inside its inverse transform. The decoder's own
// allocation limit stands behind these checks.
//
// Packages hold JPEG files only; nothing else is decoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QIODevice>
#include <QImage>
#include <QSize>

#include "publishing/container/PlayerPhotoRule.h"  // kMaxPhotoPixels and the rest of the rule

namespace kelvara {

// Decodes the JPEG file on `device` (read from its current position) into `photo`, turned
// upright by its EXIF orientation and, when larger, scaled down to fit `frame` with its
// proportions kept (an empty frame keeps the full size). False with `error` set for bytes
// that are no JPEG file or do not decode, for a picture whose width x height exceeds
// `maxPixels`, and for one in several scans whose coefficients would take more than
// kMaxBufferedCoefficientBytes; the last two are refused before any pixel is decoded, by
// CheckPlayerPhoto, the rule the package builder follows too.
bool DecodePhoto(QIODevice& device, QSize frame, QImage& photo, std::string& error,
                 std::int64_t maxPixels = kMaxPhotoPixels);
// The same over bytes in memory, at full size.
bool DecodePhoto(std::string_view bytes, QImage& photo, std::string& error, std::int64_t maxPixels = kMaxPhotoPixels);

// The size a photo of `stored` pixels is decoded at to be shown in `frame`: the largest of
// its proportions that fits, never larger than the photo; `stored` when the frame is empty.
QSize DecodedPhotoSize(QSize stored, QSize frame);

}  // namespace kelvara
