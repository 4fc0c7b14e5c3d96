/*
 * Reads and writes Targa images. Decoding checks the header before anything is allocated, skips
 * the ID field, reads the colour map and refuses a stream too short for the pixels. It then
 * allocates an 8-bit or 24-bit image and fills it row by row through raw or run-length expansion,
 * with StorePixels turning each file depth into stored bytes plus alpha. One TgaRowReader carries
 * the stream, the scratch buffer and an unfinished run-length packet from row to row. Encoding
 * writes 8-bit images with a 256-entry palette, and 24-bit images as 24 or 32 bits when an alpha
 * plane exists.
 */
#include "imaging/TgaCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "imaging/ImageStream.h"

namespace kelvara {
namespace {

static_assert(std::endian::native == std::endian::little, "the Targa header is read and written as a little-endian structure");

constexpr const char* kNotTga = "Not a TGA";
constexpr const char* kCreateFailed = "TGA Create failed";
constexpr const char* kUnknownType = "Unknown TGA image type";
constexpr const char* kCorrupted = "corrupted TGA";
constexpr const char* kUnsupportedDepth = "Unsupported TGA pixel depth";
constexpr const char* kBitDepth = "Bit depth must be 8 or 24";
constexpr const char* kWriteFailed = "Error writing TGA file";

// Image type values 1 to 3; adding kRunLengthFlag gives the run-length variants 9 to 11.
constexpr std::uint8_t kColorMapped = 1;
constexpr std::uint8_t kTrueColor = 2;
constexpr std::uint8_t kGray = 3;
constexpr std::uint8_t kRunLengthFlag = 8;
// Descriptor bits: 0x10 means pixels run right to left, 0x20 means rows run top to bottom, and the
// low four bits count alpha bits per pixel.
constexpr std::uint8_t kRightToLeft = 0x10;
constexpr std::uint8_t kTopDown = 0x20;
constexpr std::uint8_t kAttributeBits = 0x0F;
// Pixels of the longest run-length packet.
constexpr int kLongestPacket = 128;

std::uint8_t BaseType(const TgaHeader& header) { return header.imageType & ~kRunLengthFlag; }
bool IsRunLength(const TgaHeader& header) { return (header.imageType & kRunLengthFlag) != 0; }
// Rounds up to whole bytes, so depth 15 reads as 2 bytes per pixel.
int BytesPerPixel(const TgaHeader& header) { return (header.pixelDepth + 7) / 8; }
// Only 8-bit files stay 8-bit; 15, 16, 24 and 32 bits are all stored as 24-bit colour, with any
// alpha going to the alpha plane.
int ImageDepth(const TgaHeader& header) { return header.pixelDepth == 8 ? 8 : 24; }

// 32-bit pixels always carry alpha; 16-bit ones only when the descriptor counts alpha bits,
// since many writers leave the top bit 0 in opaque files.
bool HasAlpha(const TgaHeader& header) {
    return header.pixelDepth == 32 || (header.pixelDepth == 16 && (header.descriptor & kAttributeBits) != 0);
}

bool DepthFitsType(const TgaHeader& header) {
    switch (BaseType(header)) {
        case kColorMapped:
        // Colour-mapped and grey images take only 8-bit indices.
        case kGray: return header.pixelDepth == 8;
        default: return header.pixelDepth == 15 || header.pixelDepth == 16 || header.pixelDepth == 24 || header.pixelDepth == 32;
    }
}

// Everything that can be refused before allocating; null when the header is acceptable.
const char* ValidateHeader(const TgaHeader& header) {
    const std::uint8_t type = BaseType(header);
    // Anything above 11, or a base type of 0, is refused before the depth is checked.
    if (header.imageType > (kGray | kRunLengthFlag) || type < kColorMapped || type > kGray) return kUnknownType;
    if (header.width == 0 || header.height == 0) return kCreateFailed;
    if (!DepthFitsType(header)) return kUnsupportedDepth;
    // Row bytes padded to 4: depth 24 at width 10 gives (240 + 31) >> 5 = 8, then 8 << 2 = 32
    // bytes.
    const std::int64_t stride = ((std::int64_t{ImageDepth(header)} * header.width + 31) >> 5) << 2;
    if (stride * header.height > kMaxImageBytes) return kCreateFailed;
    return nullptr;
}

// Whether the rest of the stream can hold the pixels at all, so that a tiny damaged file
// does not get a huge picture allocated. A stream of unknown size passes.
bool StreamCanHoldPixels(ImageStream* stream, const TgaHeader& header) {
    const std::int64_t size = stream->Size();
    const std::int64_t position = stream->Tell();
    // Size or Tell returning a negative value means the size is unknown.
    if (size < 0 || position < 0) return true;
    const std::int64_t pixels = std::int64_t{header.width} * header.height;
    const std::int64_t bytesPerPixel = BytesPerPixel(header);
    // Run-length data needs at least one header byte and one pixel per 128 pixels. For example,
    // 1000 x 1000 at 3 bytes per pixel needs 7813 packets of 4 bytes, which is 31252 bytes.
    const std::int64_t needed = IsRunLength(header)
                                    ? (pixels + kLongestPacket - 1) / kLongestPacket * (1 + bytesPerPixel)
                                    : pixels * bytesPerPixel;
    return size - position >= needed;
}

// Little-endian 5-5-5: blue in bits 0-4, green 5-9, red 10-14.
void StoreRgb555(const std::uint8_t* source, std::uint8_t* bgr) {
    // Example: 0x7FFF gives 31 in each field, which becomes 31 << 3 = 248 in blue, green and red.
    const unsigned value = source[0] | (source[1] << 8);
    bgr[0] = static_cast<std::uint8_t>((value & 31) << 3);
    bgr[1] = static_cast<std::uint8_t>(((value >> 5) & 31) << 3);
    bgr[2] = static_cast<std::uint8_t>(((value >> 10) & 31) << 3);
}

bool ReadExactly(ImageStream* stream, void* buffer, std::size_t bytes) {
    // Reads bytes as single-byte items, so the count returned is a byte count and must match
    // exactly.
    return bytes == 0 || stream->Read(buffer, 1, bytes) == bytes;
}

bool WriteAll(ImageStream* stream, const void* data, std::size_t bytes) {
    return bytes == 0 || stream->Write(data, 1, bytes) == bytes;
}

int ColorMapEntryBytes(const TgaHeader& header) { return (header.colorMapEntrySize + 7) / 8; }

// The whole map is read even where the image uses none of it: the pixels follow it.
bool ReadColorMap(const TgaHeader& header, ImageStream* stream, std::vector<std::uint8_t>& map) {
    if (header.colorMapType == 0) return true;
    // The map size is entry count times entry bytes rounded up, for example 256 entries of 24 bits
    // is 768 bytes.
    map.resize(static_cast<std::size_t>(header.colorMapLength) * ColorMapEntryBytes(header));
    return ReadExactly(stream, map.data(), map.size());
}

}  // namespace

void TgaCodec::SetColorMap(const TgaHeader& header, const std::vector<std::uint8_t>& map) {
    const int entryBytes = ColorMapEntryBytes(header);
    if (entryBytes == 0 || map.empty()) return;
    // Entries beyond the image's palette are ignored. Entry sizes other than 15, 16, 24 and 32
    // leave the colour black.
    const int entries = std::min<int>(header.colorMapLength, static_cast<int>(PaletteCount()));
    for (int i = 0; i < entries; ++i) {
        const std::uint8_t* entry = &map[static_cast<std::size_t>(i) * entryBytes];
        std::uint8_t bgr[3] = {};
        switch (header.colorMapEntrySize) {
            case 15:
            case 16: StoreRgb555(entry, bgr); break;
            case 24:
            case 32: std::memcpy(bgr, entry, 3); break;
            default: break;
        }
        // The map stores blue first, so the bytes go in reversed as red, green, blue.
        SetPaletteRgba(static_cast<std::uint8_t>(i), bgr[2], bgr[1], bgr[0], 0);
    }
}

void TgaCodec::StorePixels(const std::uint8_t* source, int count, int depth, std::uint8_t* row, int rowNumber, int x) {
    // The alpha plane has no row padding, so a row starts at rowNumber times width.
    std::uint8_t* alphaRow = HasAlphaPlane() ? AlphaPlane() + std::int64_t{rowNumber} * Width() : nullptr;
    switch (depth) {
        case 8: std::memcpy(row + x, source, static_cast<std::size_t>(count)); break;
        case 15:
        case 16:
            for (int i = 0; i < count; ++i, source += 2) {
                StoreRgb555(source, row + (x + i) * 3);
                // The top bit of the second byte is the 1-bit alpha, stored as fully opaque or
                // fully clear.
                if (alphaRow != nullptr) alphaRow[x + i] = (source[1] & 0x80) ? 255 : 0;
            }
            break;
        case 24: std::memcpy(row + x * 3, source, static_cast<std::size_t>(count) * 3); break;
        case 32:
            for (int i = 0; i < count; ++i, source += 4) {
                std::memcpy(row + (x + i) * 3, source, 3);
                if (alphaRow != nullptr) alphaRow[x + i] = source[3];
            }
            break;
        default: break;
    }
}

bool TgaCodec::ExpandRawLine(std::uint8_t* row, TgaRowReader& reader, int pixelCount, int rowNumber) {
    // A raw row is exactly width times bytes per pixel, read in one call into the scratch buffer.
    const std::size_t bytes = static_cast<std::size_t>(pixelCount) * reader.bytesPerPixel;
    if (!ReadExactly(reader.stream, reader.buffer.data(), bytes)) return false;
    StorePixels(reader.buffer.data(), pixelCount, reader.header->pixelDepth, row, rowNumber, 0);
    return true;
}

bool TgaCodec::ExpandRleLine(std::uint8_t* row, TgaRowReader& reader, int width, int rowNumber) {
    const int depth = reader.header->pixelDepth;
    int x = 0;
    while (x < width) {
        if (reader.packetLeft == 0) {
            const int packet = reader.stream->GetByte();
            if (packet < 0) return false;
            reader.packetIsRun = (packet & 0x80) != 0;
            // Packet header: the top bit marks a run and the low seven bits hold the count minus
            // one. So 0x85 is a run of 6 copies, and 0x05 is 6 literal pixels.
            reader.packetLeft = (packet & 0x7F) + 1;
            // A run's single pixel value is read once and kept in the reader until the packet
            // ends.
            if (reader.packetIsRun && !ReadExactly(reader.stream, reader.runPixel, static_cast<std::size_t>(reader.bytesPerPixel))) {
                return false;
            }
        }
        // A packet may run on past the row's end; the rest of it belongs to the next row.
        const int count = std::min(reader.packetLeft, width - x);
        if (reader.packetIsRun) {
            for (int i = 0; i < count; ++i) StorePixels(reader.runPixel, 1, depth, row, rowNumber, x + i);
        } else {
            const std::size_t bytes = static_cast<std::size_t>(count) * reader.bytesPerPixel;
            if (!ReadExactly(reader.stream, reader.buffer.data(), bytes)) return false;
            StorePixels(reader.buffer.data(), count, depth, row, rowNumber, x);
        }
        x += count;
        // packetLeft and packetIsRun live in the reader, so the next row continues an unfinished
        // packet.
        reader.packetLeft -= count;
    }
    return true;
}

void TgaCodec::MirrorRow(int rowNumber) {
    const int width = Width();
    std::uint8_t* row = Row(rowNumber);
    if (BitsPerPixel() == 8) {
        std::reverse(row, row + width);
    } else {
        // Swaps 3-byte pixels from both ends inward; a middle pixel of an odd width stays put.
        for (int left = 0, right = width - 1; left < right; ++left, --right) {
            std::swap_ranges(row + left * 3, row + left * 3 + 3, row + right * 3);
        }
    }
    if (HasAlphaPlane()) {
        std::uint8_t* alphaRow = AlphaPlane() + std::int64_t{rowNumber} * width;
        std::reverse(alphaRow, alphaRow + width);
    }
}

bool TgaCodec::DecodeStream(ImageStream* stream) {
    if (stream == nullptr) return false;
    auto fail = [this](const char* text) {
        SetErrorText(text);
        return false;
    };
    TgaHeader header;
    // The header is read as one structure straight from the stream, which is what the
    // little-endian assertion guards.
    if (stream->Read(&header, sizeof header, 1) != 1) return fail(kNotTga);
    if (const char* fault = ValidateHeader(header)) return fail(fault);
    // Skips the image ID field, which lies between the header and the colour map.
    if (stream->Seek(header.idLength, SEEK_CUR) != 0) return fail(kCorrupted);

    const int width = header.width;
    const int height = header.height;
    try {
        std::vector<std::uint8_t> map;
        if (!ReadColorMap(header, stream, map)) return fail(kCorrupted);
        // Checked after the colour map, so position points at the pixel data and nothing large has
        // been allocated yet.
        if (!StreamCanHoldPixels(stream, header)) return fail(kCorrupted);
        if (Allocate(width, height, ImageDepth(header), ImageFormat::Tga) == nullptr) return fail(kCreateFailed);
        // Starts every byte, row padding included, at zero before any row is filled.
        std::memset(PixelBits(), 0, Header().biSizeImage);
        if (HasAlpha(header) && !CreateAlphaPlane()) return fail(kCreateFailed);
        SetColorMap(header, map);
        // Grey files carry no usable map, so the palette becomes an identity ramp for 8-bit grey
        // values.
        if (BaseType(header) == kGray) SetGrayRamp();

        TgaRowReader reader;
        reader.header = &header;
        reader.stream = stream;
        reader.bytesPerPixel = BytesPerPixel(header);
        reader.buffer.resize(static_cast<std::size_t>(width) * reader.bytesPerPixel);
        const bool topDown = (header.descriptor & kTopDown) != 0;
        const bool rightToLeft = (header.descriptor & kRightToLeft) != 0;
        for (int y = 0; y < height; ++y) {
            // Row 0 of the block is the picture's bottom, so for top-down files, read row 0 goes
            // to block row height - 1.
            const int rowNumber = topDown ? height - 1 - y : y;
            std::uint8_t* row = Row(rowNumber);
            const bool read = IsRunLength(header) ? ExpandRleLine(row, reader, width, rowNumber)
                                                  : ExpandRawLine(row, reader, width, rowNumber);
            if (!read) return fail(kCorrupted);
            // Mirroring after each row is expanded keeps both the raw and run-length paths unaware
            // of direction.
            if (rightToLeft) MirrorRow(rowNumber);
        }
    } catch (const std::bad_alloc&) {
        return fail(kCreateFailed);
    }
    return true;
}

bool TgaCodec::EncodeStream(ImageStream* stream) {
    if (stream == nullptr || !HasPixels()) return false;
    const int bits = BitsPerPixel();
    // Indexed images below 8 bits have no writer here and get the depth error text.
    if (bits < 8) {
        SetErrorText(kBitDepth);
        return false;
    }
    const bool paletted = bits == 8;
    const bool withAlpha = !paletted && HasAlphaPlane();
    const int width = Width();

    TgaHeader header;
    header.colorMapType = paletted ? 1 : 0;
    header.imageType = paletted ? kColorMapped : kTrueColor;
    // A paletted file always declares 256 entries of 24 bits, whatever the palette actually holds.
    header.colorMapLength = paletted ? 256 : 0;
    header.colorMapEntrySize = paletted ? 24 : 0;
    header.width = static_cast<std::uint16_t>(width);
    header.height = static_cast<std::uint16_t>(Height());
    header.pixelDepth = static_cast<std::uint8_t>(paletted ? 8 : (withAlpha ? 32 : 24));
    // Readers that honour the attribute-bit count would drop an alpha channel declared as 0 bits.
    header.descriptor = withAlpha ? 8 : 0;

    auto fail = [this]() {
        SetErrorText(kWriteFailed);
        return false;
    };
    try {
        if (!WriteAll(stream, &header, sizeof header)) return fail();
        if (paletted) {
            std::vector<std::uint8_t> map(256 * 3);
            // Palette entries in memory take 4 bytes; only the first 3 (blue, green, red) go to
            // the file.
            for (int i = 0; i < 256; ++i) std::memcpy(&map[static_cast<std::size_t>(i) * 3], PaletteData() + i * 4, 3);
            if (!WriteAll(stream, map.data(), map.size())) return fail();
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width) * (paletted ? 1 : (withAlpha ? 4 : 3));
        // The line buffer is needed only to interleave alpha; otherwise rows are written straight
        // from the block.
        std::vector<std::uint8_t> line(withAlpha ? rowBytes : 0);
        const int alphaMax = Attributes().alphaMax;
        // Rows are written from block row 0, the bottom row, which is Targa's default when the
        // top-down bit is clear.
        for (int y = 0; y < Height(); ++y) {
            const std::uint8_t* row = Row(y);
            if (withAlpha) {
                const std::uint8_t* alphaRow = AlphaPlane() + std::int64_t{y} * width;
                for (int x = 0; x < width; ++x) {
                    std::memcpy(&line[static_cast<std::size_t>(x) * 4], row + x * 3, 3);
                    // Scales stored alpha by alphaMax: with alphaMax 128, an alpha of 255 is
                    // written as 128, and an alpha of 100 as 50.
                    line[static_cast<std::size_t>(x) * 4 + 3] = static_cast<std::uint8_t>(alphaRow[x] * alphaMax / 255);
                }
                row = line.data();
            }
            // Writes only the pixel bytes of each row, leaving out the block's row padding.
            if (!WriteAll(stream, row, rowBytes)) return fail();
        }
    } catch (const std::bad_alloc&) {
        return fail();
    }
    return true;
}

}  // namespace kelvara
