#include "utilities/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelvara {

int NotRegularFileError(const struct stat& status) {
    return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
}

RegularFile::RegularFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        error_ = errno;
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        error_ = NotRegularFileError(status);
        return;
    }
    // O_NONBLOCK in case the path was replaced by a FIFO since the status was taken.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        error_ = errno;
        return;
    }
    if (::fstat(descriptor, &status_) != 0) {
        error_ = errno;
        ::close(descriptor);
        return;
    }
    if (!S_ISREG(status_.st_mode)) {
        error_ = NotRegularFileError(status_);
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
}

RegularFile::~RegularFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool RegularFile::ReadAll(std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
        if (count == 0) return true;
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

std::FILE* RegularFile::TakeStream() {
    if (descriptor_ < 0) return nullptr;
    std::FILE* stream = ::fdopen(descriptor_, "rb");
    if (stream == nullptr) {
        error_ = errno;
        ::close(descriptor_);
    }
    descriptor_ = -1;
    return stream;
}

}  // namespace kelvara
