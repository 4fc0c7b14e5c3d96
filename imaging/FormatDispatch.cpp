// Loading and saving by ImageFormat. The caller always names the format; the library never
// sniffs file contents. The codec of the format does the work in an object of its own, so a
// failure leaves the calling image as it was apart from its error text.
#include "imaging/FormatDispatch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// The umask can only be read through umask() by changing it, which races with every other
// thread creating files; the kernel also reports it in the process status.
mode_t CurrentUmask() {
    if (FilePtr status{std::fopen("/proc/self/status", "re")}) {
        char line[256];
        while (std::fgets(line, sizeof line, status.get()) != nullptr) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                return static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8) & 0777);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The file SaveFile replaces, the folder its temporary goes into, and its permission bits.
struct SaveTarget {
    std::string path;
    std::string folder;
    mode_t mode = 0;
    bool replacesExisting = false;
};

bool ResolveSaveTarget(const char* path, SaveTarget& target) {
    struct stat info {};
    if (::stat(path, &info) != 0) {
        if (errno != ENOENT) return false;
        target.path = path;
        target.mode = 0666 & ~CurrentUmask();
    } else {
        // Writing in place would need write permission on the file itself; replacing it
        // must not get round that, nor replace a folder, FIFO or device.
        if (!S_ISREG(info.st_mode) || ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return false;
        // Through a symbolic link the file it names is rewritten, as writing in place does.
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr), &std::free);
        if (resolved == nullptr) return false;
        target.path = resolved.get();
        target.mode = info.st_mode & 0777;
        target.replacesExisting = true;
    }
    const std::string::size_type slash = target.path.rfind('/');
    target.folder = slash == std::string::npos ? std::string() : target.path.substr(0, slash + 1);
    return true;
}

// A temporary file beside the target; removed unless it has replaced the target.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile() {
        if (file_ != nullptr) std::fclose(file_);
        if (!name_.empty()) ::unlink(name_.c_str());
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool Create(const SaveTarget& target) {
        std::string pattern = target.folder + ".kelvara-save-XXXXXX";
        const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0) return false;
        name_ = pattern;
        // mkostemp makes the file private; give it the permissions the saved file should
        // have. Some file systems refuse permission changes: the file then stays private.
        (void)::fchmod(descriptor, target.mode);
        file_ = ::fdopen(descriptor, "wb");
        if (file_ == nullptr) ::close(descriptor);
        return file_ != nullptr;
    }

    std::FILE* File() const { return file_; }

    // When an existing file is replaced, its bytes reach the disk before the rename, so a
    // crash never leaves a truncated file where a good photo was. A new file has nothing to
    // lose: syncing it would only slow every batch output down.
    bool Replace(const SaveTarget& target) {
        const std::string& path = target.path;
        std::FILE* file = std::exchange(file_, nullptr);
        const bool synced =
            std::fflush(file) == 0 && (!target.replacesExisting || ::fsync(::fileno(file)) == 0);
        const bool closed = std::fclose(file) == 0;
        if (!synced || !closed || ::rename(name_.c_str(), path.c_str()) != 0) return false;
        name_.clear();
        return true;
    }

private:
    std::string name_;
    std::FILE* file_ = nullptr;
};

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
template <typename Write>
bool ReplaceFileThrough(const char* path, Write&& write) {
    SaveTarget target;
    if (path == nullptr || !ResolveSaveTarget(path, target)) return false;
    ReplacementFile replacement;
    if (!replacement.Create(target)) return false;
    return write(replacement.File()) && replacement.Replace(target);
}

}  // namespace

bool ReplaceFileWith(RasterImage& image, const char* path, EncodeFunction encode) {
    if (encode == nullptr) return false;
    return ReplaceFileThrough(path, [&](std::FILE* file) {
        ImageStream stream(file);
        return encode(image, &stream);
    });
}

bool ReplaceFileWithBytes(const char* path, const std::uint8_t* data, std::size_t size) {
    if (data == nullptr && size > 0) return false;
    return ReplaceFileThrough(path, [&](std::FILE* file) { return std::fwrite(data, 1, size, file) == size; });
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
