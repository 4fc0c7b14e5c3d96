/*
 * Adapts the RasterImage page helpers to DibSection. Each loader decodes a page into a temporary
 * RasterImage and, only when that succeeds, copies its rows into a new 24-bit section. The writer
 * passes the section's size, pitch, depth and bytes straight to the image-level writer.
 */
#include "engine/DibSectionTiff.h"

#include <cstring>

#include "imaging/RasterImage.h"
#include "imaging/TiffPages.h"

namespace kelvara {
namespace {

// The loaded picture into a new 24-bit section: both store their rows bottom-up, so storage
// row r goes to storage row r.
bool CopyIntoSection(const RasterImage& picture, DibSection& destination) {
    destination.Create(picture.Width(), picture.Height(), 24);
    if (!destination.IsValid()) return false;
    const std::int64_t pitchBytes = std::int64_t{destination.RowPitch()} * 3;
    const auto rowBytes = static_cast<std::size_t>(picture.Width()) * 3;
    for (int row = 0; row < picture.Height(); ++row) {
        // Only width * 3 bytes per row are copied; the rest of the pitch stays zero from Create.
        std::memcpy(destination.Bits() + row * pitchBytes, picture.Row(row), rowBytes);
    }
    return true;
}

}  // namespace

int LoadTiffPage(const char* path, DibSection& destination, std::uint16_t page) {
    RasterImage picture;
    if (LoadTiffPage(path, picture, page) == 0) return 0;
    return CopyIntoSection(picture, destination) ? 1 : 0;
}

int LoadTiffPageScaled(const char* path, DibSection& destination, std::uint16_t page) {
    RasterImage picture;
    if (LoadTiffPageScaled(path, picture, page) == 0) return 0;
    return CopyIntoSection(picture, destination) ? 1 : 0;
}

std::int64_t WriteTiff24(const char* path, const DibSection& section) {
    if (!section.IsValid()) return 0;
    return WriteTiff24(path, section.Width(), section.Height(), section.RowPitch(), section.BitCount(), section.Bits());
}

std::unique_ptr<DibSection> LoadFirstTiffPageSection(const std::string& path) {
    auto section = std::make_unique<DibSection>();
    // On failure the new section is destroyed along with the unique pointer.
    if (LoadTiffPage(path.c_str(), *section, 0) == 0) return nullptr;
    return section;
}

}  // namespace kelvara
