// The size of the picture an image file holds, read from its header alone: the batch run
// plans its memory by it, the thumbnails choose their JPEG reduction by it.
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
    // 8 for a grey JPEG, the stored depth of a paletted BMP; 0 when only the decode can tell.
    int bitsPerPixel = 0;
    // What the decoder holds beside the picture while it reads: a progressive JPEG's
    // coefficients, an interlaced PNG's rows, a TIFF's strip and its colour band.
    std::int64_t decoderBytes = 0;
};

// The header as the file's header states it (a JPEG's first frame header, a PNG's IHDR, a
// GIF's first image descriptor, or its logical screen when it ends before one, a BMP's info
// header, a TIFF's first page): the picture the decoder makes. Nothing when the file is not a
// regular file or its header is not one of the format. Nothing is decoded.
std::optional<PictureHeader> ReadPictureHeader(const std::string& path, ImageFormat format);

// The size alone, as ReadPictureHeader reads it.
std::optional<SIZE> ReadPictureSize(const std::string& path, ImageFormat format);

// The size a JPEG's first frame header states, read from the file's current position (its
// start-of-image marker) by walking the markers before it; nothing when the bytes there are no
// JPEG or no frame header comes before the first scan. The file is left wherever the walk
// ended. For a caller that opened the file already (the thumbnail browser decodes it next).
std::optional<SIZE> ReadJpegPictureSize(std::FILE* file);

// Whether a file that begins as a picture of `format` ends before its picture's data: a JPEG
// before its first scan, a PNG before its first image data, a GIF before its first image, a
// BMP before its pixel rows, a TIFF inside its first directory. False for a file that reaches
// its data, and for one whose bytes break the format's rules before it ends.
bool EndsBeforePictureData(const std::string& path, ImageFormat format);

}  // namespace kelvara
