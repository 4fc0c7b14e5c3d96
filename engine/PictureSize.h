// The size of the picture an image file holds, read from its header alone: the batch run
// plans its memory by it, the thumbnails choose their JPEG reduction by it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "imaging/RasterImage.h"
#include "platform/WinTypes.h"

namespace kelvara {

// Width and height as the file's header states them (a JPEG's first frame header, a PNG's
// IHDR, a GIF's logical screen, a BMP's info header, a TIFF's first page); nothing when the
// file is not a regular file or its header is not one of the format. Nothing is decoded.
std::optional<SIZE> ReadPictureSize(const std::string& path, ImageFormat format);

// The size a JPEG's first frame header states, read from the file's current position (its
// start-of-image marker) by walking the markers before it; nothing when the bytes there are no
// JPEG or no frame header comes before the first scan. The file is left wherever the walk
// ended. For a caller that opened the file already (the thumbnail browser decodes it next).
std::optional<SIZE> ReadJpegPictureSize(std::FILE* file);

}  // namespace kelvara
