#include "engine/PictureSize.h"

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

std::optional<SIZE> Positive(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) return std::nullopt;
    return SIZE{static_cast<int>(width), static_cast<int>(height)};
}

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

// The signature, then the IHDR chunk: length, type, width, height.
std::optional<SIZE> ReadPngSize(const unsigned char* head, std::size_t got) {
    if (got < 24 || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    return Positive(BigEndian32(head + 16), BigEndian32(head + 20));
}

std::optional<SIZE> ReadGifSize(const unsigned char* head, std::size_t got) {
    if (got < 10 || std::memcmp(head, "GIF8", 4) != 0) return std::nullopt;
    return Positive(LittleEndian16(head + 6), LittleEndian16(head + 8));
}

// The file header (14 bytes), then a core header (12 bytes, 16-bit sides) or an info header;
// a negative height is a top-down picture.
std::optional<SIZE> ReadBmpSize(const unsigned char* head, std::size_t got) {
    if (got < 26 || head[0] != 'B' || head[1] != 'M') return std::nullopt;
    if (LittleEndian32(head + 14) == 12) return Positive(LittleEndian16(head + 18), LittleEndian16(head + 20));
    if (got < 30) return std::nullopt;
    return Positive(LittleEndian32(head + 18), std::llabs(std::int64_t{LittleEndian32(head + 22)}));
}

std::optional<SIZE> ReadTiffSize(const std::string& path) {
    const TiffFile tiff = OpenTiffPath(path.c_str(), "r");
    if (!tiff) return std::nullopt;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height);
    return Positive(width, height);
}

}  // namespace

std::optional<SIZE> ReadJpegPictureSize(std::FILE* file) {
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8) return std::nullopt;
    for (;;) {
        int marker = std::fgetc(file);
        if (marker != 0xFF) return std::nullopt;
        while (marker == 0xFF) marker = std::fgetc(file);  // fill bytes
        if (marker == EOF) return std::nullopt;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // TEM, RSTn, SOI: no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;            // no frame before the scan
        const int length = ReadBigEndian16(file);
        if (length < 2) return std::nullopt;
        if (IsJpegFrameMarker(marker)) {
            if (std::fgetc(file) == EOF) return std::nullopt;  // sample precision
            const int height = ReadBigEndian16(file);
            const int width = ReadBigEndian16(file);
            return Positive(width, height);
        }
        if (std::fseek(file, length - 2, SEEK_CUR) != 0) return std::nullopt;
    }
}

std::optional<SIZE> ReadPictureSize(const std::string& path, ImageFormat format) {
    RegularFile regular(path);
    if (!regular.IsOpen()) return std::nullopt;
    if (format == ImageFormat::Tiff) return ReadTiffSize(path);
    const FilePointer file(regular.TakeStream());
    if (file == nullptr) return std::nullopt;
    if (format == ImageFormat::Jpeg) return ReadJpegPictureSize(file.get());
    unsigned char head[32] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file.get());
    switch (format) {
        case ImageFormat::Png: return ReadPngSize(head, got);
        case ImageFormat::Gif: return ReadGifSize(head, got);
        case ImageFormat::Bmp: return ReadBmpSize(head, got);
        default: return std::nullopt;
    }
}

}  // namespace kelvara
