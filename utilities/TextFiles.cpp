#include "utilities/TextFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/FileException.h"
#include "utilities/RegularFile.h"

namespace kelvara {
namespace {

// The classic text-mode translation on input: CR LF becomes LF; a lone CR stays.
std::string FromCrLf(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

// The text-mode translation on output: every LF becomes CR LF.
std::string ToCrLf(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() +
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    // Whole runs between line feeds at a time: generated pages can be megabytes long.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        bytes.append(text, start, end - start);
        if (end == text.size()) break;
        bytes += "\r\n";
        start = end + 1;
    }
    return bytes;
}

// Through the atomic writer: a page or list cut short by a full disk never replaces a whole
// one. A folder, FIFO or device is refused from its status, never opened.
bool WriteTextBytes(const std::string& path, std::string_view text) {
    return WriteFileAtomically(path, [&](AtomicFile& file) { return file.Write(ToCrLf(text)); });
}

}  // namespace

void ReadTextFile(const std::string& path, std::string& text) {
    RegularFile file(path);
    if (!file.IsOpen()) throw FileException(path, file.Error());
    std::string bytes;
    constexpr std::uint64_t kLargestReservation = 64u << 20;  // larger files grow as read
    bytes.reserve(static_cast<std::size_t>(std::min(file.Size(), kLargestReservation)));
    if (!file.ReadAll(bytes)) throw FileException(path, errno);
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    text += FromCrLf(bytes);
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    const std::string_view view(text);
    return WriteTextBytes(path, view.substr(0, view.find('\0')));
}

bool WriteTextFileCount(const std::string& path, const std::string& text, std::size_t count) {
    return WriteTextBytes(path, std::string_view(text).substr(0, count));
}

bool CanOpenFile(const std::string& path) { return RegularFile(path).IsOpen(); }

bool CreateFolder(const std::string& path) {
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace kelvara
