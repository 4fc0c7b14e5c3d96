#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace kelvara {
namespace {

constexpr int kNameAttempts = 100;
// ".<name>.kelvara-<12 hex digits>": what the temporary adds to the target's name.
constexpr std::string_view kTemporaryTag = ".kelvara-";
constexpr std::size_t kSuffixDigits = 12;
constexpr std::size_t kMaxNameBytes = NAME_MAX;

std::string ErrorText(int error) { return std::strerror(error); }

std::string RandomSuffix() {
    static std::atomic<unsigned long> counter{0};
    unsigned char bytes[kSuffixDigits / 2] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): the process id and a counter still make names this
        // process has not used, and O_EXCL settles any clash.
        const unsigned long fallback = (static_cast<unsigned long>(::getpid()) << 20) ^ counter++;
        std::memcpy(bytes, &fallback, std::min(sizeof bytes, sizeof fallback));
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix;
    for (const unsigned char byte : bytes) {
        suffix += kDigits[byte >> 4];
        suffix += kDigits[byte & 15];
    }
    return suffix;
}


std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

void SyncFolder(const std::string& folder) {
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);  // best effort: the rename is already done
    ::close(descriptor);
}

}  // namespace

std::string TemporaryNameFor(const std::string& name) {
    // Cut where the name is so long that the tag would not fit in one name.
    const std::size_t room = kMaxNameBytes - 1 - kTemporaryTag.size() - kSuffixDigits;
    std::string temporary(1, '.');
    temporary.append(name, 0, room).append(kTemporaryTag).append(RandomSuffix());
    return temporary;
}

bool IsTemporaryName(std::string_view name) {
    const std::size_t tail = kTemporaryTag.size() + kSuffixDigits;
    if (name.size() < 1 + tail || name.front() != '.') return false;
    const std::string_view ending = name.substr(name.size() - tail);
    if (ending.substr(0, kTemporaryTag.size()) != kTemporaryTag) return false;
    return std::all_of(ending.begin() + static_cast<std::ptrdiff_t>(kTemporaryTag.size()), ending.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Fail(std::string text, int error) {
    error_ = std::move(text);
    errorNumber_ = error;
    return false;
}

bool AtomicFile::Open(const std::string& target, const AtomicWriteOptions& options) {
    Abandon();
    error_.clear();
    errorNumber_ = 0;
    sync_ = options.sync;

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return Fail(target + ": " + ErrorText(errno), errno);
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            const int error = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
            return Fail(target + ": not a regular file", error);
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return Fail(target + ": " + ErrorText(errno), errno);
        }
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr), &std::free);
        if (real == nullptr) return Fail(target + ": " + ErrorText(errno), errno);
        target_ = real.get();
    } else {
        target_ = target;
    }
    replacesExisting_ = exists;

    const std::string folder = FolderOf(target_);
    const std::string base = target_.substr(folder.size());
    // Created no more open than the file will be: the kernel takes the umask off, and the
    // exact bits follow before a byte is written.
    const mode_t createMode = options.fixedMode ? *options.fixedMode : exists ? existing.st_mode & 0777 : options.newFileMode;
    for (int attempt = 0; attempt < kNameAttempts && descriptor_ < 0; ++attempt) {
        std::string name = folder + TemporaryNameFor(base);
        descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        if (descriptor_ >= 0) {
            temporary_ = std::move(name);
        } else if (errno != EEXIST) {
            return Fail("cannot create a file beside " + target + ": " + ErrorText(errno), errno);
        }
    }
    if (descriptor_ < 0) return Fail("cannot create a file beside " + target, EEXIST);
    if (!ApplyMode(options, exists, existing.st_mode & 0777, existing.st_uid, existing.st_gid)) {
        const std::string error = std::exchange(error_, {});
        const int number = errorNumber_;
        Abandon();
        return Fail(error, number);
    }
    return true;
}

bool AtomicFile::ApplyMode(const AtomicWriteOptions& options, bool exists, mode_t existingMode, uid_t owner,
                           gid_t group) {
    struct stat created {};
    if (::fstat(descriptor_, &created) != 0) return Fail(temporary_ + ": " + ErrorText(errno), errno);
    mode_t mode = options.fixedMode ? *options.fixedMode : exists ? existingMode : created.st_mode & 0777;
    if (options.adjustMode != nullptr) mode = options.adjustMode(mode);
    // The replaced file's owner stays its owner where we may give the file away (as root).
    if (exists && (owner != created.st_uid || group != created.st_gid)) (void)::fchown(descriptor_, owner, group);
    if (::fchmod(descriptor_, mode) == 0) return true;
    // Bits the caller asked for must hold; a replaced photo's bits on a file system without
    // permissions (a camera card) cannot, and the photo is still written.
    if (options.fixedMode || options.adjustMode != nullptr) return Fail(temporary_ + ": " + ErrorText(errno), errno);
    return true;
}

std::FILE* AtomicFile::Stream() {
    if (stream_ == nullptr && descriptor_ >= 0) stream_ = ::fdopen(descriptor_, "wb");
    return stream_;
}

bool AtomicFile::Write(std::string_view bytes) {
    if (stream_ != nullptr) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) return true;
        return Fail("cannot write " + target_ + ": " + ErrorText(errno), errno);
    }
    while (!bytes.empty()) {
        const ssize_t written = descriptor_ < 0 ? -1 : ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written == 0 || descriptor_ < 0 ? EIO : errno;
            return Fail("cannot write " + target_ + ": " + ErrorText(error), error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void AtomicFile::CloseDescriptor() {
    if (stream_ != nullptr) {
        // A stream still holding bytes must not lose them unnoticed: Commit refuses then.
        if (std::fclose(std::exchange(stream_, nullptr)) != 0 && errorNumber_ == 0) {
            Fail("cannot write " + target_ + ": " + ErrorText(errno), errno);
        }
    } else if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    descriptor_ = -1;
}

bool AtomicFile::FlushAndSync() {
    if (errorNumber_ != 0) return false;
    if (stream_ != nullptr && std::fflush(stream_) != 0) return Fail("cannot write " + target_ + ": " + ErrorText(errno), errno);
    const bool sync = sync_ == AtomicSync::Always || (sync_ == AtomicSync::WhenReplacing && replacesExisting_);
    if (sync) {
        if (descriptor_ < 0) descriptor_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor_ < 0 || ::fsync(descriptor_) != 0) {
            return Fail("cannot write " + target_ + ": " + ErrorText(errno), errno);
        }
    }
    const int closed = stream_ != nullptr ? std::fclose(std::exchange(stream_, nullptr))
                                          : descriptor_ >= 0 ? ::close(descriptor_) : 0;
    descriptor_ = -1;
    if (closed != 0) return Fail("cannot write " + target_ + ": " + ErrorText(errno), errno);
    return true;
}

bool AtomicFile::Commit() {
    if (!IsOpen()) return Fail("nothing to write", EBADF);
    if (!FlushAndSync()) {
        Abandon();
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail("cannot replace " + target_ + ": " + ErrorText(errno), errno);
        Abandon();
        return false;
    }
    temporary_.clear();
    if (sync_ == AtomicSync::Always) SyncFolder(FolderOf(target_));
    return true;
}

void AtomicFile::Abandon() {
    if (stream_ != nullptr) std::fclose(std::exchange(stream_, nullptr));
    else if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool WriteFileAtomically(const std::string& target, const std::function<bool(AtomicFile&)>& write,
                         const AtomicWriteOptions& options, std::string* error) {
    AtomicFile file;
    const bool written = file.Open(target, options) && write(file) && file.Commit();
    if (!written && error != nullptr) *error = file.Error();
    return written;
}

}  // namespace kelvara
