// Targa files. Reading: colour-mapped, true-colour and grey images, raw or run-length
// encoded; 15-, 16- and 32-bit pixels become a 24-bit image (with an alpha plane where the
// file has alpha bits). Writing: 8-bit colour-mapped, 24-bit true colour, and 32-bit for a
// 24-bit image with an alpha plane.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/RasterImage.h"

namespace kelvara {

class ImageStream;

#pragma pack(push, 1)
struct TgaHeader {
    std::uint8_t idLength = 0;
    std::uint8_t colorMapType = 0;
    std::uint8_t imageType = 0;
    std::uint16_t colorMapStart = 0;
    std::uint16_t colorMapLength = 0;
    std::uint8_t colorMapEntrySize = 0;
    std::uint16_t xOrigin = 0;
    std::uint16_t yOrigin = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t pixelDepth = 0;
    std::uint8_t descriptor = 0;
};
static_assert(sizeof(TgaHeader) == 18);
#pragma pack(pop)

// What the row readers of one decode share: the file, a buffer for one row of file pixels,
// and the run-length packet in progress, which may continue into the next row.
struct TgaRowReader {
    const TgaHeader* header = nullptr;
    ImageStream* stream = nullptr;
    int bytesPerPixel = 0;
    std::vector<std::uint8_t> buffer;
    int packetLeft = 0;
    bool packetIsRun = false;
    std::uint8_t runPixel[4] = {};
};

class TgaCodec : public RasterImage {
public:
    TgaCodec() : RasterImage(ImageFormat::Tga) {}

    // Decodes into this object; on failure the reason is in the error text.
    bool DecodeStream(ImageStream* stream);
    // Writes the image this object aliases.
    bool EncodeStream(ImageStream* stream);

    // Read one file row of `pixelCount` (raw) or `width` (run-length) pixels into `row`, the
    // DIB row `rowNumber`, and its alpha into the same row of the alpha plane. False when
    // the file ends first.
    bool ExpandRawLine(std::uint8_t* row, TgaRowReader& reader, int pixelCount, int rowNumber);
    bool ExpandRleLine(std::uint8_t* row, TgaRowReader& reader, int width, int rowNumber);

private:
    void SetColorMap(const TgaHeader& header, const std::vector<std::uint8_t>& map);
    void StorePixels(const std::uint8_t* source, int count, int depth, std::uint8_t* row, int rowNumber, int x);
    void MirrorRow(int rowNumber);
};

}  // namespace kelvara
