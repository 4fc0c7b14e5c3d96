// The bytes of libjpeg's whole-picture coefficient buffer, as its coefficient controller asks
// for them once a decompressor has read its header: each component's blocks padded to whole
// units of its sampling factors, 64 two-byte coefficients a block. libjpeg holds it for a file
// it reads in several scans, and for a transcode that reads the coefficients themselves.
#pragma once

#include <cstdint>
#include <cstdio>

// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace kelvara {

inline std::int64_t CoefficientBufferBytes(const jpeg_decompress_struct& info) {
    std::int64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        const std::int64_t wide = (std::int64_t{component.width_in_blocks} + component.h_samp_factor - 1) /
                                  component.h_samp_factor * component.h_samp_factor;
        const std::int64_t high = (std::int64_t{component.height_in_blocks} + component.v_samp_factor - 1) /
                                  component.v_samp_factor * component.v_samp_factor;
        bytes += wide * high * DCTSIZE2 * static_cast<std::int64_t>(sizeof(JCOEF));
    }
    return bytes;
}

}  // namespace kelvara
