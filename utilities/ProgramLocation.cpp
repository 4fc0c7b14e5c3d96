#include "utilities/ProgramLocation.h"

#include <unistd.h>

#include <vector>

#include "platform/Path.h"

namespace kelvara {

std::string GetModulePath(bool withFileName) {
    // readlink does not say whether it cut the path short, so grow the buffer until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return "";
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            if (!withFileName) path.erase(path.rfind(kPathSeparator) + 1);
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetAppPath(bool withFileName) { return GetModulePath(withFileName); }

}  // namespace kelvara
