// The size of the picture an image file holds, read from its header alone by its decoder's own
// header step (imaging/ImageHeader.h): the batch run plans its memory by it, the thumbnails
// choose their JPEG reduction by it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "imaging/RasterImage.h"
#include "platform/WinTypes.h"

namespace kelvara {

// What a file's header tells of its picture before anything is decoded.
struct PictureHeader {
    SIZE size{};
    // The depth the decoder gives the picture where the header says it: 24 for full colour,
    // 8 for a grey JPEG, the stored depth of a paletted BMP; 0 for a paletted PNG, GIF or TIFF,
    // which the run counts in full colour.
    int bitsPerPixel = 0;
    // What the decoder holds beside the picture while it reads: a multi-scan JPEG's
    // coefficients, an interlaced PNG's rows, a TIFF's strips and turned copy, a top-down
    // BMP's flipped copy.
    std::int64_t decoderBytes = 0;
};

// The header as the format's decoder reads it (libjpeg's markers up to the first scan, libpng's
// chunks before the image data, the GIF decoder's walk to its first image, a BMP's headers with
// or without the file header, a TIFF's first page turned by its orientation): the picture the
// decoder makes. Nothing when the file is not a regular file or its decoder would refuse it
// before its pixels. Nothing is decoded.
std::optional<PictureHeader> ReadPictureHeader(const std::string& path, ImageFormat format);

// The size alone, as ReadPictureHeader reads it.
std::optional<SIZE> ReadPictureSize(const std::string& path, ImageFormat format);

// The size libjpeg's header step reads from the file's current position (its start-of-image
// marker); nothing when the bytes there are no JPEG libjpeg would decode. The file is left
// wherever the reading ended. For a caller that opened the file already (the thumbnail
// browser decodes it next).
std::optional<SIZE> ReadJpegPictureSize(std::FILE* file);

// Whether a file that begins as a picture of `format` ends before its picture's data: a JPEG
// before its first scan, a PNG before its first image data, a GIF before its first image, a
// BMP before its pixel rows, a TIFF inside its first directory. False for a file that reaches
// its data, and for one whose bytes break the format's rules before it ends.
bool EndsBeforePictureData(const std::string& path, ImageFormat format);

}  // namespace kelvara
