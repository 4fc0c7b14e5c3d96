// Windows bitmap files: reading 1-, 4-, 8-, 16-, 24- and 32-bit files (uncompressed, RLE8,
// RLE4, bit fields; info, core, OS/2 version-2 (16 to 64 bytes), V4 and V5 headers, with or
// without the file header) and writing the image's packed DIB behind a file header.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/ImageHeader.h"
#include "imaging/RasterImage.h"

namespace kelvara {

class ImageStream;

class BmpCodec : public RasterImage {
public:
    BmpCodec() : RasterImage(ImageFormat::Bmp) {}

    // Decodes into this object; on failure the reason is in the error text.
    bool DecodeStream(ImageStream* stream);
    // Writes the image this object aliases.
    bool EncodeStream(ImageStream* stream);

    // The decoder's header step alone, from the stream's position: the file header when there
    // is one, the info header and the checks the decoder makes before it allocates.
    // `endsBeforeData`: as ReadImageHeader says (imaging/ImageHeader.h).
    static std::optional<ImageHeader> ReadHeader(ImageStream* stream, bool* endsBeforeData = nullptr);

    // Reads an info header, or a 12-byte core header or an OS/2 version-2 header shorter than
    // 40 bytes widened into one (header size 40, the fields it lacks 0). Fills an image size
    // of 0 and, up to 8 bits, a colour count of 0. The stream then stands right after the part
    // that was read (the whole header up to 40 bytes); a longer header's size stays in biSize. `storedSize`, when given, receives the size the
    // header had in the stream.
    static bool ReadInfoHeader(ImageStream* stream, BITMAPINFOHEADER* header,
                               std::uint32_t* storedSize = nullptr);
};

}  // namespace kelvara
