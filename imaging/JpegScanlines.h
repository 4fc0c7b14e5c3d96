// Handing a RasterImage to libjpeg's compressor, shared by the codec and the JPEG turn's
// encoder: the image's rows are bottom-up, libjpeg takes them top-down (and reads blue, green,
// red itself when told the input is JCS_EXT_BGR).
#pragma once

#include <algorithm>
#include <cstdio>

#include "imaging/RasterImage.h"

// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace kelvara {

inline void WriteImageScanlines(jpeg_compress_struct& info, const RasterImage& image) {
    // Rows handed to libjpeg per call.
    constexpr int kRowsPerCall = 16;
    const int height = image.Height();
    JSAMPROW rows[kRowsPerCall];
    while (info.next_scanline < info.image_height) {
        const int first = static_cast<int>(info.next_scanline);
        const int count = std::min(kRowsPerCall, height - first);
        for (int i = 0; i < count; ++i) rows[i] = image.Row(height - 1 - (first + i));
        jpeg_write_scanlines(&info, rows, static_cast<JDIMENSION>(count));
    }
}

}  // namespace kelvara
