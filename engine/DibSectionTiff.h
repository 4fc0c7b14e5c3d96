// Single TIFF pages in and out of a DibSection: the section forms of the page helpers in
// imaging/TiffPages.h, which do the libtiff work on images. Every failure gives 0 (or null).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/DibSection.h"

namespace kelvara {

// Loads the page into `destination` as a 24-bit section composited on black. 1 when loaded;
// 0, with `destination` untouched, when the file or the page cannot be read.
int LoadTiffPage(const char* path, DibSection& destination, std::uint16_t page);
// Like LoadTiffPage, but a page longer than 4096 pixels on a side is reduced to 4096.
int LoadTiffPageScaled(const char* path, DibSection& destination, std::uint16_t page);
// Writes a 24- or 32-bit section as an RGB TIFF with PackBits, one row per strip, top row
// first. The number of pixels written; 0 for a section without pixels or a failed write.
std::int64_t WriteTiff24(const char* path, const DibSection& section);
// Page 0 of the file as a new section, or null.
std::unique_ptr<DibSection> LoadFirstTiffPageSection(const std::string& path);

}  // namespace kelvara
