// What the round-tripping fuzz targets share: a decoded picture written back with the same
// codec and read again.
#pragma once

#include "imaging/ImageStream.h"
#include "imaging/RasterImage.h"

namespace kelvara::fuzz {

// Encodes `decoded` as saving does (a codec made its alias) into memory and decodes the
// bytes into `reread`; false when either step fails.
template <typename Codec>
bool RewriteDecoded(RasterImage& decoded, Codec& reread) {
    ImageStream output(StreamKind::Memory);
    output.Open(nullptr, "wb");
    Codec encoder;
    encoder.AliasOf(&decoded);
    if (!encoder.EncodeStream(&output)) return false;
    ImageStream again(static_cast<const void*>(output.Data()), output.UsedSize());
    return reread.DecodeStream(&again);
}

}  // namespace kelvara::fuzz
