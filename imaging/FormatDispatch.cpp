// Loading and saving by ImageFormat. The caller always names the format; the library never
// sniffs file contents. The codec of the format does the work in an object of its own, so a
// failure leaves the calling image as it was apart from its error text.
#include "imaging/FormatDispatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Text.h"

// The codecs, one header per format.
#include "imaging/BmpCodec.h"
#include "imaging/GifCodec.h"
#include "imaging/IcoCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/PcxCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/TgaCodec.h"
#include "imaging/TiffCodec.h"

namespace kelvara {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Only regular files (and links to them) are read: opening a FIFO would block, and devices
// hold no images. The status is checked before the open and again on the open descriptor,
// in case the path changed in between.
FilePtr OpenRegularFileForReading(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return nullptr;
    // O_NONBLOCK has no effect on reads of a regular file, so it can stay set.
    std::FILE* file = nullptr;
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) file = ::fdopen(descriptor, "rb");
    if (file == nullptr) ::close(descriptor);
    return FilePtr(file);
}

bool RefuseFormat(RasterImage& image) {
    image.SetErrorText(kUnsupportedFormatText);
    return false;
}

}  // namespace

// ---- The codec of each format -------------------------------------------------------------
//
// A codec joins the dispatch with its #include above and one line in each switch it serves,
// in the order the formats are listed, for example
//     case ImageFormat::Bmp: return DecodeWith<BmpCodec>;
// A format without its line falls to the default: "Unsupported operation for this format".

// Order: Bmp, Jpeg, Ico, Gif, Png, Tiff, Tga, Pcx. Ico, Gif and Tiff use DecodeFrameWith.
DecodeFunction DecoderFor(ImageFormat format) {
    switch (format) {
        case ImageFormat::Bmp: return DecodeWith<BmpCodec>;
        case ImageFormat::Jpeg: return DecodeWith<JpegCodec>;
        case ImageFormat::Ico: return DecodeFrameWith<IcoCodec>;
        case ImageFormat::Gif: return DecodeFrameWith<GifCodec>;
        case ImageFormat::Png: return DecodeWith<PngCodec>;
        case ImageFormat::Tiff: return DecodeFrameWith<TiffCodec>;
        case ImageFormat::Tga: return DecodeWith<TgaCodec>;
        case ImageFormat::Pcx: return DecodeWith<PcxCodec>;
        default: return nullptr;
    }
}

// Order: Bmp, Ico, Tiff, Jpeg, Gif, Png, Tga. PCX is read only.
EncodeFunction EncoderFor(ImageFormat format) {
    switch (format) {
        case ImageFormat::Bmp: return EncodeWith<BmpCodec>;
        case ImageFormat::Ico: return EncodeWith<IcoCodec>;
        case ImageFormat::Tiff: return EncodeWith<TiffCodec>;
        case ImageFormat::Jpeg: return EncodeWith<JpegCodec>;
        case ImageFormat::Gif: return EncodeWith<GifCodec>;
        case ImageFormat::Png: return EncodeWith<PngCodec>;
        case ImageFormat::Tga: return EncodeWith<TgaCodec>;
        default: return nullptr;
    }
}

// Gif and Tiff, through EncodeFramesWith.
EncodeFramesFunction FramesEncoderFor(ImageFormat format) {
    switch (format) {
        case ImageFormat::Gif: return EncodeFramesWith<GifCodec>;
        case ImageFormat::Tiff: return EncodeFramesWith<TiffCodec>;
        default: return nullptr;
    }
}

// ---- Driving one codec ----------------------------------------------------------------------

bool AdoptDecoded(RasterImage& image, RasterImage& codec, bool decoded) {
    if (!decoded) {
        image.SetErrorText(codec.ErrorText());
        return false;
    }
    image.TakeOver(codec);
    return true;
}

bool ReportEncoded(RasterImage& image, const RasterImage& codec, bool encoded) {
    if (!encoded) image.SetErrorText(codec.ErrorText());
    return encoded;
}

namespace {

// Writes the replacement through `write` and renames it over the target when it succeeded.
// An existing photo reaches the disk before it is replaced; a new file is not synced, which
// would only slow every batch output down. When the file itself failed, `reason` says why.
template <typename Write>
bool ReplaceFileThrough(const char* path, std::string& reason, Write&& write) {
    if (path == nullptr) return false;
    AtomicFile replacement;
    if (!replacement.Open(path)) {
        reason = replacement.Reason();
        return false;
    }
    std::FILE* stream = replacement.Stream();
    if (stream == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    const bool written = write(stream) && replacement.Commit();
    if (!written) reason = replacement.Reason();
    return written;
}

}  // namespace

bool ReplaceFileWith(RasterImage& image, const char* path, EncodeFunction encode) {
    if (encode == nullptr) return false;
    std::string reason;
    const bool written = ReplaceFileThrough(path, reason, [&](std::FILE* file) {
        ImageStream stream(file);
        return encode(image, &stream);
    });
    // The file's own reason ("No space left on device") says more than the encoder's "error
    // writing"; an encoder that refused the picture keeps its own text.
    if (!reason.empty()) image.SetErrorText(reason.c_str());
    return written;
}

bool ReplaceFileWithBytes(const char* path, const std::uint8_t* data, std::size_t size, std::string* reason) {
    if (data == nullptr && size > 0) return false;
    std::string why;
    const bool written =
        ReplaceFileThrough(path, why, [&](std::FILE* file) { return std::fwrite(data, 1, size, file) == size; });
    if (reason != nullptr) *reason = why;
    return written;
}

std::optional<std::vector<std::uint8_t>> ReadImageFileBytes(const char* path, std::int64_t maxBytes) {
    if (path == nullptr) return std::nullopt;
    const FilePtr file = OpenRegularFileForReading(path);
    struct stat info {};
    if (file == nullptr || ::fstat(::fileno(file.get()), &info) != 0 || info.st_size > maxBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;
    // A file that grew since its size was taken is not read in part.
    if (std::fgetc(file.get()) != EOF) return std::nullopt;
    return bytes;
}

// ---- RasterImage: loading and saving by format ----------------------------------------------

bool RasterImage::DecodeStream(ImageStream* stream, ImageFormat format) {
    const DecodeFunction decode = DecoderFor(format);
    if (decode == nullptr) return RefuseFormat(*this);
    return stream != nullptr && decode(*this, stream);
}

bool RasterImage::EncodeStream(ImageStream* stream, ImageFormat format) {
    const EncodeFunction encode = EncoderFor(format);
    if (encode == nullptr) return RefuseFormat(*this);
    return stream != nullptr && encode(*this, stream);
}

bool RasterImage::EncodeFrames(ImageStream* stream, RasterImage** frames, int count, ImageFormat format) {
    const EncodeFramesFunction encode = FramesEncoderFor(format);
    if (encode == nullptr) return RefuseFormat(*this);
    if (stream == nullptr || (frames == nullptr && count > 0)) return false;
    return encode(*this, stream, frames, count);
}

bool RasterImage::CanEncode(ImageFormat format) { return EncoderFor(format) != nullptr; }

bool RasterImage::DecodeFile(std::FILE* file, ImageFormat format) {
    if (file == nullptr) return false;
    ImageStream stream(file);
    return DecodeStream(&stream, format);
}

bool RasterImage::EncodeFile(std::FILE* file, ImageFormat format) {
    if (file == nullptr) return false;
    ImageStream stream(file);
    return EncodeStream(&stream, format);
}

bool RasterImage::EncodeFramesFile(std::FILE* file, RasterImage** frames, int count, ImageFormat format) {
    if (file == nullptr) return false;
    ImageStream stream(file);
    return EncodeFrames(&stream, frames, count, format);
}

bool RasterImage::DecodeMemory(const void* data, std::int64_t size, ImageFormat format) {
    ImageStream stream(data, size);
    return DecodeStream(&stream, format);
}

bool RasterImage::LoadFile(const char* path, ImageFormat format) {
    if (path == nullptr) return false;
    const FilePtr file = OpenRegularFileForReading(path);
    return file != nullptr && DecodeFile(file.get(), format);
}

bool RasterImage::SaveFile(const char* path, ImageFormat format) {
    if (path == nullptr) return false;
    SetSavedPath(path);
    // Refused before the file is touched: a format that cannot be written never costs the
    // old file.
    const EncodeFunction encode = EncoderFor(format);
    if (encode == nullptr) return RefuseFormat(*this);
    return ReplaceFileWith(*this, path, encode);
}

bool RasterImage::LoadFileW(const wchar_t* path, ImageFormat format) {
    if (path == nullptr) return false;
    const std::optional<std::string> bytes = WideToUtf8(path);
    return bytes.has_value() && LoadFile(bytes->c_str(), format);
}

bool RasterImage::SaveFileW(const wchar_t* path, ImageFormat format) {
    if (path == nullptr) return false;
    const std::optional<std::string> bytes = WideToUtf8(path);
    return bytes.has_value() && SaveFile(bytes->c_str(), format);
}

}  // namespace kelvara
