#include "publishing/ReplacementFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelvara {
namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// The file a path names, through symbolic links; the path itself when it does not exist.
bool ResolveTarget(const std::string& path, std::string& resolved, struct stat& status, bool& exists,
                   std::string& error) {
    exists = ::stat(path.c_str(), &status) == 0;
    if (!exists) {
        if (errno != ENOENT) {
            error = path + ": " + ErrorText(errno);
            return false;
        }
        resolved = path;
        return true;
    }
    // Replacing must not get round a file's own write protection, nor replace a folder or a
    // device.
    if (!S_ISREG(status.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        error = path + ": " + ErrorText(errno);
        return false;
    }
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (real == nullptr) {
        error = path + ": " + ErrorText(errno);
        return false;
    }
    resolved = real.get();
    return true;
}

std::string RandomSuffix() {
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto fallback = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(std::rand());
        std::memcpy(bytes, &fallback, std::min(sizeof bytes, sizeof fallback));
    }
    std::string suffix;
    for (unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        suffix += hex;
    }
    return suffix;
}

}  // namespace

mode_t WithExecuteBits(mode_t mode) { return mode | ((mode & 0444) >> 2); }

ReplacementFile::~ReplacementFile() {
    CloseDescriptor();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::Create(const std::string& target, mode_t newFileMode, std::string& error,
                             mode_t (*adjustMode)(mode_t)) {
    struct stat status {};
    bool exists = false;
    if (!ResolveTarget(target, target_, status, exists, error)) return false;
    const std::string::size_type slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = target_.substr(slash == std::string::npos ? 0 : slash + 1);
    // Created with the new-file mode, so the kernel applies the umask.
    for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
        std::string name = folder + "." + base + ".kelvara-" + RandomSuffix();
        descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, newFileMode);
        if (descriptor_ >= 0) {
            temporary_ = std::move(name);
        } else if (errno != EEXIST) {
            error = "cannot create a file beside " + target + ": " + ErrorText(errno);
            return false;
        }
    }
    if (descriptor_ < 0) {
        error = "cannot create a file beside " + target;
        return false;
    }
    struct stat created {};
    if (::fstat(descriptor_, &created) != 0) {
        error = temporary_ + ": " + ErrorText(errno);
        return false;
    }
    mode_t mode = (exists ? status.st_mode : created.st_mode) & 0777;
    if (adjustMode != nullptr) mode = adjustMode(mode);
    // The replaced file's owner stays its owner where we may give the file away (as root).
    if (exists && (status.st_uid != created.st_uid || status.st_gid != created.st_gid)) {
        (void)::fchown(descriptor_, status.st_uid, status.st_gid);
    }
    if (::fchmod(descriptor_, mode) != 0) {
        error = temporary_ + ": " + ErrorText(errno);
        return false;
    }
    return true;
}

bool ReplacementFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void ReplacementFile::CloseDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

bool ReplacementFile::Replace(std::string& error) {
    // The bytes reach the disk before the rename, so a crash never leaves a truncated file
    // where a good one was.
    if (descriptor_ < 0) descriptor_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool synced = descriptor_ >= 0 && ::fsync(descriptor_) == 0;
    const int syncError = errno;
    const bool closed = descriptor_ >= 0 && ::close(descriptor_) == 0;
    descriptor_ = -1;
    if (!synced || !closed) {
        error = "cannot write " + target_ + ": " + ErrorText(synced ? errno : syncError);
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = "cannot replace " + target_ + ": " + ErrorText(errno);
        return false;
    }
    temporary_.clear();
    return true;
}

}  // namespace kelvara
