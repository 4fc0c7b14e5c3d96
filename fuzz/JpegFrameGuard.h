// Keeps JPEG fuzz runs fast: inputs whose frame header declares a large picture are skipped,
// since the decoders' work follows the declared size rather than the input's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/JpegCodec.h"

namespace kelvara::fuzz {

// True when any start-of-frame marker in the bytes declares more pixels than `largest` (any
// marker counts, even where a decoder would not look).
inline bool DeclaresMorePixels(const std::uint8_t* data, std::size_t size, std::uint64_t largest) {
    // FF, marker, length (2), precision, height (2), width (2).
    for (std::size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || !IsJpegFrameMarker(data[i + 1])) continue;
        const std::uint64_t height = (std::uint64_t{data[i + 5]} << 8) | data[i + 6];
        const std::uint64_t width = (std::uint64_t{data[i + 7]} << 8) | data[i + 8];
        if (width * height > largest) return true;
    }
    return false;
}

}  // namespace kelvara::fuzz
