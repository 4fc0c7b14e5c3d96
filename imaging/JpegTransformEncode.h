// The encoder behind a JPEG turn that cannot move the stored blocks: the turned picture is
// written with the coding of the file it came from (its components' sampling factors and
// quantisation tables, its progressive mode) instead of the encoder's defaults at one quality.
// Internal to the JPEG transform; also the quiet libjpeg error handling both of its halves use.
#pragma once

#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "imaging/RasterImage.h"

// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace kelvara {

using JpegQuantTable = std::array<std::uint16_t, DCTSIZE2>;  // in natural (row by row) order

// How a JPEG file codes its picture, as far as a re-encode can keep it.
struct JpegCoding {
    struct Component {
        int horizontal = 1;  // sampling factors
        int vertical = 1;
        JpegQuantTable table{};
    };
    std::vector<Component> components;  // in frame order
    bool progressive = false;
};

// Encodes an 8-bit grey or 24-bit picture as a complete JPEG file (grey as one component,
// colour as YCbCr) with the first one or three components' sampling and tables of `coding`;
// components with equal tables share one. The encoder's own JFIF header leads the file.
// Nothing when libjpeg refuses the coding or memory runs out.
std::optional<std::vector<std::uint8_t>> EncodeWithCoding(const RasterImage& picture, const JpegCoding& coding);

// libjpeg errors jump back to the function that called it; warnings are not printed.
struct QuietJpegErrors {
    jpeg_error_mgr library;
    std::jmp_buf jump;
};

jpeg_error_mgr* InitQuietJpegErrors(QuietJpegErrors& errors);

}  // namespace kelvara
