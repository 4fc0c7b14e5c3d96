// Keeps JPEG fuzz runs fast: inputs whose frame header declares a large picture are skipped,
// since the decoders' work follows the declared size rather than the input's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvara::fuzz {

// True when any start-of-frame marker in the bytes declares more pixels than `largest` (any
// marker counts, even where a decoder would not look).
inline bool DeclaresMorePixels(const std::uint8_t* data, std::size_t size, std::uint64_t largest) {
    const auto isFrameMarker = [](std::uint8_t marker) {
        return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    };
    // FF, marker, length (2), precision, height (2), width (2).
    for (std::size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || !isFrameMarker(data[i + 1])) continue;
        const std::uint64_t height = (std::uint64_t{data[i + 5]} << 8) | data[i + 6];
        const std::uint64_t width = (std::uint64_t{data[i + 7]} << 8) | data[i + 8];
        if (width * height > largest) return true;
    }
    return false;
}

}  // namespace kelvara::fuzz
