// TIFF files through libtiff. Reading picks one page by the frame index and reports the page
// count as the frame count: 1-, 4- and 8-bit grey and palette pages (16-bit grey narrowed to
// 8 bits) keep their depth; every other page goes through libtiff's RGBA reader into 24 bits,
// with an alpha plane when the page has an alpha sample. Writing gives one page per image:
// 1 bit as CCITT Group 3, 4 bits uncompressed, 8 bits PackBits, 24 bits (with alpha, 32)
// JPEG.
#pragma once

#include <cstdint>
#include <optional>

#include <tiffio.h>

#include "imaging/ImageHeader.h"
#include "imaging/RasterImage.h"

namespace kelvara {

class ImageStream;
// What the decoder reads from a page's tags before it allocates.
struct TiffPageLayout;

class TiffCodec : public RasterImage {
public:
    TiffCodec() : RasterImage(ImageFormat::Tiff) {}

    // The decoder's header step alone for the first page: its tags as the decoder reads them,
    // the size it makes once the orientation is applied (5 to 8 turn it a quarter), and what
    // it holds beside the picture.
    // `endsBeforeData`: as ReadImageHeader says (imaging/ImageHeader.h).
    static std::optional<ImageHeader> ReadHeader(ImageStream* stream, bool* endsBeforeData = nullptr);
    // Decodes the page FrameIndex() into this object; sets the frame count.
    bool DecodeStream(ImageStream* stream);
    // Writes the image this object aliases as a single-page file.
    bool EncodeStream(ImageStream* stream);
    // Writes the images as the pages of one file, numbered and named from 1.
    bool EncodeFrames(ImageStream* stream, RasterImage** images, int count);
    // Writes this image as the current directory of an open TIFF (the directory itself is
    // written by the caller).
    bool WriteDirectory(TIFF* tiff, bool multipage, int page, int pageCount);
    // Writes the image as 24-bit RGB with PackBits to its saved path; the number of pixels
    // written, 0 when nothing could be written.
    std::int64_t SaveRgbByName();

private:
    bool Fail(const char* text);
    bool Decode(ImageStream* stream);
    bool DecodeStrips(TIFF* tiff, const TiffPageLayout& layout);
    bool DecodeRgba(TIFF* tiff, const TiffPageLayout& layout);
    bool WritePages(ImageStream* stream, RasterImage** images, int count, bool multipage);
};

}  // namespace kelvara
