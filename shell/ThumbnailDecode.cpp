/*
 * Makes one PhotoItem from one image file, with a thumbnail of a given height. For a JPEG, the
 * size in the header picks a libjpeg reduction. At 1/8 a DC-only progressive decode is tried
 * first, and a scaled full decode follows when that gives nothing. Other formats are loaded whole,
 * and every result is then scaled with ScaleToThumbnail.
 */
#include "shell/ThumbnailDecode.h"

#include <cstdio>
#include <memory>

#include "engine/PictureSize.h"
#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegDcDecode.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "shell/ThumbnailGrid.h"

namespace kelvara {
namespace {

using FilePointer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A failed fopen gives a null pointer, and unique_ptr calls no deleter on null, so fclose only
// ever sees an open file.
FilePointer OpenForReading(const std::string& path) { return {std::fopen(path.c_str(), "rb"), std::fclose}; }

bool DecodeJpegThumbnail(PhotoItem& item, int thumbHeight, std::stop_token stop) {
    const FilePointer file = OpenForReading(item.path);
    if (file == nullptr) return false;
    // Without a header size the decode runs at full scale 1.
    const std::optional<SIZE> picture = ReadJpegPictureSize(file.get());
    const int scale = picture ? JpegScaleForThumbnail(*picture, thumbHeight) : 1;
    // Reading the header moved the file position; each decoder must start at the file's first
    // byte.
    std::rewind(file.get());

    JpegCodec codec;
    bool decoded = false;
    {
        // The loader that gives up on this folder stops the decode through the image's flag.
        const std::stop_callback cancel(stop, [&codec] { RequestCancel(codec); });
        ImageStream stream(file.get());
        // At 1/8 a progressive file needs only its DC coefficients: a fraction of the time,
        // and none of the whole-picture coefficient memory libjpeg would take for it.
        decoded = scale == 8 && DecodeProgressiveJpegDc(&stream, codec);
        // When the DC path declines or fails, the scaled decode starts again from the first byte;
        // once cancelled, nothing is retried.
        if (!decoded && !CancelRequested(codec)) {
            std::rewind(file.get());
            ImageStream again(file.get());
            decoded = codec.DecodeStreamScaled(&again, scale);
        }
    }
    if (!decoded) return false;
    // Sizes from the header keep every thumbnail as wide as a full decode would make it.
    std::int64_t width = codec.Width();
    std::int64_t height = codec.Height();
    // Example: a 4000x3001 picture at scale 8 decodes to 500x376, and (3001+7)/8 is 376, so the
    // widths are taken from 4000x3001 and the thumbnail keeps the true ratio, not the rounded one.
    if (picture && (picture->cx + scale - 1) / scale == width && (picture->cy + scale - 1) / scale == height) {
        width = picture->cx;
        height = picture->cy;
    }
    item.thumbnail.TakeOver(codec);
    ScaleToThumbnail(item.thumbnail, width, height, thumbHeight);
    return true;
}

bool DecodeWholeThumbnail(PhotoItem& item, ImageFormat format, int thumbHeight) {
    RasterImage picture(format);
    // A failed load leaves the item as it was and returns false, so the caller can try another
    // format.
    if (!picture.LoadFile(item.path.c_str(), format)) return false;
    ScaleToThumbnail(picture, picture.Width(), picture.Height(), thumbHeight);
    item.thumbnail.TakeOver(picture);
    // This records the format that actually read, which is BMP when the TIFF-named fallback
    // succeeds.
    item.format = format;
    return true;
}

}  // namespace

std::optional<ImageFormat> ThumbnailFormatForName(const std::string& fileName) {
    const std::size_t slash = fileName.rfind(kPathSeparator);
    const std::size_t dot = fileName.rfind('.');
    // A dot before the last separator belongs to a folder, so "a.b/name" has no extension; a
    // trailing dot gives an empty extension and nullopt.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    const std::string extension = ToLower(fileName.substr(dot + 1));
    if (extension == "jpg" || extension == "jpeg") return ImageFormat::Jpeg;
    if (extension == "gif") return ImageFormat::Gif;
    if (extension == "bmp" || extension == "dib") return ImageFormat::Bmp;
    if (extension == "png") return ImageFormat::Png;
    if (extension == "tif" || extension == "tiff") return ImageFormat::Tiff;
    return std::nullopt;
}

int JpegScaleForThumbnail(SIZE picture, int thumbHeight) {
    const int thumbWidth = ThumbnailWidth(picture.cx, picture.cy, thumbHeight);
    // Example: for 4000x3000 at height 50 the width is 66; scale 8 gives 500x375, which holds
    // 66x50, so the result is 8. At height 600 (width 800), scale 8 gives 375, too low, and scale
    // 4 gives 1000x750, so the result is 4.
    for (const int scale : {8, 4, 2}) {
        const std::int64_t height = (std::int64_t{picture.cy} + scale - 1) / scale;
        const std::int64_t width = (std::int64_t{picture.cx} + scale - 1) / scale;
        if (height >= thumbHeight && width >= thumbWidth) return scale;
    }
    return 1;
}

void ScaleToThumbnail(RasterImage& picture, std::int64_t pictureWidth, std::int64_t pictureHeight, int thumbHeight) {
    // A picture with no pixels or no height is left as it is.
    if (!picture.HasPixels() || picture.Height() == 0) return;
    const int width = ThumbnailWidth(pictureWidth, pictureHeight, thumbHeight);
    if (picture.Width() == width && picture.Height() == thumbHeight) return;
    // A full-size picture must never stand in for a thumbnail.
    if (!picture.Rescale(width, thumbHeight, RescaleMode::Nearest)) picture.FreeStorage();
}

std::unique_ptr<PhotoItem> LoadPhotoItem(const std::string& path, ImageFormat format, int thumbHeight,
                                         std::stop_token stop) {
    auto item = std::make_unique<PhotoItem>();
    item->path = path;
    item->format = format;
    switch (format) {
        case ImageFormat::Jpeg:
            // After a failed or cancelled decode the item keeps no pixels, so its thumbnail is
            // empty.
            if (!DecodeJpegThumbnail(*item, thumbHeight, stop)) item->thumbnail.FreeStorage();
            return item;
        case ImageFormat::Tiff:
            // A TIFF-named file may hold BMP data; it is kept (and later saved) as what it is.
            if (DecodeWholeThumbnail(*item, ImageFormat::Tiff, thumbHeight) ||
                DecodeWholeThumbnail(*item, ImageFormat::Bmp, thumbHeight)) {
                return item;
            }
            return nullptr;
        default:
            // The result is ignored: an undecoded GIF, BMP or PNG still gives an item, whose
            // thumbnail stays empty.
            DecodeWholeThumbnail(*item, format, thumbHeight);
            return item;
    }
}

}  // namespace kelvara
