/*
 * Sends a header read to the header step of the given format's codec, and turns an unsupported
 * format, a null stream or a thrown exception into no header.
 */
#include "imaging/ImageHeader.h"

#include "imaging/BmpCodec.h"
#include "imaging/GifCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/TiffCodec.h"

namespace kelvara {

std::optional<ImageHeader> ReadImageHeader(ImageStream* stream, ImageFormat format, bool* endsBeforeData) {
    // Cleared first so that every early return, including the null stream and the default case,
    // reports false.
    if (endsBeforeData != nullptr) *endsBeforeData = false;
    if (stream == nullptr) return std::nullopt;
    // Exceptions from any codec's header step stop here instead of reaching the caller.
    try {
        switch (format) {
            case ImageFormat::Jpeg: return JpegCodec::ReadHeader(stream, endsBeforeData);
            case ImageFormat::Png: return PngCodec::ReadHeader(stream, endsBeforeData);
            case ImageFormat::Gif: return GifCodec::ReadHeader(stream, endsBeforeData);
            case ImageFormat::Bmp: return BmpCodec::ReadHeader(stream, endsBeforeData);
            case ImageFormat::Tiff: return TiffCodec::ReadHeader(stream, endsBeforeData);
            default: return std::nullopt;
        }
    } catch (...) {
        // Only memory can run out here.
        return std::nullopt;
    }
}

}  // namespace kelvara
