#include "imaging/BmpCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/DecodeMemory.h"
#include "imaging/ImageStream.h"

namespace kelvara {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the bitmap headers are read and written as little-endian structures");

constexpr std::uint32_t kCoreHeaderSize = sizeof(BITMAPCOREHEADER);
constexpr std::uint32_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
// The shortest OS/2 version-2 header: size, width, height, planes and depth.
constexpr std::uint32_t kShortOs2HeaderSize = 16;
constexpr std::int64_t kFileHeaderSize = sizeof(BITMAPFILEHEADER);
constexpr std::int64_t kMaskBytes = 12;

constexpr const char* kNotBmp = "Not a BMP";
constexpr const char* kBadInfo = "Error reading BMP info";
constexpr const char* kBadSize = "BMP dimensions out of range";
// Stands for BeyondLimitText, which needs the header to say how much.
constexpr const char* kBeyondPicture = "BMP picture beyond the limit";
constexpr const char* kTooShort = "BMP file too short for its dimensions";
constexpr const char* kBadBitCount = "BMP bit count not supported";
constexpr const char* kNoMemory = "Can't allocate memory";
constexpr const char* kNoTemporaryMemory = "can't allocate memory";
constexpr const char* kCompressionNotSupported = "compression type not supported";
constexpr const char* kUnknownCompression = "unknown compression";
constexpr const char* kNoPixels = "No image to save";
constexpr const char* kWriteFailed = "Error writing BMP file";

std::int64_t ReadBytes(ImageStream* stream, void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    return static_cast<std::int64_t>(stream->Read(buffer, 1, static_cast<std::size_t>(count)));
}

// Reads `count` bytes at `offset`; whatever the stream does not hold is zero.
// The number of bytes that came; the rest of the buffer is zeroed.
std::int64_t ReadZeroFilled(ImageStream* stream, std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    std::int64_t got = 0;
    if (stream->Seek(offset, SEEK_SET) == 0) got = ReadBytes(stream, buffer, count);
    if (got < count) std::memset(buffer + got, 0, static_cast<std::size_t>(count - got));
    return got;
}

// Writers may leave out the padding after the last row; anything more missing is a file cut
// short.
bool CameShort(std::int64_t got, std::int64_t wanted) { return got < wanted - 3; }

// Everything the decoder learns from the headers before it allocates.
struct BmpLayout {
    BITMAPINFOHEADER info;
    std::int64_t headerStart = 0;
    std::uint32_t storedHeaderSize = 0;
    // Where the pixels start, from the file header; 0 means right after the palette.
    std::int64_t dataOffset = 0;
    int width = 0;
    int height = 0;
    bool topDown = false;

    bool IsCore() const { return storedHeaderSize == kCoreHeaderSize; }
    bool HasMasks() const { return info.biCompression == BI_BITFIELDS; }
    std::int64_t PaletteEntrySize() const { return IsCore() ? 3 : 4; }
    // A 40-byte header is followed by its three masks; longer headers hold them inside.
    std::int64_t PaletteStart() const {
        return headerStart + storedHeaderSize + (HasMasks() && storedHeaderSize == kInfoHeaderSize ? kMaskBytes : 0);
    }
    std::int64_t PixelStart(std::int64_t streamStart) const {
        if (dataOffset != 0) return streamStart + dataOffset;
        return PaletteStart() + std::int64_t{info.biClrUsed} * PaletteEntrySize();
    }
};

// The picture's pixel block as the header declares it, once its sizes are in range.
std::int64_t DeclaredBlockBytes(const BITMAPINFOHEADER& info) {
    const std::int64_t height = info.biHeight;
    const int depth = info.biBitCount <= 8 ? info.biBitCount : 24;
    return DibRowBytes(info.biWidth, depth) * (height < 0 ? -height : height);
}

// Checks size, depth and compression before anything is allocated; null when acceptable.
const char* ValidateLayout(BmpLayout& layout) {
    const BITMAPINFOHEADER& info = layout.info;
    switch (info.biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return kBadBitCount;
    }
    const std::int64_t height = info.biHeight;
    const std::int64_t absoluteHeight = height < 0 ? -height : height;
    if (info.biWidth <= 0 || info.biWidth > kMaxImageDimension || absoluteHeight == 0 ||
        absoluteHeight > kMaxImageDimension) {
        return kBadSize;
    }
    if (DeclaredBlockBytes(info) > kMaxImageBytes) return kBeyondPicture;

    const std::uint32_t compression = info.biCompression;
    switch (info.biBitCount) {
        case 1:
            if (compression != BI_RGB) return kCompressionNotSupported;
            break;
        case 4:
            if (compression != BI_RGB && compression != BI_RLE4) return kCompressionNotSupported;
            break;
        case 8:
            if (compression != BI_RGB && compression != BI_RLE8) return kCompressionNotSupported;
            break;
        case 24:
            if (compression != BI_RGB) return kUnknownCompression;
            break;
        default:
            if (compression != BI_RGB && compression != BI_BITFIELDS) return kUnknownCompression;
            break;
    }
    layout.width = info.biWidth;
    layout.height = static_cast<int>(absoluteHeight);
    layout.topDown = height < 0;
    return nullptr;
}

// Whether the picture the header declares is in proportion to the bytes that follow it. A
// cut file still decodes (the rows that arrived, the rest black), but a few damaged bytes must
// not get a huge picture allocated: the pixel block may take at most 1024 times the bytes
// left (more than run-length data can expand to), or 16 MiB whatever the file. A stream of
// unknown size passes.
bool StreamCanHoldPixels(ImageStream* stream, const BmpLayout& layout, std::int64_t pixelStart) {
    constexpr std::int64_t kExpansionLimit = 1024;
    constexpr std::int64_t kAlwaysAllowedBytes = std::int64_t{16} << 20;
    const std::int64_t size = stream->Size();
    if (size < 0) return true;
    const int depth = layout.info.biBitCount > 8 ? 24 : layout.info.biBitCount;
    const std::int64_t rowBytes = DibRowBytes(layout.width, depth);
    const std::int64_t blockBytes = rowBytes * layout.height;
    const std::int64_t left = std::max<std::int64_t>(size - pixelStart, 0);
    return blockBytes <= std::max(kAlwaysAllowedBytes, left * kExpansionLimit);
}

// The headers as the decoder reads them from `start`: the file header when there is one (a
// bare DIB starts with its info header, its pixels after its palette), then the info header,
// checked before anything is allocated. The fault, or null.
const char* ReadLayout(ImageStream* stream, std::int64_t start, BmpLayout& layout) {
    BITMAPFILEHEADER fileHeader;
    if (start < 0 || ReadBytes(stream, &fileHeader, kFileHeaderSize) != kFileHeaderSize) return kNotBmp;
    layout.headerStart = start + kFileHeaderSize;
    if (fileHeader.bfType == kBitmapFileType) {
        layout.dataOffset = fileHeader.bfOffBits;
    } else {
        layout.headerStart = start;
        stream->Seek(start, SEEK_SET);
    }
    if (!BmpCodec::ReadInfoHeader(stream, &layout.info, &layout.storedHeaderSize)) return kBadInfo;
    if (const char* fault = ValidateLayout(layout)) return fault;
    if (!StreamCanHoldPixels(stream, layout, layout.PixelStart(start))) return kTooShort;
    return nullptr;
}

// Whether a bitmap that begins with its file header ends before its pixel rows: inside its
// headers, or at or before the place its file header gives the rows. A bare DIB has no such
// place, nor a stream of unknown size.
bool EndsBeforeRows(ImageStream* stream, std::int64_t start) {
    const std::int64_t size = stream->Size();
    if (size < 0 || stream->Seek(start, SEEK_SET) != 0) return false;
    BITMAPFILEHEADER fileHeader;
    std::uint32_t infoSize = 0;
    if (ReadBytes(stream, &fileHeader, kFileHeaderSize) != kFileHeaderSize || ReadBytes(stream, &infoSize, 4) != 4) {
        return true;
    }
    if (fileHeader.bfType != kBitmapFileType) return false;
    const std::int64_t length = size - start;
    return length < kFileHeaderSize + std::int64_t{infoSize} || length <= std::int64_t{fileHeader.bfOffBits};
}

// The 32-bit rows as the stream holds them, buffered before they are narrowed: what the
// stream holds of them, at most the whole block.
std::int64_t SourceBytes32(ImageStream* stream, const BmpLayout& layout, std::int64_t pixelStart) {
    const std::int64_t wholeBytes = std::int64_t{layout.width} * 4 * layout.height;
    const std::int64_t streamSize = stream->Size();
    if (streamSize < 0) return wholeBytes;
    return std::clamp<std::int64_t>(streamSize - pixelStart, 0, wholeBytes);
}

// A buffered byte reader for the run-length decoders.
class ByteReader {
public:
    explicit ByteReader(ImageStream* stream) : stream_(stream) {}

    bool Next(std::uint8_t& byte) {
        if (position_ == end_) {
            end_ = stream_->Read(buffer_, 1, sizeof buffer_);
            position_ = 0;
            if (end_ == 0) return false;
        }
        byte = buffer_[position_++];
        return true;
    }

private:
    ImageStream* stream_;
    std::uint8_t buffer_[4096];
    std::size_t position_ = 0;
    std::size_t end_ = 0;
};

void SetNibble(std::uint8_t* row, int x, std::uint8_t value) {
    std::uint8_t& byte = row[x >> 1];
    byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | (value & 0x0F))
                   : static_cast<std::uint8_t>((byte & 0x0F) | (value << 4));
}

// The common frame of RLE8 and RLE4: counts, escapes, deltas and row ends. The position is
// kept inside [0, width] x [0, height]; writes go only to pixels inside the image, and data
// that ends early leaves the rest of the (zeroed) picture black and answers false. `putRun`
// and `putAbsolute` store the pixels of one run at x.
template <typename PutRun, typename PutAbsolute>
bool DecodeRunLength(ByteReader& input, RasterImage& image, PutRun putRun, PutAbsolute putAbsolute) {
    const int width = image.Width();
    const int height = image.Height();
    int x = 0;
    int y = 0;
    while (y < height) {
        std::uint8_t count = 0;
        std::uint8_t code = 0;
        if (!input.Next(count) || !input.Next(code)) return false;
        if (count > 0) {
            putRun(image.Row(y), x, std::min<int>(count, width - x), code);
            x = std::min(x + count, width);
            continue;
        }
        if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            std::uint8_t dx = 0;
            std::uint8_t dy = 0;
            if (!input.Next(dx) || !input.Next(dy)) return false;
            x = std::min(x + dx, width);
            y += dy;
        } else {
            if (!putAbsolute(input, image.Row(y), x, code, width)) return false;
            x = std::min(x + code, width);
        }
    }
    return true;
}

bool DecodeRle8(ByteReader& input, RasterImage& image) {
    auto putRun = [](std::uint8_t* row, int x, int count, std::uint8_t value) {
        if (count > 0) std::memset(row + x, value, static_cast<std::size_t>(count));
    };
    auto putAbsolute = [](ByteReader& in, std::uint8_t* row, int x, int count, int width) {
        std::uint8_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (!in.Next(value)) return false;
            if (x + i < width) row[x + i] = value;
        }
        // Absolute runs are padded to a 16-bit boundary.
        return (count & 1) == 0 || in.Next(value);
    };
    return DecodeRunLength(input, image, putRun, putAbsolute);
}

bool DecodeRle4(ByteReader& input, RasterImage& image) {
    // A run's byte holds two colours that alternate, the high nibble first, whatever the
    // parity of the x where the run starts.
    auto putRun = [](std::uint8_t* row, int x, int count, std::uint8_t pair) {
        for (int i = 0; i < count; ++i) {
            SetNibble(row, x + i, (i & 1) ? (pair & 0x0F) : (pair >> 4));
        }
    };
    auto putAbsolute = [](ByteReader& in, std::uint8_t* row, int x, int count, int width) {
        std::uint8_t pair = 0;
        for (int i = 0; i < count; ++i) {
            if ((i & 1) == 0 && !in.Next(pair)) return false;
            if (x + i < width) SetNibble(row, x + i, (i & 1) ? (pair & 0x0F) : (pair >> 4));
        }
        std::uint8_t padding = 0;
        return (((count + 1) / 2) & 1) == 0 || in.Next(padding);
    };
    return DecodeRunLength(input, image, putRun, putAbsolute);
}

// False when the file ends inside the palette (the missing entries are black).
bool ReadPalette(ImageStream* stream, const BmpLayout& layout, RasterImage& image) {
    // Entries beyond the image's palette are skipped by position, never read one by one.
    const std::int64_t kept = std::min<std::int64_t>(layout.info.biClrUsed, image.PaletteCount());
    const std::int64_t entrySize = layout.PaletteEntrySize();
    std::uint8_t entries[256 * 4];
    const std::int64_t got = ReadZeroFilled(stream, layout.PaletteStart(), entries, kept * entrySize);
    std::uint8_t* palette = image.PaletteData();
    for (std::int64_t i = 0; i < kept; ++i) {
        const std::uint8_t* entry = entries + i * entrySize;
        palette[i * 4 + 0] = entry[0];
        palette[i * 4 + 1] = entry[1];
        palette[i * 4 + 2] = entry[2];
        palette[i * 4 + 3] = 0;
    }
    return got == kept * entrySize;
}

void ReadMasks(ImageStream* stream, const BmpLayout& layout, std::uint32_t masks[3]) {
    if (layout.info.biBitCount == 16 && !layout.HasMasks()) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
        return;
    }
    masks[0] = masks[1] = masks[2] = 0;
    if (layout.HasMasks()) {
        ReadZeroFilled(stream, layout.headerStart + kInfoHeaderSize, reinterpret_cast<std::uint8_t*>(masks), kMaskBytes);
    }
}

// Leaves the reason in the image's error text; the codec's result is false.
bool Fail(RasterImage& image, const char* text) {
    image.SetErrorText(text);
    return false;
}

}  // namespace

bool BmpCodec::ReadInfoHeader(ImageStream* stream, BITMAPINFOHEADER* header, std::uint32_t* storedSize) {
    if (stream == nullptr || header == nullptr) return false;
    std::uint32_t size = 0;
    if (ReadBytes(stream, &size, 4) != 4) return false;

    BITMAPINFOHEADER info{};
    if (size == kCoreHeaderSize) {
        BITMAPCOREHEADER core;
        if (ReadBytes(stream, reinterpret_cast<std::uint8_t*>(&core) + 4, kCoreHeaderSize - 4) != kCoreHeaderSize - 4) {
            return false;
        }
        info.biWidth = core.bcWidth;
        info.biHeight = core.bcHeight;
        info.biPlanes = core.bcPlanes;
        info.biBitCount = core.bcBitCount;
    } else if (size >= kShortOs2HeaderSize) {
        // An OS/2 version-2 header may stop after any field from the depth on (16 bytes is
        // common); its first 40 bytes are laid out as an info header's, and the fields it
        // leaves out are 0.
        const std::int64_t part = std::min(size, kInfoHeaderSize) - 4;
        if (ReadBytes(stream, reinterpret_cast<std::uint8_t*>(&info) + 4, part) != part) return false;
    } else {
        return false;
    }
    info.biSize = size < kInfoHeaderSize ? kInfoHeaderSize : size;

    if (info.biSizeImage == 0) {
        const std::int64_t height = info.biHeight;
        const std::int64_t rowBytes = ((std::int64_t{info.biWidth} * info.biBitCount + 31) & ~std::int64_t{31}) / 8;
        // A damaged header's absurd size must not overflow; validation refuses it later.
        std::int64_t imageBytes = 0;
        if (__builtin_mul_overflow(rowBytes, height < 0 ? -height : height, &imageBytes)) imageBytes = 0;
        info.biSizeImage = static_cast<std::uint32_t>(imageBytes);
    }
    if (info.biClrUsed == 0 && info.biBitCount <= 8) info.biClrUsed = 1u << info.biBitCount;
    *header = info;
    if (storedSize != nullptr) *storedSize = size;
    return true;
}

std::optional<ImageHeader> BmpCodec::ReadHeader(ImageStream* stream, bool* endsBeforeData) {
    if (endsBeforeData != nullptr) *endsBeforeData = false;
    if (stream == nullptr) return std::nullopt;
    const std::int64_t start = stream->Tell();
    BmpLayout layout;
    const char* fault = ReadLayout(stream, start, layout);
    if (endsBeforeData != nullptr) *endsBeforeData = EndsBeforeRows(stream, start);
    if (fault != nullptr) return std::nullopt;
    ImageHeader header;
    header.size = SIZE{layout.width, layout.height};
    header.bitsPerPixel = layout.info.biBitCount <= 8 ? layout.info.biBitCount : 24;
    // A 32-bit file's rows are buffered whole before they are narrowed; a top-down picture is
    // turned over into a copy. Never both at once.
    const std::int64_t stride = DibRowBytes(layout.width, header.bitsPerPixel);
    const std::int64_t source = layout.info.biBitCount == 32 ? SourceBytes32(stream, layout, layout.PixelStart(start)) : 0;
    const std::int64_t flipped = layout.topDown ? stride * layout.height + kInfoHeaderSize + 256 * 4 : 0;
    header.decoderBytes = std::max(source, flipped);
    return header;
}

bool BmpCodec::DecodeStream(ImageStream* stream) {
    if (stream == nullptr) return false;
    const std::int64_t start = stream->Tell();
    BmpLayout layout;
    if (const char* fault = ReadLayout(stream, start, layout)) {
        if (fault == kBeyondPicture) return Fail(*this, BeyondLimitText(DeclaredBlockBytes(layout.info)).c_str());
        return Fail(*this, fault);
    }
    const std::int64_t pixelStart = layout.PixelStart(start);

    std::uint32_t masks[3] = {};
    ReadMasks(stream, layout, masks);
    if (Allocate(layout.width, layout.height, layout.info.biBitCount, ImageFormat::Bmp) == nullptr) {
        return Fail(*this, kNoMemory);
    }
    SetPelsPerMeter(layout.info.biXPelsPerMeter, layout.info.biYPelsPerMeter);
    // A file that ends before its last pixel still decodes, the rest black, and is marked
    // damaged.
    bool complete = layout.info.biBitCount > 8 || ReadPalette(stream, layout, *this);

    std::uint8_t* pixels = PixelBits();
    const std::int64_t blockBytes = Header().biSizeImage;
    switch (layout.info.biBitCount) {
        case 16: {
            // The 16-bit rows fit in the 24-bit block and are widened there.
            const std::int64_t sourceBytes = (std::int64_t{layout.width} + 1) / 2 * 4 * layout.height;
            complete = !CameShort(ReadZeroFilled(stream, pixelStart, pixels, sourceBytes), sourceBytes) && complete;
            BitfieldsTo24(pixels, sourceBytes, masks[0], masks[1], masks[2], 16);
            break;
        }
        case 32: {
            // Only what the stream holds is buffered; missing rows come out black.
            const std::int64_t wholeBytes = std::int64_t{layout.width} * 4 * layout.height;
            const std::int64_t sourceBytes = SourceBytes32(stream, layout, pixelStart);
            const DecodeMemoryClaim claim(sourceBytes + 1);
            if (!claim) return Fail(*this, kBeyondHeaderMemoryText);
            std::unique_ptr<std::uint8_t[]> source(new (std::nothrow) std::uint8_t[sourceBytes + 1]);
            if (!source) return Fail(*this, kNoTemporaryMemory);
            complete = !CameShort(ReadZeroFilled(stream, pixelStart, source.get(), sourceBytes), wholeBytes) && complete;
            BitfieldsTo24(source.get(), sourceBytes, masks[0], masks[1], masks[2], 32);
            break;
        }
        default:
            if (layout.info.biCompression == BI_RGB) {
                complete = !CameShort(ReadZeroFilled(stream, pixelStart, pixels, blockBytes), blockBytes) && complete;
                break;
            }
            std::memset(pixels, 0, static_cast<std::size_t>(blockBytes));
            if (stream->Seek(pixelStart, SEEK_SET) != 0) {
                complete = false;
                break;
            }
            ByteReader input(stream);
            const bool runsComplete =
                layout.info.biCompression == BI_RLE8 ? DecodeRle8(input, *this) : DecodeRle4(input, *this);
            complete = runsComplete && complete;
            break;
    }
    if (!complete) MarkDamaged();

    if (layout.topDown && !FlipVertical()) return Fail(*this, kNoMemory);
    return true;
}

bool BmpCodec::EncodeStream(ImageStream* stream) {
    if (stream == nullptr) return false;
    if (!HasPixels()) return Fail(*this, kNoPixels);
    const BITMAPINFOHEADER& info = Header();
    BITMAPFILEHEADER fileHeader;
    fileHeader.bfType = kBitmapFileType;
    fileHeader.bfSize = static_cast<std::uint32_t>(kFileHeaderSize + DibBytes());
    fileHeader.bfOffBits = static_cast<std::uint32_t>(kFileHeaderSize + info.biSize + PaletteBytes());

    // The header copy goes first, so the file carries the current resolution; the palette and
    // rows follow as the block stores them.
    const std::int64_t restBytes = DibBytes() - kInfoHeaderSize;
    const bool written = stream->Write(&fileHeader, kFileHeaderSize, 1) == 1 &&
                         stream->Write(&info, kInfoHeaderSize, 1) == 1 &&
                         stream->Write(Dib() + kInfoHeaderSize, 1, static_cast<std::size_t>(restBytes)) ==
                             static_cast<std::size_t>(restBytes);
    if (!written) return Fail(*this, kWriteFailed);
    return true;
}

}  // namespace kelvara
