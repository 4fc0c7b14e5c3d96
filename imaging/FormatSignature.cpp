/*
 * Tells an image's format from its leading bytes: fixed prefixes are tried in table order and the
 * first match wins; only when none matches is the PCX header test applied. The file variant reads
 * up to kFormatSignatureBytes from a regular file and passes whatever it got to the same matcher.
 */
#include "imaging/FormatSignature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>


namespace kelvara {
namespace {

struct Signature {
    std::string_view bytes;
    ImageFormat format;
};

using namespace std::string_view_literals;

// The sv literals keep their embedded zero bytes in their size, which a plain C string would cut
// short.
constexpr std::array kSignatures{
    Signature{"\xFF\xD8\xFF"sv, ImageFormat::Jpeg},
    Signature{"\x89PNG\r\n\x1A\n"sv, ImageFormat::Png},
    Signature{"GIF87a"sv, ImageFormat::Gif},
    Signature{"GIF89a"sv, ImageFormat::Gif},
    Signature{"BM"sv, ImageFormat::Bmp},
    Signature{"II*\0"sv, ImageFormat::Tiff},
    Signature{"MM\0*"sv, ImageFormat::Tiff},
    Signature{"\0\0\1\0"sv, ImageFormat::Ico},
};

// A PCX header: the maker byte 10, a version the format defines, run-length encoding or none,
// and a bit depth of 1, 2, 4 or 8.
bool IsPcxHeader(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || data[0] != 0x0A) return false;
    const std::uint8_t version = data[1];
    const bool knownVersion = version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
    const std::uint8_t bits = data[3];
    return knownVersion && data[2] <= 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

}  // namespace

std::optional<ImageFormat> ImageFormatFromSignature(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr) return std::nullopt;
    for (const Signature& signature : kSignatures) {
        if (size >= signature.bytes.size() && std::memcmp(data, signature.bytes.data(), signature.bytes.size()) == 0) {
            return signature.format;
        }
    }
    // PCX is tested by field values rather than a fixed prefix, so it runs last; for example,
    // bytes 0x0A, 5, 1, 8 pass.
    if (IsPcxHeader(data, size)) return ImageFormat::Pcx;
    return std::nullopt;
}

std::optional<ImageFormat> ImageFormatOfFile(const std::string& path) {
    // Without blocking: a FIFO under a photo's name must not hold the caller up.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    std::uint8_t head[kFormatSignatureBytes] = {};
    std::size_t have = 0;
    // A FIFO, directory or device reads nothing, so have stays 0 and no format is answered.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        while (have < sizeof head) {
            const ssize_t got = ::read(descriptor, head + have, sizeof head - have);
            // A zero return is end of file; a short file then matches only signatures no longer
            // than what was read.
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
    }
    ::close(descriptor);
    return ImageFormatFromSignature(head, have);
}

}  // namespace kelvara
