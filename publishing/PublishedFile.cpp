#include "publishing/PublishedFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "imaging/FormatSignature.h"
#include "platform/Text.h"
#include "publishing/FtpClient.h"
#include "publishing/container/JpegLayout.h"
#include "publishing/container/ResourceContainer.h"
#include "utilities/RegularFile.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

// What a format's file holds before its first pixel, at the least: the signature and the
// header that gives the picture's size. JPEG is read marker by marker instead.
std::uint64_t HeaderBytes(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png: return 8 + 8 + 13 + 4;  // signature, IHDR chunk
        case ImageFormat::Gif: return 6 + 7;           // signature, logical screen descriptor
        case ImageFormat::Bmp: return 14 + 12;         // file header, the smallest info header
        case ImageFormat::Tiff: return 8;              // byte order, 42, first directory offset
        case ImageFormat::Ico: return 6 + 16;          // directory, its first entry
        case ImageFormat::Pcx: return 128;
        default: return 0;
    }
}

const char* FormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Tiff: return "TIFF";
        case ImageFormat::Ico: return "icon";
        case ImageFormat::Pcx: return "PCX";
        case ImageFormat::Tga: return "TGA";
        default: return "picture";
    }
}

// The pictures every web browser shows in an <img>, whatever the file is named.
bool BrowsersShow(ImageFormat format) {
    return format == ImageFormat::Jpeg || format == ImageFormat::Png || format == ImageFormat::Gif ||
           format == ImageFormat::Bmp;
}

PublishedFileCheck Refused(std::string reason) {
    PublishedFileCheck check;
    check.reason = std::move(reason);
    return check;
}

// The format the file's first bytes name; nothing, with the reason, when they name none.
std::optional<ImageFormat> SignatureOf(const RegularFile& file, std::string& reason) {
    std::uint8_t head[kFormatSignatureBytes] = {};
    const ssize_t got = ::pread(file.Descriptor(), head, sizeof head, 0);
    if (got < 0) {
        reason = std::string("cannot be read: ") + std::strerror(errno);
        return std::nullopt;
    }
    const std::optional<ImageFormat> format = ImageFormatFromSignature(head, static_cast<std::size_t>(got));
    if (!format) reason = "not a picture";
    return format;
}

bool HeaderIsWhole(const RegularFile& file, ImageFormat format) {
    if (format != ImageFormat::Jpeg) return file.Size() >= HeaderBytes(format);
    JpegLayout layout;
    return ReadJpegLayout(DescriptorByteSource(file.Descriptor(), file.Size()), layout);
}

}  // namespace

PublishedFileCheck CheckPublishedFile(const std::string& path, PublishedUse use) {
    if (use == PublishedUse::Website && !IsSendableFtpName(FileNameOf(path))) {
        return Refused(kUnsendableNameRefusal);
    }
    const RegularFile file(path);
    if (!file.IsOpen()) return Refused(std::string("cannot be opened: ") + std::strerror(file.Error()));
    if (file.Size() == 0) return Refused("empty file");
    std::string reason;
    const std::optional<ImageFormat> format = SignatureOf(file, reason);
    if (!format) return Refused(reason);
    if (!HeaderIsWhole(file, *format)) return Refused("cut short or damaged before its picture begins");
    if (use == PublishedUse::Website && !BrowsersShow(*format)) {
        return Refused(std::string("a ") + FormatName(*format) + " file, which web browsers do not show");
    }
    PublishedFileCheck check;
    check.taken = true;
    check.format = *format;
    return check;
}

std::string FileReasonLines(const std::vector<LeftOutPhoto>& files, std::size_t shown) {
    StringList lines;
    for (std::size_t i = 0; i < files.size() && i < shown; ++i) {
        std::string name = FileNameOf(files[i].path);
        for (char& byte : name) {
            if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
        }
        lines.push_back(name + ": " + files[i].reason);
    }
    return LinesAndMore(lines, files.size());
}

}  // namespace kelvara
