// Decoding of one packaged photo. A package may come from anyone, so the picture's declared
// size is checked against a pixel limit before any pixel memory is taken, and the decoder's
// own allocation limit stands behind that check for formats whose header says nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QImage>

namespace kelvara {

// 100 megapixels: more than any camera's photo a slide show needs, 400 MB as 32-bit pixels.
inline constexpr std::int64_t kMaxPhotoPixels = 100'000'000;

// Decodes `bytes` (JPEG, or any format Qt reads) into `photo`, turned upright by its EXIF
// orientation. False with `error` set for undecodable bytes and for a picture whose width x
// height exceeds `maxPixels`, which is refused before it is decoded.
bool DecodePhoto(std::string_view bytes, QImage& photo, std::string& error,
                 std::int64_t maxPixels = kMaxPhotoPixels);

}  // namespace kelvara
