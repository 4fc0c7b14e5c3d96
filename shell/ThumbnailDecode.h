// Making one browser item from one file: the format from the file name's final extension,
// the decode (JPEG at a reduced scale when the thumbnail is small enough), and the scaling to
// the thumbnail height.
#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "shell/PhotoItem.h"

namespace kelvara {

// JPEG (.jpg, .jpeg), GIF, BMP (.bmp, .dib), PNG, TIFF (.tif, .tiff), by the final extension
// ignoring case; nullopt for any other name.
std::optional<ImageFormat> ThumbnailFormatForName(const std::string& fileName);

// The largest libjpeg reduction (8, 4, 2, else 1) whose picture still holds a thumbnail of
// the height, so the thumbnail is always a reduction of what was decoded.
int JpegScaleForThumbnail(SIZE picture, int thumbHeight);

// The item for the file: its thumbnail scaled to thumbHeight (width in proportion). A file of
// the JPEG, GIF, BMP or PNG kind that does not decode gives an item with an empty thumbnail;
// a TIFF-named file is tried as TIFF and then as BMP, and gives null when neither reads. A
// stop request cancels a JPEG decode between rows (the result is then not to be used).
std::unique_ptr<PhotoItem> LoadPhotoItem(const std::string& path, ImageFormat format, int thumbHeight,
                                         std::stop_token stop = {});

// Scales a decoded picture to the thumbnail height (nearest pixel, for speed). A picture of
// height 0 stays as it is; one that cannot be scaled becomes empty.
void ScaleToThumbnail(RasterImage& picture, std::int64_t pictureWidth, std::int64_t pictureHeight, int thumbHeight);

}  // namespace kelvara
