#include "engine/PictureSize.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imaging/JpegCodec.h"
#include "imaging/TiffCodecStream.h"
#include "utilities/RegularFile.h"

namespace kelvara {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

constexpr int kEndOfImage = 0xD9;
constexpr int kStartOfScan = 0xDA;

std::optional<SIZE> Positive(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) return std::nullopt;
    return SIZE{static_cast<int>(width), static_cast<int>(height)};
}

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

int ReadBigEndian16(std::FILE* file) {
    const int high = std::fgetc(file);
    const int low = std::fgetc(file);
    if (high == EOF || low == EOF) return -1;
    return (high << 8) | low;
}

std::uint32_t BigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

std::int32_t LittleEndian32(const unsigned char* bytes) {
    return static_cast<std::int32_t>(bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
                                     (std::uint32_t{bytes[3]} << 24));
}

int LittleEndian16(const unsigned char* bytes) { return bytes[0] | (bytes[1] << 8); }

// Whether the next `count` bytes from where the file stands are all in the file.
bool Holds(std::FILE* file, std::uint64_t size, std::int64_t count) {
    const long position = std::ftell(file);
    return position >= 0 && count >= 0 && static_cast<std::uint64_t>(position) + static_cast<std::uint64_t>(count) <= size;
}

// ---- JPEG ----------------------------------------------------------------------------------

struct JpegSegment {
    int marker = 0;
    int length = 0;  // of the segment, its two length bytes included; 0 for the end of image
};

// The next marker segment from where the file stands, its length read (markers without a
// length are passed over); nothing when the bytes there are no marker or the file ends.
std::optional<JpegSegment> NextJpegSegment(std::FILE* file) {
    for (;;) {
        int marker = std::fgetc(file);
        if (marker != 0xFF) return std::nullopt;
        while (marker == 0xFF) marker = std::fgetc(file);  // fill bytes
        if (marker == EOF) return std::nullopt;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // TEM, RSTn, SOI: no length
        if (marker == kEndOfImage) return JpegSegment{marker, 0};
        const int length = ReadBigEndian16(file);
        if (length < 2) return std::nullopt;
        return JpegSegment{marker, length};
    }
}

bool StartsJpeg(std::FILE* file) { return std::fgetc(file) == 0xFF && std::fgetc(file) == 0xD8; }

bool IsProgressiveFrame(int marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

// libjpeg keeps every coefficient of a picture in several scans: 64 of two bytes per block,
// each component's blocks padded to whole units of its sampling factors.
std::int64_t CoefficientBytes(std::FILE* file, const SIZE& size, int components) {
    int horizontal[256] = {};
    int vertical[256] = {};
    int widest = 1;
    int tallest = 1;
    for (int i = 0; i < components; ++i) {
        unsigned char component[3];  // id, sampling factors, table
        if (std::fread(component, 1, sizeof component, file) != sizeof component) return 0;
        horizontal[i] = std::clamp(component[1] >> 4, 1, 4);
        vertical[i] = std::clamp(component[1] & 0x0F, 1, 4);
        widest = std::max(widest, horizontal[i]);
        tallest = std::max(tallest, vertical[i]);
    }
    std::int64_t blocks = 0;
    for (int i = 0; i < components; ++i) {
        const std::int64_t across = CeilDiv(CeilDiv(std::int64_t{size.cx} * horizontal[i], widest), 8);
        const std::int64_t down = CeilDiv(CeilDiv(std::int64_t{size.cy} * vertical[i], tallest), 8);
        blocks += CeilDiv(across, horizontal[i]) * horizontal[i] * CeilDiv(down, vertical[i]) * vertical[i];
    }
    return blocks * 64 * 2;
}

// The frame header, from just after its length.
std::optional<PictureHeader> ReadJpegFrame(std::FILE* file, int marker) {
    unsigned char frame[6];  // precision, height, width, component count
    if (std::fread(frame, 1, sizeof frame, file) != sizeof frame) return std::nullopt;
    const std::optional<SIZE> size = Positive((frame[3] << 8) | frame[4], (frame[1] << 8) | frame[2]);
    if (!size) return std::nullopt;
    const int components = frame[5];
    PictureHeader header;
    header.size = *size;
    header.bitsPerPixel = components == 1 ? 8 : 24;
    if (IsProgressiveFrame(marker)) header.decoderBytes = CoefficientBytes(file, *size, components);
    return header;
}

std::optional<PictureHeader> ReadJpegHeader(std::FILE* file) {
    if (!StartsJpeg(file)) return std::nullopt;
    for (;;) {
        const std::optional<JpegSegment> segment = NextJpegSegment(file);
        // No frame before the first scan or the end.
        if (!segment || segment->marker == kEndOfImage || segment->marker == kStartOfScan) return std::nullopt;
        if (IsJpegFrameMarker(segment->marker)) return ReadJpegFrame(file, segment->marker);
        if (std::fseek(file, segment->length - 2, SEEK_CUR) != 0) return std::nullopt;
    }
}

bool JpegEndsBeforeScan(std::FILE* file, std::uint64_t size) {
    if (!StartsJpeg(file)) return std::feof(file) != 0;
    for (;;) {
        const std::optional<JpegSegment> segment = NextJpegSegment(file);
        if (!segment) return std::feof(file) != 0;
        if (segment->marker == kEndOfImage) return false;  // whole, but without a picture
        if (!Holds(file, size, segment->length - 2)) return true;
        if (segment->marker == kStartOfScan) return false;
        if (std::fseek(file, segment->length - 2, SEEK_CUR) != 0) return false;
    }
}

// ---- PNG -----------------------------------------------------------------------------------

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kPngTrueColour = 2;
constexpr int kPngTrueColourAlpha = 6;

// The signature, then the IHDR chunk: length, type, width, height, bit depth, colour type,
// compression, filter, interlace.
std::optional<PictureHeader> ReadPngHeader(const unsigned char* head, std::size_t got) {
    if (got < 29 || std::memcmp(head, kPngSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    const std::optional<SIZE> size = Positive(BigEndian32(head + 16), BigEndian32(head + 20));
    if (!size) return std::nullopt;
    const int bitDepth = head[24];
    const int colourType = head[25];
    PictureHeader header;
    header.size = *size;
    if (colourType == kPngTrueColour || colourType == kPngTrueColourAlpha) header.bitsPerPixel = 24;
    // An interlaced file is read whole before its rows can be placed: at most four samples
    // of two bytes per pixel.
    if (head[28] != 0) header.decoderBytes = std::int64_t{size->cx} * size->cy * 4 * (bitDepth > 8 ? 2 : 1);
    return header;
}

bool PngEndsBeforeImageData(std::FILE* file, std::uint64_t size) {
    unsigned char signature[8];
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature) return true;
    if (std::memcmp(signature, kPngSignature, sizeof signature) != 0) return false;
    for (;;) {
        unsigned char chunk[8];  // length, type
        if (std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk) return true;
        const std::int64_t length = BigEndian32(chunk);
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) return !Holds(file, size, 1);
        if (!Holds(file, size, length + 4)) return true;  // the data and its CRC
        if (std::fseek(file, static_cast<long>(length + 4), SEEK_CUR) != 0) return false;
    }
}

// ---- GIF, BMP, TIFF ------------------------------------------------------------------------

// Passes over a colour table when the flags announce one; false when the file ends first.
bool SkipColourTable(std::FILE* file, std::uint64_t size, int flags) {
    if ((flags & 0x80) == 0) return true;
    const std::int64_t bytes = 3 * (std::int64_t{2} << (flags & 0x07));
    return Holds(file, size, bytes) && std::fseek(file, static_cast<long>(bytes), SEEK_CUR) == 0;
}

enum class GifWalk { Image, CutShort, Broken };

// Walks a GIF from its start to its first image descriptor, read into `descriptor` (position,
// size, flags), the file left at the image's data.
GifWalk WalkToFirstGifImage(std::FILE* file, std::uint64_t size, unsigned char (&descriptor)[9]) {
    unsigned char screen[13];  // signature, logical screen descriptor
    if (std::fread(screen, 1, sizeof screen, file) != sizeof screen) return GifWalk::CutShort;
    if (std::memcmp(screen, "GIF8", 4) != 0) return GifWalk::Broken;
    if (!SkipColourTable(file, size, screen[10])) return GifWalk::CutShort;
    for (;;) {
        const int block = std::fgetc(file);
        if (block == EOF) return GifWalk::CutShort;
        if (block == 0x2C) {
            if (std::fread(descriptor, 1, sizeof descriptor, file) != sizeof descriptor) return GifWalk::CutShort;
            // Then a local colour table, the code size and the first data block's length.
            if (!SkipColourTable(file, size, descriptor[8]) || !Holds(file, size, 2)) return GifWalk::CutShort;
            return GifWalk::Image;
        }
        if (block != 0x21) return GifWalk::Broken;  // the trailer, or no GIF
        if (std::fgetc(file) == EOF) return GifWalk::CutShort;  // the extension's label
        for (int length = std::fgetc(file); length != 0; length = std::fgetc(file)) {
            if (length == EOF || !Holds(file, size, length)) return GifWalk::CutShort;
            if (std::fseek(file, length, SEEK_CUR) != 0) return GifWalk::Broken;
        }
    }
}

// The decoder makes the picture of the first image's size, which the logical screen need not
// hold; the screen's size stands for a file that ends before its first image.
std::optional<PictureHeader> ReadGifHeader(std::FILE* file, std::uint64_t size) {
    unsigned char screen[10];
    if (std::fread(screen, 1, sizeof screen, file) != sizeof screen || std::memcmp(screen, "GIF8", 4) != 0) {
        return std::nullopt;
    }
    std::optional<SIZE> picture = Positive(LittleEndian16(screen + 6), LittleEndian16(screen + 8));
    unsigned char descriptor[9];
    if (std::fseek(file, 0, SEEK_SET) == 0 && WalkToFirstGifImage(file, size, descriptor) == GifWalk::Image) {
        picture = Positive(LittleEndian16(descriptor + 4), LittleEndian16(descriptor + 6));
    }
    if (!picture) return std::nullopt;
    return PictureHeader{*picture, 0, 0};
}

bool GifEndsBeforeImage(std::FILE* file, std::uint64_t size) {
    unsigned char descriptor[9];
    return WalkToFirstGifImage(file, size, descriptor) == GifWalk::CutShort;
}

int BmpDecodedDepth(int storedBits) {
    if (storedBits == 1 || storedBits == 4 || storedBits == 8) return storedBits;
    if (storedBits == 16 || storedBits == 24 || storedBits == 32) return 24;
    return 0;
}

// The file header (14 bytes), then a core header (12 bytes, 16-bit sides) or an info header;
// a negative height is a top-down picture.
std::optional<PictureHeader> ReadBmpHeader(const unsigned char* head, std::size_t got) {
    if (got < 26 || head[0] != 'B' || head[1] != 'M') return std::nullopt;
    std::optional<SIZE> size;
    int storedBits = 0;
    if (LittleEndian32(head + 14) == 12) {
        size = Positive(LittleEndian16(head + 18), LittleEndian16(head + 20));
        storedBits = LittleEndian16(head + 24);
    } else if (got >= 30) {
        size = Positive(LittleEndian32(head + 18), std::llabs(std::int64_t{LittleEndian32(head + 22)}));
        storedBits = LittleEndian16(head + 28);
    }
    if (!size) return std::nullopt;
    return PictureHeader{*size, BmpDecodedDepth(storedBits), 0};
}

bool BmpEndsBeforeRows(std::FILE* file, std::uint64_t size) {
    unsigned char head[18];  // file header, the info header's size
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return true;
    const std::uint64_t headers = 14 + static_cast<std::uint32_t>(LittleEndian32(head + 14));
    const std::uint64_t rows = static_cast<std::uint32_t>(LittleEndian32(head + 10));
    return size < headers || size <= rows;
}

std::optional<PictureHeader> ReadTiffHeader(const std::string& path) {
    const TiffFile tiff = OpenTiffPath(path.c_str(), "r");
    if (!tiff) return std::nullopt;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.Get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::optional<SIZE> size = Positive(width, height);
    if (!size) return std::nullopt;
    PictureHeader header;
    header.size = *size;
    if (samples >= 3) header.bitsPerPixel = 24;
    // A strip or tile as stored, and a picture's worth of colour values: the reader of
    // pictures it cannot copy row by row, or the turn an orientation asks for.
    const std::int64_t piece = static_cast<std::int64_t>(TIFFIsTiled(tiff.Get()) != 0 ? TIFFTileSize64(tiff.Get())
                                                                                       : TIFFStripSize64(tiff.Get()));
    header.decoderBytes = std::min(piece, kMaxImageBytes) + std::int64_t{size->cx} * size->cy * 4;
    return header;
}

// The byte order, 42, the first directory's place; then its entry count and 12 bytes per entry.
bool TiffEndsInFirstDirectory(std::FILE* file, std::uint64_t size) {
    unsigned char head[8];
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return true;
    const bool big = head[0] == 'M';
    const std::uint64_t directory = big ? BigEndian32(head + 4) : static_cast<std::uint32_t>(LittleEndian32(head + 4));
    if (size < directory + 2) return true;
    if (std::fseek(file, static_cast<long>(directory), SEEK_SET) != 0) return false;
    unsigned char count[2];
    if (std::fread(count, 1, sizeof count, file) != sizeof count) return true;
    const int entries = big ? (count[0] << 8) | count[1] : LittleEndian16(count);
    return size < directory + 2 + 12 * static_cast<std::uint64_t>(entries);
}

}  // namespace

std::optional<SIZE> ReadJpegPictureSize(std::FILE* file) {
    const std::optional<PictureHeader> header = ReadJpegHeader(file);
    if (!header) return std::nullopt;
    return header->size;
}

std::optional<PictureHeader> ReadPictureHeader(const std::string& path, ImageFormat format) {
    RegularFile regular(path);
    if (!regular.IsOpen()) return std::nullopt;
    if (format == ImageFormat::Tiff) return ReadTiffHeader(path);
    const std::uint64_t size = regular.Size();
    const FilePointer file(regular.TakeStream());
    if (file == nullptr) return std::nullopt;
    if (format == ImageFormat::Jpeg) return ReadJpegHeader(file.get());
    if (format == ImageFormat::Gif) return ReadGifHeader(file.get(), size);
    unsigned char head[32] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file.get());
    switch (format) {
        case ImageFormat::Png: return ReadPngHeader(head, got);
        case ImageFormat::Bmp: return ReadBmpHeader(head, got);
        default: return std::nullopt;
    }
}

std::optional<SIZE> ReadPictureSize(const std::string& path, ImageFormat format) {
    const std::optional<PictureHeader> header = ReadPictureHeader(path, format);
    if (!header) return std::nullopt;
    return header->size;
}

bool EndsBeforePictureData(const std::string& path, ImageFormat format) {
    RegularFile regular(path);
    const std::uint64_t size = regular.Size();
    const FilePointer file(regular.TakeStream());
    if (file == nullptr) return false;
    switch (format) {
        case ImageFormat::Jpeg: return JpegEndsBeforeScan(file.get(), size);
        case ImageFormat::Png: return PngEndsBeforeImageData(file.get(), size);
        case ImageFormat::Gif: return GifEndsBeforeImage(file.get(), size);
        case ImageFormat::Bmp: return BmpEndsBeforeRows(file.get(), size);
        case ImageFormat::Tiff: return TiffEndsInFirstDirectory(file.get(), size);
        default: return false;
    }
}

}  // namespace kelvara
