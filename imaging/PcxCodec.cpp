#include "imaging/PcxCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/ImageStream.h"

namespace kelvara {
namespace {

static_assert(std::endian::native == std::endian::little, "the PCX header is read as a little-endian structure");

constexpr const char* kCantRead = "Can't read PCX image";
constexpr const char* kNotPcx = "Error: Not a PCX file";
constexpr const char* kUnknownEncoding = "PCX file has unknown encoding scheme";
constexpr const char* kMoreThanFourPlanes = "Can't handle image with more than 4 planes";
constexpr const char* kBitsWithPlanes = "Can't handle bits per pixel image with planes.";
constexpr const char* kBadSize = "PCX image size out of range";
constexpr const char* kShortLines = "PCX bytes per line too small for the width";
constexpr const char* kNoMemory = "Can't allocate memory for PCX image";
constexpr const char* kCorrupted = "corrupted PCX";
constexpr const char* kRunPastEnd = "repeat count spans end of image";
constexpr const char* kBadSignature = "bad color map signature";
constexpr const char* kPackedPlanes = "Can't handle packed pixels with more than 1 plane.";
constexpr const char* kPlanesOverFour = "Can't handle more than 4 planes";
constexpr const char* kPlanesOverOneBit = "Can't handle more than 1 bit per pixel";
constexpr const char* kSaveUnsupported = "Save PCX unsupported";

constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint8_t kRunLengthEncoding = 1;
constexpr int kPaletteSignature = 12;
// The longest run a two-byte code can give.
constexpr int kLongestRun = 63;

int PcxWidth(const PcxHeader& header) { return header.xMax - header.xMin + 1; }
int PcxHeight(const PcxHeader& header) { return header.yMax - header.yMin + 1; }

// 3 planes of 8 bits are true colour; several planes of 1 bit make one 4-bit index, and so
// do 2-bit pixels, since images have no 2-bit depth.
int ImageDepth(const PcxHeader& header) {
    if (header.bitsPerPixel == 8 && header.planes == 3) return 24;
    if (header.bitsPerPixel == 2 || (header.bitsPerPixel == 1 && header.planes > 1)) return 4;
    return header.bitsPerPixel;
}

std::int64_t EncodedBytes(const PcxHeader& header) {
    return std::int64_t{header.bytesPerLine} * header.planes * PcxHeight(header);
}

const char* CheckPlanes(const PcxHeader& header) {
    const int bits = header.bitsPerPixel;
    const int planes = header.planes;
    if (bits == 1) {
        if (planes > 4) return kMoreThanFourPlanes;
        return planes == 0 ? kBitsWithPlanes : nullptr;
    }
    if (bits != 2 && bits != 4 && bits != 8) return kBitsWithPlanes;
    if (planes != 1 && planes != 3) return kBitsWithPlanes;
    // Planes of several bits each cannot be merged into one index.
    if (planes == 3 && bits != 8) return kPlanesOverOneBit;
    return nullptr;
}

// Everything that can be refused before allocating; null when the header is acceptable.
const char* ValidateHeader(const PcxHeader& header) {
    if (header.manufacturer != kManufacturer) return kNotPcx;
    if (header.encoding != kRunLengthEncoding) return kUnknownEncoding;
    if (const char* fault = CheckPlanes(header)) return fault;
    if (header.xMax < header.xMin || header.yMax < header.yMin) return kBadSize;
    const std::int64_t width = PcxWidth(header);
    const std::int64_t height = PcxHeight(header);
    if (width > kMaxImageDimension || height > kMaxImageDimension) return kBadSize;
    // Every plane line must hold the whole width, or rows would read into the next plane.
    if (header.bytesPerLine < (width * header.bitsPerPixel + 7) / 8) return kShortLines;
    const std::int64_t stride = ((ImageDepth(header) * width + 31) >> 5) << 2;
    if (stride * height > kMaxImageBytes || EncodedBytes(header) > kMaxImageBytes) return kBadSize;
    return nullptr;
}

// Whether the rest of the stream can hold the encoded pixels at all, so that a tiny damaged
// file does not get a huge buffer allocated. A stream of unknown size passes.
bool StreamCanHoldPixels(ImageStream* stream, std::int64_t total) {
    const std::int64_t size = stream->Size();
    const std::int64_t position = stream->Tell();
    if (size < 0 || position < 0) return true;
    return size - position >= (total + kLongestRun - 1) / kLongestRun * 2;
}

// A byte with both top bits set is a run: its low six bits count the copies of the next byte.
const char* DecodeRunLength(ImageStream* stream, std::uint8_t* buffer, std::int64_t total) {
    std::int64_t filled = 0;
    while (filled < total) {
        const int code = stream->GetByte();
        if (code < 0) return kCorrupted;
        if ((code & 0xC0) != 0xC0) {
            buffer[filled++] = static_cast<std::uint8_t>(code);
            continue;
        }
        const int count = code & 0x3F;
        if (count > total - filled) return kRunPastEnd;
        const int value = stream->GetByte();
        if (value < 0) return kCorrupted;
        std::memset(buffer + filled, value, static_cast<std::size_t>(count));
        filled += count;
    }
    return nullptr;
}

// The palette as red, green, blue triples: the header's 16 entries, the 256 entries after the
// pixels of an 8-bit file, or black and white for 1 bit in one plane.
const char* ReadPalette(ImageStream* stream, const PcxHeader& header, std::array<std::uint8_t, 768>& rgb) {
    std::memcpy(rgb.data(), header.palette, sizeof header.palette);
    if (header.bitsPerPixel == 8 && header.planes == 1) {
        if (stream->GetByte() != kPaletteSignature) return kBadSignature;
        if (stream->Read(rgb.data(), 1, rgb.size()) != rgb.size()) return kCorrupted;
    } else if (header.bitsPerPixel == 1 && header.planes == 1) {
        // Monochrome files are black and white whatever the header palette says.
        std::memset(rgb.data(), 0, 3);
        std::memset(rgb.data() + 3, 255, 3);
    }
    return nullptr;
}

// Packs one index per byte into a DIB row of 1, 4 or 8 bits; the row starts zeroed.
void StoreIndices(std::uint8_t* row, const std::uint8_t* line, int width, int depth) {
    switch (depth) {
        case 8: std::memcpy(row, line, static_cast<std::size_t>(width)); break;
        case 4:
            for (int x = 0; x < width; ++x) row[x >> 1] |= static_cast<std::uint8_t>((line[x] & 0x0F) << ((x & 1) ? 0 : 4));
            break;
        default:
            for (int x = 0; x < width; ++x) {
                if (line[x] & 1) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
            break;
    }
}

// Planes 0, 1, 2 hold red, green and blue.
void StoreTrueColorRow(std::uint8_t* row, const std::uint8_t* scan, int width, int bytesPerLine) {
    const std::uint8_t* red = scan;
    const std::uint8_t* green = scan + bytesPerLine;
    const std::uint8_t* blue = scan + 2 * bytesPerLine;
    for (int x = 0; x < width; ++x, row += 3) {
        row[0] = blue[x];
        row[1] = green[x];
        row[2] = red[x];
    }
}

}  // namespace

bool PcxCodec::UnpackPixels(std::uint8_t* line, const std::uint8_t* source, int bytesPerLine, int planes, int bits) {
    if (planes > 1) {
        SetErrorText(kPackedPlanes);
        return false;
    }
    if (bits == 8) {
        std::memcpy(line, source, static_cast<std::size_t>(bytesPerLine));
        return true;
    }
    if (bits != 1 && bits != 2 && bits != 4) {
        SetErrorText(kBitsWithPlanes);
        return false;
    }
    // The leftmost pixel is in the highest bits.
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    for (int i = 0; i < bytesPerLine; ++i) {
        for (int k = 0; k < perByte; ++k) *line++ = static_cast<std::uint8_t>((source[i] >> (8 - bits * (k + 1))) & mask);
    }
    return true;
}

bool PcxCodec::PlanesToPixels(std::uint8_t* line, const std::uint8_t* source, int bytesPerLine, int planes, int bits) {
    if (planes > 4) {
        SetErrorText(kPlanesOverFour);
        return false;
    }
    if (bits > 1) {
        SetErrorText(kPlanesOverOneBit);
        return false;
    }
    std::memset(line, 0, static_cast<std::size_t>(bytesPerLine) * 8);
    for (int plane = 0; plane < planes; ++plane, source += bytesPerLine) {
        for (int i = 0; i < bytesPerLine; ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                if (source[i] & (0x80 >> bit)) line[i * 8 + bit] |= static_cast<std::uint8_t>(1 << plane);
            }
        }
    }
    return true;
}

bool PcxCodec::DecodeStream(ImageStream* stream) {
    if (stream == nullptr) return false;
    auto fail = [this](const char* text) {
        SetErrorText(text);
        return false;
    };
    PcxHeader header;
    if (stream->Read(&header, sizeof header, 1) != 1) return fail(kCantRead);
    if (const char* fault = ValidateHeader(header)) return fail(fault);
    const std::int64_t total = EncodedBytes(header);
    if (!StreamCanHoldPixels(stream, total)) return fail(kCorrupted);

    const int width = PcxWidth(header);
    const int height = PcxHeight(header);
    const int bytesPerLine = header.bytesPerLine;
    const int depth = ImageDepth(header);
    try {
        std::vector<std::uint8_t> encoded(static_cast<std::size_t>(total));
        if (const char* fault = DecodeRunLength(stream, encoded.data(), total)) return fail(fault);
        std::array<std::uint8_t, 768> rgb{};
        if (const char* fault = ReadPalette(stream, header, rgb)) return fail(fault);

        if (Allocate(width, height, depth, ImageFormat::Bmp) == nullptr) return fail(kNoMemory);
        std::memset(PixelBits(), 0, Header().biSizeImage);
        SetPaletteFromTriples(rgb.data(), static_cast<int>(PaletteCount()));

        std::vector<std::uint8_t> line(static_cast<std::size_t>(width) + static_cast<std::size_t>(bytesPerLine) * 8);
        const std::int64_t scanBytes = std::int64_t{bytesPerLine} * header.planes;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* scan = encoded.data() + y * scanBytes;
            // Files store the top row first.
            std::uint8_t* row = Row(height - 1 - y);
            if (depth == 24) {
                StoreTrueColorRow(row, scan, width, bytesPerLine);
                continue;
            }
            const bool spread = header.planes == 1
                                    ? UnpackPixels(line.data(), scan, bytesPerLine, header.planes, header.bitsPerPixel)
                                    : PlanesToPixels(line.data(), scan, bytesPerLine, header.planes, header.bitsPerPixel);
            if (!spread) return false;
            StoreIndices(row, line.data(), width, BitsPerPixel());
        }
    } catch (const std::bad_alloc&) {
        return fail(kNoMemory);
    }
    return true;
}

bool PcxCodec::EncodeStream(ImageStream* stream) {
    if (stream != nullptr) SetErrorText(kSaveUnsupported);
    return false;
}

}  // namespace kelvara
