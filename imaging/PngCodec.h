// PNG files through libpng. Reading turns every PNG into one of the image's shapes: 1, 4 or
// 8-bit paletted (palette transparency as a transparent index or as palette alpha), 24-bit,
// or 24-bit with an alpha plane; other alpha is composited over the file's background colour
// or light grey. Writing produces a non-interlaced paletted, RGB or RGBA file.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/ImageHeader.h"
#include "imaging/RasterImage.h"

namespace kelvara {

class ImageStream;

class PngCodec : public RasterImage {
public:
    PngCodec() : RasterImage(ImageFormat::Png) {}

    // The decoder's header step alone: libpng reads the chunks before the image data (a
    // width or height of 0 is refused there), and the codec's checks before it allocates.
    // `endsBeforeData`: as ReadImageHeader says (imaging/ImageHeader.h).
    static std::optional<ImageHeader> ReadHeader(ImageStream* stream, bool* endsBeforeData = nullptr);
    // Decodes into this object; on failure the reason is in the error text.
    bool DecodeStream(ImageStream* stream);
    // Writes the image this object aliases, never changing its pixels, palette or planes.
    bool EncodeStream(ImageStream* stream);

    // Widens a row of `width` 2-bit pixels in place into 4-bit pixels (value v becomes index
    // v). The row must hold (width + 1) / 2 bytes.
    static void ExpandTwoBitRow(std::uint8_t* row, int width);
};

}  // namespace kelvara
