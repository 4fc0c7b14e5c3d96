// PCX files, read only: run-length encoded, 1 bit with up to 4 planes, 2, 4 or 8 bits with
// one plane, and 8 bits with 3 planes (true colour). The decoded image carries the format
// BMP, the format it is saved in.
#pragma once

#include <cstdint>

#include "imaging/RasterImage.h"

namespace kelvara {

class ImageStream;

#pragma pack(push, 1)
struct PcxHeader {
    std::uint8_t manufacturer = 0;
    std::uint8_t version = 0;
    std::uint8_t encoding = 0;
    std::uint8_t bitsPerPixel = 0;
    std::uint16_t xMin = 0;
    std::uint16_t yMin = 0;
    std::uint16_t xMax = 0;
    std::uint16_t yMax = 0;
    std::uint16_t horizontalDpi = 0;
    std::uint16_t verticalDpi = 0;
    std::uint8_t palette[48] = {};
    std::uint8_t reserved = 0;
    std::uint8_t planes = 0;
    std::uint16_t bytesPerLine = 0;
    std::uint16_t paletteInfo = 0;
    std::uint16_t screenWidth = 0;
    std::uint16_t screenHeight = 0;
    std::uint8_t filler[54] = {};
};
static_assert(sizeof(PcxHeader) == 128);
#pragma pack(pop)

class PcxCodec : public RasterImage {
public:
    PcxCodec() : RasterImage(ImageFormat::Pcx) {}

    // Decodes into this object; on failure the reason is in the error text.
    bool DecodeStream(ImageStream* stream);
    // PCX is never written: false, with a reason when a stream is given.
    bool EncodeStream(ImageStream* stream);

    // Merges up to 4 planes of 1 bit (`bytesPerLine` bytes each, one after the other in
    // `source`) into one index per pixel in `line`, which holds bytesPerLine x 8 bytes.
    bool PlanesToPixels(std::uint8_t* line, const std::uint8_t* source, int bytesPerLine, int planes, int bits);
    // Spreads the packed pixels of one plane into one index per byte of `line`.
    bool UnpackPixels(std::uint8_t* line, const std::uint8_t* source, int bytesPerLine, int planes, int bits);
};

}  // namespace kelvara
