// What a JPEG file's markers say before its first scan: the frame's kind, size and components,
// and how many components the first scan carries. The player reads this before decoding, since
// libjpeg holds every coefficient of the picture in memory (two bytes each, at full size, at
// any output scale) when the picture comes in several scans: a progressive file, or a
// sequential one whose components come one scan at a time. The package builder reads it too
// (PlayerPhotoRule.h), so both judge a photo by the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvara {

class ByteSource;

struct JpegComponentSampling {
    int horizontal = 1;
    int vertical = 1;
};

struct JpegLayout {
    int frameMarker = 0;  // 0xC0 .. 0xCF, 0 when no frame came before the first scan
    int width = 0;
    int height = 0;
    std::vector<JpegComponentSampling> components;
    int firstScanComponents = 0;

    bool Progressive() const { return frameMarker == 0xC2 || frameMarker == 0xC6 || frameMarker == 0xCA || frameMarker == 0xCE; }
    // libjpeg buffers the whole picture's coefficients to decode it.
    bool DecodedFromBufferedCoefficients() const {
        return Progressive() || (firstScanComponents > 0 && firstScanComponents < static_cast<int>(components.size()));
    }
    // The bytes of that buffer: each component's blocks, padded to whole MCUs, 64 two-byte
    // coefficients a block.
    std::int64_t CoefficientBytes() const;
};

// Reads the markers from the start of `source` up to the first scan header; nothing after it
// is read. False when the bytes are not a JPEG file's start or end before a frame and a scan
// header are both read.
bool ReadJpegLayout(const ByteSource& source, JpegLayout& layout);

}  // namespace kelvara
