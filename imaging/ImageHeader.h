// What a picture's header tells before anything is decoded, read by the header step of the
// decoder that then decodes it (each codec's ReadHeader), so the two never disagree: a file
// whose header this reads is one its decoder starts on, at this size. The one header type of
// the program: the batch run's memory plan, the published-file check, the thumbnails' JPEG
// reduction and the decoders all read it through these steps.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/RasterImage.h"
#include "platform/WinTypes.h"

namespace kelvara {

class ImageStream;

struct ImageHeader {
    // The picture as decoded: a TIFF turned by its orientation stands upright.
    SIZE size{};
    // The depth the decoder allocates: 1, 4, 8 or 24.
    int bitsPerPixel = 24;
    // The decoder makes an alpha plane beside the picture.
    bool alpha = false;
    // What the decoder holds beside the picture at its peak: a multi-scan JPEG's
    // coefficients, a PNG's rows (an interlaced one's passes go into the picture), a TIFF's
    // strips and its turned copy, a top-down BMP's flipped copy.
    std::int64_t decoderBytes = 0;
};

// The header of the first picture (frame or page 0) of a stream of the format, as its decoder
// reads it, from the stream's position; the stream is left anywhere. Nothing for a format
// without a header step here (ICO, TGA, PCX) and for a stream its decoder would refuse before
// its pixels. `endsBeforeData`, when given, receives whether the stream ends before the
// picture's data begins (a file cut short there): a JPEG before its first scan, a PNG before
// its first image data, a GIF before its first image's data, a BMP before its pixel rows, a
// TIFF inside its first directory; false for one that reaches its data and for one whose
// bytes break the format's rules before they end.
std::optional<ImageHeader> ReadImageHeader(ImageStream* stream, ImageFormat format, bool* endsBeforeData = nullptr);

}  // namespace kelvara
