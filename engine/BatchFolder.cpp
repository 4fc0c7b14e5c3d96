#include "engine/BatchFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kelvara {
namespace {

// Failures that say the file system itself will take nothing more: full, read-only, or gone
// (a drive pulled out, a network mount that dropped).
constexpr int kFileSystemErrors[] = {ENOSPC, EDQUOT, EROFS, EIO, ENODEV, ENXIO, ESTALE, ENOTCONN, EHOSTDOWN};

std::string SystemWords(int number) {
    char buffer[256] = {};
    // The GNU form: returns the text, which may not be in the buffer.
    return ::strerror_r(number, buffer, sizeof buffer);
}

// The folder's state: why it cannot take a new file, or nothing when it can.
std::optional<std::string> FolderState(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return SystemWords(errno);
    if (!S_ISDIR(info.st_mode)) return SystemWords(ENOTDIR);
    // Root passes the permission bits, but not a read-only file system (EROFS).
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return SystemWords(errno);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FolderTrouble(const std::string& folder, const std::string& reason) {
    for (const int number : kFileSystemErrors) {
        if (!reason.empty() && reason == SystemWords(number)) return reason;
    }
    return FolderState(folder);
}

BatchFolder::BatchFolder(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    if (::mkdir(path_.c_str(), 0777) != 0 && errno != EEXIST) {
        Refuse(0, SystemWords(errno));
        return;
    }
    if (const std::optional<std::string> trouble = FolderState(path_)) Refuse(0, *trouble);
}

bool BatchFolder::Takes(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return !refusedFrom_ || index < *refusedFrom_;
}

bool BatchFolder::Refuses(std::size_t index, const std::string& reason) {
    const std::optional<std::string> trouble = FolderTrouble(path_, reason);
    if (trouble) Refuse(index, *trouble);
    return trouble.has_value();
}

void BatchFolder::Refuse(std::size_t index, const std::string& reason) {
    const std::lock_guard lock(mutex_);
    // Files in flight on other threads may be refused out of list order: the earliest one's
    // reason is the folder's, as a run on one thread would have met it.
    if (refusedFrom_ && *refusedFrom_ <= index) return;
    refusedFrom_ = index;
    reason_ = reason;
}

std::string BatchFolder::Reason() const {
    const std::lock_guard lock(mutex_);
    return reason_;
}

}  // namespace kelvara
