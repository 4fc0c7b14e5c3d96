#include "imaging/IcoCodec.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/ImageStream.h"

namespace kelvara {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the icon directory and bitmap headers are read and written as little-endian structures");

#pragma pack(push, 1)
struct IconDirectory {
    std::uint16_t reserved = 0;
    std::uint16_t type = 0;
    std::uint16_t count = 0;
};
static_assert(sizeof(IconDirectory) == 6);

struct IconDirectoryEntry {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t colorCount = 0;
    std::uint8_t reserved = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInResource = 0;
    std::uint32_t imageOffset = 0;
};
static_assert(sizeof(IconDirectoryEntry) == 16);
#pragma pack(pop)

constexpr std::uint16_t kIconType = 1;
constexpr std::uint32_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr std::uint32_t kFirstImageOffset = sizeof(IconDirectory) + sizeof(IconDirectoryEntry);
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr const char* kCantSave = "Can't save this image as icon";
constexpr const char* kPngIcon = "PNG-compressed icons are not supported";
constexpr const char* kNoImageHeader = "Can't read icon image header";
constexpr const char* kWriteFailed = "Error writing icon file";

// Bytes of one AND-mask row: one bit per pixel, padded to 4 bytes.
std::int64_t MaskRowBytes(int width) { return ((std::int64_t{width} + 31) / 32) * 4; }

// Reads `count` bytes; what the stream does not hold reads as zero, so a short icon still
// decodes, its missing part black and opaque.
void ReadZeroFilled(ImageStream* stream, void* buffer, std::int64_t count) {
    if (count <= 0) return;
    const std::size_t got = stream->Read(buffer, 1, static_cast<std::size_t>(count));
    std::memset(static_cast<std::uint8_t*>(buffer) + got, 0, static_cast<std::size_t>(count) - got);
}

bool IsIconDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

// The icon's own bitmap header knows its depth; the directory's colour count only guesses it
// (and says 0 for every icon of 8 bits or more).
int IconDepth(const IconDirectoryEntry& entry, const BITMAPINFOHEADER& header) {
    if (IsIconDepth(header.biBitCount)) return header.biBitCount;
    if (IsIconDepth(entry.bitCount)) return entry.bitCount;
    if (entry.colorCount == 0) return 8;
    if (entry.colorCount < 3) return 1;
    if (entry.colorCount < 17) return 4;
    return 8;
}

// A width or height byte of 0 means 256.
int IconSide(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

void ReadPalette(RasterImage& image, ImageStream* stream, const BITMAPINFOHEADER& header) {
    const std::uint32_t entries = image.PaletteCount();
    // A header may list fewer colours than the depth allows; only those are stored.
    const std::uint32_t stored = (header.biClrUsed > 0 && header.biClrUsed < entries) ? header.biClrUsed : entries;
    std::array<RGBQUAD, 256> quads{};
    ReadZeroFilled(stream, quads.data(), std::int64_t{stored} * 4);
    image.SetPaletteFromQuads(quads.data(), static_cast<int>(entries));
}

// Reads 32-bit rows (B, G, R, A) into the 24-bit pixels; the fourth bytes go to `alpha`.
// Returns whether any of them is non-zero.
bool ReadPixelsWithAlpha(RasterImage& image, ImageStream* stream, std::vector<std::uint8_t>& alpha) {
    const int width = image.Width();
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 4);
    bool anyAlpha = false;
    for (int y = 0; y < image.Height(); ++y) {
        ReadZeroFilled(stream, line.data(), static_cast<std::int64_t>(line.size()));
        std::uint8_t* row = image.Row(y);
        std::uint8_t* rowAlpha = alpha.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            std::memcpy(row + x * 3, &line[static_cast<std::size_t>(x) * 4], 3);
            rowAlpha[x] = line[static_cast<std::size_t>(x) * 4 + 3];
            anyAlpha |= rowAlpha[x] != 0;
        }
    }
    return anyAlpha;
}

bool MaskBit(const std::uint8_t* maskRow, int x) { return (maskRow[x >> 3] >> (7 - (x & 7))) & 1; }

// A mask bit 1 marks a transparent pixel. Without any, the icon is opaque and gets no plane.
bool ApplyAndMask(RasterImage& image, ImageStream* stream) {
    const int width = image.Width();
    const int height = image.Height();
    const std::int64_t rowBytes = MaskRowBytes(width);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(rowBytes * height));
    ReadZeroFilled(stream, mask.data(), static_cast<std::int64_t>(mask.size()));

    bool anyTransparent = false;
    for (int y = 0; y < height && !anyTransparent; ++y) {
        for (int x = 0; x < width && !anyTransparent; ++x) anyTransparent = MaskBit(&mask[y * rowBytes], x);
    }
    if (!anyTransparent) return true;
    if (!image.CreateAlphaPlane()) return false;
    std::uint8_t* alpha = image.AlphaPlane();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* maskRow = &mask[y * rowBytes];
        for (int x = 0; x < width; ++x) *alpha++ = MaskBit(maskRow, x) ? 0 : 255;
    }
    return true;
}

bool DecodeIcon(RasterImage& image, ImageStream* stream, const IconDirectoryEntry& entry) {
    std::uint8_t headerBytes[kInfoHeaderSize];
    if (stream->Seek(entry.imageOffset, SEEK_SET) != 0 ||
        stream->Read(headerBytes, 1, sizeof headerBytes) != sizeof headerBytes) {
        image.SetErrorText(kNoImageHeader);
        return false;
    }
    if (std::memcmp(headerBytes, kPngSignature.data(), kPngSignature.size()) == 0) {
        image.SetErrorText(kPngIcon);
        return false;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, headerBytes, sizeof header);

    const int depth = IconDepth(entry, header);
    if (image.Allocate(IconSide(entry.width), IconSide(entry.height), depth, ImageFormat::Ico) == nullptr) {
        return false;
    }
    std::memset(image.PixelBits(), 0, image.Header().biSizeImage);
    if (depth <= 8) ReadPalette(image, stream, header);

    if (depth != 32) {
        // The icon's rows have the DIB's own stride, so they are read in place.
        ReadZeroFilled(stream, image.PixelBits(), image.Header().biSizeImage);
        return ApplyAndMask(image, stream);
    }
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(image.Width()) * image.Height());
    if (!ReadPixelsWithAlpha(image, stream, alpha)) {
        // An alpha channel that is all zero is unused: the AND mask decides, as on Windows.
        return ApplyAndMask(image, stream);
    }
    if (!image.CreateAlphaPlane()) return false;
    std::memcpy(image.AlphaPlane(), alpha.data(), alpha.size());
    return true;
}

std::uint8_t IndexInRow(const std::uint8_t* row, int x, int bits) {
    switch (bits) {
        case 8: return row[x];
        case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        default: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

// The AND mask of an image of up to 8 bits: a pixel is transparent when its palette entry is
// (an entry without alpha in an image with palette alpha, or the transparent colour).
std::vector<std::uint8_t> BuildAndMask(const RasterImage& image) {
    const int width = image.Width();
    const int height = image.Height();
    const int bits = image.BitsPerPixel();
    const bool paletteAlpha = image.HasPaletteAlpha();
    const bool keyed = image.TransparentIndex() >= 0;
    const RGBQUAD key = image.TransparentColor();
    std::array<bool, 256> transparent{};
    for (std::uint32_t i = 0; i < image.PaletteCount(); ++i) {
        const RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        transparent[i] = (paletteAlpha && entry.rgbReserved == 0) || (keyed && std::memcmp(&entry, &key, sizeof key) == 0);
    }

    const std::int64_t rowBytes = MaskRowBytes(width);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(rowBytes * height), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = image.Row(y);
        std::uint8_t* maskRow = &mask[y * rowBytes];
        for (int x = 0; x < width; ++x) {
            if (transparent[IndexInRow(row, x, bits)]) maskRow[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }
    return mask;
}

bool WriteAll(ImageStream* stream, const void* data, std::int64_t bytes) {
    return bytes <= 0 || stream->Write(data, 1, static_cast<std::size_t>(bytes)) == static_cast<std::size_t>(bytes);
}

}  // namespace

bool IcoCodec::DecodeStream(ImageStream* stream) {
    if (stream == nullptr) return false;
    IconDirectory directory;
    if (stream->Read(&directory, sizeof directory, 1) != 1) return false;
    if (directory.reserved != 0 || directory.type != kIconType) return false;
    Attributes().frameCount = directory.count;
    const int index = FrameIndex();
    if (index < 0 || index >= directory.count) return false;

    std::vector<IconDirectoryEntry> entries(directory.count);
    if (stream->Read(entries.data(), sizeof(IconDirectoryEntry), entries.size()) != entries.size()) return false;
    try {
        return DecodeIcon(*this, stream, entries[static_cast<std::size_t>(index)]);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IcoCodec::EncodeStream(ImageStream* stream) {
    if (stream == nullptr) return false;
    const int bits = BitsPerPixel();
    if (bits > 8 || Width() >= 256 || Height() >= 256) {
        SetErrorText(kCantSave);
        return false;
    }
    if (!HasPixels() || PaletteCount() == 0) return false;

    std::vector<std::uint8_t> mask;
    try {
        mask = BuildAndMask(*this);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::uint32_t pixelBytes = Header().biSizeImage;

    IconDirectory directory;
    directory.type = kIconType;
    directory.count = 1;

    IconDirectoryEntry entry;
    entry.width = static_cast<std::uint8_t>(Width());
    entry.height = static_cast<std::uint8_t>(Height());
    // 256 colours do not fit the byte and are written as 0, as the format has it.
    entry.colorCount = static_cast<std::uint8_t>(PaletteCount() & 0xFF);
    entry.bitCount = static_cast<std::uint16_t>(bits);
    entry.bytesInResource = static_cast<std::uint32_t>(mask.size()) + pixelBytes + PaletteBytes() + kInfoHeaderSize;
    entry.imageOffset = kFirstImageOffset;

    // The bitmap's height counts the colour rows and the mask rows together.
    BITMAPINFOHEADER header;
    header.biSize = kInfoHeaderSize;
    header.biWidth = Width();
    header.biHeight = Height() * 2;
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = pixelBytes;

    const bool written = WriteAll(stream, &directory, sizeof directory) && WriteAll(stream, &entry, sizeof entry) &&
                         WriteAll(stream, &header, sizeof header) && WriteAll(stream, PaletteData(), PaletteBytes()) &&
                         WriteAll(stream, PixelBits(), pixelBytes) &&
                         WriteAll(stream, mask.data(), static_cast<std::int64_t>(mask.size()));
    if (!written) SetErrorText(kWriteFailed);
    return written;
}

}  // namespace kelvara
