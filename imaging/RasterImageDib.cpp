// Packed device-independent bitmaps (header, masks or palette, rows in one block) in and out
// of a RasterImage, and filling the pixel rows.
#include <cmath>
#include <cstring>

#include "imaging/RasterImage.h"

namespace kelvara {
namespace {

constexpr std::int64_t kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr std::int64_t kMaskBytes = 12;
constexpr const char* kBadBlock = "Invalid packed DIB";

// Where the parts of a packed DIB lie, every one checked to fit in the block.
struct PackedLayout {
    BITMAPINFOHEADER header{};
    std::int64_t paletteOffset = 0;
    std::uint32_t paletteEntries = 0;
    std::int64_t pixelOffset = 0;
    std::int64_t pixelBytes = 0;
    std::uint32_t masks[3] = {};
};

bool IsIndexedDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8; }

// Reads and checks the layout of a packed DIB of `size` bytes. Sizes from the header are
// trusted only after they fit in the block; top-down and compressed rows are refused.
bool ReadPackedLayout(const std::uint8_t* block, std::int64_t size, PackedLayout& layout) {
    if (block == nullptr || size < kInfoHeaderBytes) return false;
    BITMAPINFOHEADER& header = layout.header;
    std::memcpy(&header, block, sizeof header);
    const std::int64_t headerBytes = header.biSize;
    if (headerBytes < kInfoHeaderBytes || headerBytes > size) return false;
    if (header.biWidth < 1 || header.biWidth > kMaxImageDimension || header.biHeight < 1 ||
        header.biHeight > kMaxImageDimension) {
        return false;
    }
    const int bpp = header.biBitCount;
    const bool indexed = IsIndexedDepth(bpp);
    if (!indexed && bpp != 16 && bpp != 24 && bpp != 32) return false;
    const bool bitfields = header.biCompression == BI_BITFIELDS;
    if (header.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32))) return false;

    // Bit-field masks follow a 40-byte header; larger headers carry them inside.
    std::int64_t offset = headerBytes;
    if (bitfields) {
        const bool masksInHeader = headerBytes > kInfoHeaderBytes;
        if (masksInHeader && headerBytes < kInfoHeaderBytes + kMaskBytes) return false;
        if (kInfoHeaderBytes + kMaskBytes > size) return false;
        std::memcpy(layout.masks, block + kInfoHeaderBytes, kMaskBytes);
        if (!masksInHeader) offset += kMaskBytes;
    } else if (bpp == 16) {
        // Uncompressed 16-bit pixels are 5-5-5.
        layout.masks[0] = 0x7C00;
        layout.masks[1] = 0x03E0;
        layout.masks[2] = 0x001F;
    }

    // Indexed blocks hold biClrUsed entries (0: all of them); deeper ones may carry an
    // optional colour table that is skipped.
    const std::uint32_t maxEntries = indexed ? (1u << bpp) : 0;
    const std::uint32_t entries = indexed && header.biClrUsed == 0 ? maxEntries : header.biClrUsed;
    if (indexed && entries > maxEntries) return false;
    layout.paletteOffset = offset;
    layout.paletteEntries = indexed ? entries : 0;
    offset += std::int64_t{entries} * 4;

    const std::int64_t stride = ((std::int64_t{header.biWidth} * bpp + 31) / 32) * 4;
    layout.pixelOffset = offset;
    layout.pixelBytes = stride * header.biHeight;
    return layout.pixelOffset <= size && layout.pixelBytes <= size - layout.pixelOffset;
}

int DpiFromPelsPerMeter(std::int32_t pelsPerMeter) {
    const double dpi = std::floor(pelsPerMeter * 254.0 / 10000.0 + 0.5);
    return dpi > 0 ? static_cast<int>(dpi) : 0;
}

}  // namespace

bool RasterImage::FromGlobalDib(const std::uint8_t* packedDib, std::int64_t size) {
    PackedLayout layout;
    if (!ReadPackedLayout(packedDib, size, layout)) {
        SetErrorText(kBadBlock);
        return false;
    }
    const BITMAPINFOHEADER& source = layout.header;
    if (Allocate(source.biWidth, source.biHeight, source.biBitCount, ImageFormat::Bmp) == nullptr) return false;
    SetDpiX(DpiFromPelsPerMeter(source.biXPelsPerMeter));
    SetDpiY(DpiFromPelsPerMeter(source.biYPelsPerMeter));

    const std::uint8_t* pixels = packedDib + layout.pixelOffset;
    if (IsIndexedDepth(source.biBitCount) || source.biBitCount == 24) {
        if (layout.paletteEntries > 0) {
            std::memcpy(PaletteData(), packedDib + layout.paletteOffset, std::size_t{layout.paletteEntries} * 4);
        }
        // Same width and depth, so the rows have the same stride.
        std::memcpy(PixelBits(), pixels, static_cast<std::size_t>(layout.pixelBytes));
    } else {
        BitfieldsTo24(pixels, layout.pixelBytes, layout.masks[0], layout.masks[1], layout.masks[2],
                      static_cast<std::uint8_t>(source.biBitCount));
    }
    return true;
}

std::string RasterImage::ToGlobalDib() const {
    if (!HasPixels()) return std::string();
    std::string block(reinterpret_cast<const char*>(dib_), static_cast<std::size_t>(DibBytes()));
    // The header as it stands now: the resolution may have changed since allocation.
    std::memcpy(block.data(), &header_, sizeof header_);
    return block;
}

void RasterImage::FillPixelBytes(std::uint8_t value) {
    if (!HasPixels()) return;
    std::memset(PixelBits(), value, header_.biSizeImage);
}

}  // namespace kelvara
