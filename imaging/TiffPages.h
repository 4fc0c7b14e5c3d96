// Single TIFF pages in and out of 24-bit images, straight through libtiff beside the codec:
// load one page as blue-green-red pixels, write a picture as RGB with PackBits, and list,
// describe or load reduced the pages of a file. Every failure gives 0 (or nothing); libtiff's
// messages stay silent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"
#include "platform/Text.h"

namespace kelvara {

// One page of a file, numbered from 0. Filled only when the page has a width and a height.
struct TiffPageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pageIndex = 0;
    std::uint32_t bitsPerSample = 0;
    std::string name;

    bool IsValid() const { return width > 0; }
};

// Loads the page into `destination` as a 24-bit picture composited on black. 1 when loaded;
// 0, with `destination` untouched, when the file or the page cannot be read.
int LoadTiffPage(const char* path, RasterImage& destination, std::uint16_t page);
// Like LoadTiffPage, but a page longer than 4096 pixels on a side is reduced (nearest
// neighbour) so that its longer side is 4096; only 8-bit RGB strips can be reduced.
int LoadTiffPageScaled(const char* path, RasterImage& destination, std::uint16_t page);

// Writes bottom-up rows (`rowPitch` pixels apart, `bitsPerPixel` 24 or 32, bytes blue, green,
// red) as an RGB TIFF with PackBits, one row per strip, top row first. The number of pixels
// written; 0 when the arguments are unusable or anything could not be written.
std::int64_t WriteTiff24(const char* path, int width, int height, int rowPitch, int bitsPerPixel,
                         const std::uint8_t* pixels);
// The same for an image of any depth.
std::int64_t WriteTiff24(const char* path, const RasterImage& image);

// Appends the valid pages of the file; the number appended.
int EnumerateTiffPages(const char* path, std::vector<TiffPageInfo>& pages);
// Page 0 of the file as a new image, or null.
std::unique_ptr<RasterImage> LoadFirstTiffPage(const std::string& path);
// Exchanges bytes 0 and 2 of every 4-byte pixel.
void SwapRedBlue(std::uint32_t* raster, std::uint32_t width, std::uint32_t height);
// Appends "TIFFTAG_..." lines naming the page's size, bits, compression, photometric
// interpretation and samples; nothing when the page cannot be read.
void DescribeTiffPage(const char* path, std::uint16_t page, StringList& lines);

}  // namespace kelvara
