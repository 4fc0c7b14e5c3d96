// What the round-tripping fuzz targets share: a decoded picture written back with the same
// codec and read again.
#pragma once

#include <cstddef>
#include <cstring>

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

// Whether a re-read picture gives back exactly the one that was decoded: size, depth,
// transparency, palette, pixels and alpha plane.
inline bool SamePicture(const RasterImage& a, const RasterImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel() ||
        a.TransparentIndex() != b.TransparentIndex() || a.HasAlphaPlane() != b.HasAlphaPlane()) {
        return false;
    }
    const auto pixelBytes = static_cast<std::size_t>(a.RowStride()) * static_cast<std::size_t>(a.Height());
    const auto planeBytes = static_cast<std::size_t>(a.Width()) * static_cast<std::size_t>(a.Height());
    return (a.PaletteCount() == 0 || std::memcmp(a.PaletteData(), b.PaletteData(), a.PaletteBytes()) == 0) &&
           std::memcmp(a.Row(0), b.Row(0), pixelBytes) == 0 &&
           (!a.HasAlphaPlane() || std::memcmp(a.AlphaPlane(), b.AlphaPlane(), planeBytes) == 0);
}

}  // namespace kelvara::fuzz
