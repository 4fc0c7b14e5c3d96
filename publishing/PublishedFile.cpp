#include "publishing/PublishedFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/PictureSize.h"
#include "imaging/FormatSignature.h"
#include "platform/Text.h"
#include "publishing/FtpClient.h"
#include "utilities/RegularFile.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

// What an icon or PCX file holds before its first pixel, at the least: the header that gives
// the picture's size.
std::uint64_t HeaderBytes(ImageFormat format) { return format == ImageFormat::Ico ? 6 + 16 : 128; }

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

// Whether the file's header is one its decoder reads: the decoder's own header step for every
// format a website or the batch run makes (a text beginning "BM" is no BMP, a PNG of 0 x 0 no
// picture), the length of the header for the icons and PCX files only a package may take.
bool HeaderIsReadable(const std::string& path, const RegularFile& file, ImageFormat format) {
    if (format == ImageFormat::Ico || format == ImageFormat::Pcx) return file.Size() >= HeaderBytes(format);
    return ReadPictureHeader(path, format).has_value();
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
    if (use == PublishedUse::Website && !BrowsersShow(*format)) {
        return Refused(std::string("a ") + FormatName(*format) + " file, which web browsers do not show");
    }
    if (!HeaderIsReadable(path, file, *format)) return Refused("cut short or damaged before its picture begins");
    PublishedFileCheck check;
    check.taken = true;
    check.format = *format;
    return check;
}

std::string FileReasonLines(const std::vector<LeftOutPhoto>& files, std::size_t shown) {
    StringList lines;
    for (std::size_t i = 0; i < files.size() && i < shown; ++i) {
        lines.push_back(EscapeControlCharacters(FileNameOf(files[i].path)) + ": " + files[i].reason);
    }
    return LinesAndMore(lines, files.size());
}

}  // namespace kelvara
