// The header of the picture an image file holds, read by its decoder's own header step
// (imaging/ImageHeader.h) from a file opened by its path: the batch run plans its memory by
// it, the published-file check and the input checks ask whether a file holds a picture, the
// thumbnails choose their JPEG reduction by it, and a failed file is called cut short by it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "imaging/ImageHeader.h"
#include "imaging/RasterImage.h"
#include "platform/WinTypes.h"

namespace kelvara {

// The header as the format's decoder reads it (libjpeg's markers up to the first scan, libpng's
// chunks before the image data, the GIF decoder's walk to its first image, a BMP's headers with
// or without the file header, a TIFF's first page turned by its orientation): the picture the
// decoder makes. Nothing when the file is not a regular file or its decoder would refuse it
// before its pixels. Nothing is decoded.
std::optional<ImageHeader> ReadPictureHeader(const std::string& path, ImageFormat format);

// The size alone, as ReadPictureHeader reads it.
std::optional<SIZE> ReadPictureSize(const std::string& path, ImageFormat format);

// The size libjpeg's header step reads from the file's current position (its start-of-image
// marker); nothing when the bytes there are no JPEG libjpeg would decode. The file is left
// wherever the reading ended. For a caller that opened the file already (the thumbnail
// browser decodes it next).
std::optional<SIZE> ReadJpegPictureSize(std::FILE* file);

// Whether a regular file that begins as a picture of `format` ends before its picture's data,
// as the format's header step finds it (ReadImageHeader's `endsBeforeData`).
bool EndsBeforePictureData(const std::string& path, ImageFormat format);

}  // namespace kelvara
