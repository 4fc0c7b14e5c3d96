// What the decoding fuzz targets check of a decoder's header step beside its decode: a stream
// whose first picture decodes has a header, and the header tells the decoded size and depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "imaging/ImageHeader.h"
#include "imaging/ImageStream.h"
#include "imaging/RasterImage.h"

namespace kelvara::fuzz {

inline void TrapUnlessHeaderTells(const std::uint8_t* data, std::size_t size, ImageFormat format,
                                  const RasterImage& decoded) {
    ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    const std::optional<ImageHeader> header = ReadImageHeader(&input, format);
    if (!header || header->size.cx != decoded.Width() || header->size.cy != decoded.Height() ||
        header->bitsPerPixel != decoded.BitsPerPixel()) {
        __builtin_trap();
    }
}

}  // namespace kelvara::fuzz
