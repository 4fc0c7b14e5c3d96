#include "engine/PictureSize.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "imaging/ImageHeader.h"
#include "imaging/ImageStream.h"
#include "utilities/RegularFile.h"

namespace kelvara {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

constexpr int kEndOfImage = 0xD9;
constexpr int kStartOfScan = 0xDA;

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

bool GifEndsBeforeImage(std::FILE* file, std::uint64_t size) {
    unsigned char descriptor[9];
    return WalkToFirstGifImage(file, size, descriptor) == GifWalk::CutShort;
}

bool BmpEndsBeforeRows(std::FILE* file, std::uint64_t size) {
    unsigned char head[18];  // file header, the info header's size
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return true;
    const std::uint64_t headers = 14 + static_cast<std::uint32_t>(LittleEndian32(head + 14));
    const std::uint64_t rows = static_cast<std::uint32_t>(LittleEndian32(head + 10));
    return size < headers || size <= rows;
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
    ImageStream stream(file);
    const std::optional<ImageHeader> header = ReadImageHeader(&stream, ImageFormat::Jpeg);
    if (!header) return std::nullopt;
    return header->size;
}

std::optional<PictureHeader> ReadPictureHeader(const std::string& path, ImageFormat format) {
    RegularFile regular(path);
    if (!regular.IsOpen()) return std::nullopt;
    const FilePointer file(regular.TakeStream());
    if (file == nullptr) return std::nullopt;
    ImageStream stream(file.get());
    const std::optional<ImageHeader> read = ReadImageHeader(&stream, format);
    if (!read) return std::nullopt;
    PictureHeader header;
    header.size = read->size;
    // A paletted PNG, GIF or TIFF is counted in full colour: what it becomes is the decode's to
    // tell.
    const bool exact = format == ImageFormat::Jpeg || format == ImageFormat::Bmp || read->bitsPerPixel == 24;
    header.bitsPerPixel = exact ? read->bitsPerPixel : 0;
    header.decoderBytes = read->decoderBytes;
    return header;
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
