/*
 * Implements the writer that puts new content in a temporary file and then renames it over the
 * target. Open checks the target, resolves links with realpath, creates an exclusively named
 * temporary beside the resolved file, and sets its final bits and owner. Content reaches the
 * descriptor either through Write or through a stdio stream whose own callbacks write the
 * descriptor and record the first failure. Commit flushes, syncs as the options ask, closes and
 * renames. Any failure, and destruction without Commit, goes through Abandon, which closes and
 * unlinks the temporary. Open clears the error fields error_, reason_ and errorNumber_, and the
 * Fail helpers set them.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace kelvara {
namespace {

// Each collision with an existing name (EEXIST) takes another attempt; after 100 collisions Open
// gives up with EEXIST.
constexpr int kNameAttempts = 100;

std::string ErrorText(int error) { return std::strerror(error); }

// Keeps the trailing slash so that folder + name joins directly: "/p/x.jpg" gives "/p/", and a
// bare "x.jpg" gives "" (the current folder).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

// Syncs the folder itself so that the renamed entry reaches the disk. An empty folder means ".",
// and every failure is ignored.
void SyncFolder(const std::string& folder) {
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);  // best effort: the rename is already done
    ::close(descriptor);
}

}  // namespace

AtomicFile::~AtomicFile() { Abandon(); }

// Always returns false, so callers can write `return Fail(...)`. An empty `what` leaves error_ as
// the bare reason.
bool AtomicFile::Fail(const std::string& what, std::string reason, int error) {
    error_ = what.empty() ? reason : what + ": " + reason;
    reason_ = std::move(reason);
    errorNumber_ = error;
    return false;
}

bool AtomicFile::FailWithErrno(const std::string& what) {
    // errno is copied before strerror and the string building run, since either may change it.
    const int error = errno;
    return Fail(what, ErrorText(error), error);
}

bool AtomicFile::FailWrite(int error) {
    // A nonzero errorNumber_ means an earlier failure was already recorded; that first cause is
    // kept.
    if (errorNumber_ == 0) Fail("cannot write " + target_, ErrorText(error), error);
    return false;
}

// Loops until every byte is written, retrying EINTR. A write of zero bytes is treated as EIO, so
// the loop cannot spin forever.
ssize_t AtomicFile::StreamWrite(void* cookie, const char* bytes, std::size_t size) {
    auto& file = *static_cast<AtomicFile*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(file.descriptor_, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written == 0 ? EIO : errno;
            file.FailWrite(error);
            // errno is set again because FailWrite's string work may have changed it, and stdio
            // reads it after the short count.
            errno = error;
            // Fewer bytes than asked: the stream marks itself failed.
            return static_cast<ssize_t>(done);
        }
        done += static_cast<std::size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

int AtomicFile::StreamSeek(void* cookie, off64_t* offset, int whence) {
    // Per the fopencookie contract, the new position is passed back through *offset and 0 means
    // success.
    const off64_t position = ::lseek64(static_cast<AtomicFile*>(cookie)->descriptor_, *offset, whence);
    if (position < 0) return -1;
    *offset = position;
    return 0;
}

int AtomicFile::StreamClose(void* cookie) {
    auto& file = *static_cast<AtomicFile*>(cookie);
    // The descriptor is marked -1 so that a later CloseDescriptor or Abandon does not close it a
    // second time.
    const int closed = ::close(file.descriptor_);
    file.descriptor_ = -1;
    return closed;
}

bool AtomicFile::Open(const std::string& target, const AtomicWriteOptions& options) {
    // A temporary left from an earlier Open on this object is removed first, and the error state
    // starts empty.
    Abandon();
    error_.clear();
    reason_.clear();
    errorNumber_ = 0;
    sync_ = options.sync;

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // Only "does not exist" means a new file; any other stat failure, such as EACCES on a folder
    // of the path, fails Open.
    if (!exists && errno != ENOENT) return FailWithErrno(target);
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            const int error = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
            return Fail(target, "not a regular file", error);
        }
        // AT_EACCESS checks with the effective ids, the ones the later rename and writes run
        // under.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return FailWithErrno(target);
        // Resolving the links makes the rename replace the file a link names instead of the link,
        // and places the temporary in that file's folder.
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr), &std::free);
        if (real == nullptr) return FailWithErrno(target);
        target_ = real.get();
    } else {
        target_ = target;
    }
    replacesExisting_ = exists;

    // For "/p/x.jpg" this gives folder "/p/" and base "x.jpg", from which the temporary's name is
    // made.
    const std::string folder = FolderOf(target_);
    const std::string base = target_.substr(folder.size());
    if (options.removeAbandonedTemporaries) RemoveAbandonedTemporariesBeforeWriting(folder);
    // Created no more open than the file will be: the kernel takes the umask off, and the
    // exact bits follow before a byte is written.
    const mode_t createMode = options.fixedMode ? *options.fixedMode : exists ? existing.st_mode & 0777 : options.newFileMode;
    for (int attempt = 0; attempt < kNameAttempts && descriptor_ < 0; ++attempt) {
        std::string name = folder + TemporaryNameFor(base);
        // O_EXCL makes the file new, never one that already exists. O_NOFOLLOW refuses a link
        // placed at that name.
        descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        if (descriptor_ >= 0) {
            temporary_ = std::move(name);
        } else if (errno != EEXIST) {
            return FailWithErrno("cannot create a file beside " + target);
        }
    }
    if (descriptor_ < 0) return Fail("cannot create a file beside " + target, ErrorText(EEXIST), EEXIST);
    // The created temporary is removed when its bits cannot be set, so a failed Open leaves
    // nothing behind.
    if (!ApplyMode(options, exists, existing.st_mode & 0777, existing.st_uid, existing.st_gid)) {
        Abandon();
        return false;
    }
    return true;
}

// The final bits are fixedMode if given, else the replaced file's own bits, else the created bits,
// that is newFileMode less the umask. For example, 0666 with umask 022 gives 0644, which
// adjustMode may then change. Changing the owner is attempted only when it differs, and its
// failure is ignored.
bool AtomicFile::ApplyMode(const AtomicWriteOptions& options, bool exists, mode_t existingMode, uid_t owner,
                           gid_t group) {
    struct stat created {};
    if (::fstat(descriptor_, &created) != 0) return FailWithErrno(temporary_);
    mode_t mode = options.fixedMode ? *options.fixedMode : exists ? existingMode : created.st_mode & 0777;
    if (options.adjustMode != nullptr) mode = options.adjustMode(mode);
    // The replaced file's owner stays its owner where we may give the file away (as root).
    if (exists && (owner != created.st_uid || group != created.st_gid)) (void)::fchown(descriptor_, owner, group);
    if (::fchmod(descriptor_, mode) == 0) return true;
    // Bits the caller asked for must hold; a replaced photo's bits on a file system without
    // permissions (a camera card) cannot, and the photo is still written.
    if (options.fixedMode || options.adjustMode != nullptr) return FailWithErrno(temporary_);
    return true;
}

// The stream is created once and owns the descriptor from then on: fclose reaches StreamClose. It
// has no read callback.
std::FILE* AtomicFile::Stream() {
    if (stream_ == nullptr && descriptor_ >= 0) {
        // Written through our own functions, so the reason of a write that fails is kept
        // here and not lost in whatever the encoder makes of a short count.
        stream_ = ::fopencookie(this, "wb", cookie_io_functions_t{nullptr, StreamWrite, StreamSeek, StreamClose});
    }
    return stream_;
}

bool AtomicFile::Write(std::string_view bytes) {
    // Once a stream exists, bytes go through it so they stay in order after whatever it still
    // buffers.
    if (stream_ != nullptr) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) return true;
        return FailWrite(errno != 0 ? errno : EIO);
    }
    while (!bytes.empty()) {
        const ssize_t written = descriptor_ < 0 ? -1 : ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A closed descriptor is reported as EIO, just like a write that took zero bytes.
        if (written <= 0) return FailWrite(written == 0 || descriptor_ < 0 ? EIO : errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void AtomicFile::CloseDescriptor() {
    if (stream_ != nullptr) {
        // A stream still holding bytes must not lose them unnoticed: Commit refuses then.
        if (std::fclose(std::exchange(stream_, nullptr)) != 0) FailWrite(errno);
    } else if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    descriptor_ = -1;
}

// A recorded failure stops this early without closing anything. Commit then abandons the file.
bool AtomicFile::FlushAndSync() {
    if (errorNumber_ != 0) return false;
    if (stream_ != nullptr && std::fflush(stream_) != 0) return FailWrite(errno);
    // Syncing runs for Always, and for WhenReplacing only when Open found an existing target.
    const bool sync = sync_ == AtomicSync::Always || (sync_ == AtomicSync::WhenReplacing && replacesExisting_);
    if (sync) {
        // After CloseDescriptor the temporary is reopened read-only just to fsync it.
        if (descriptor_ < 0) descriptor_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor_ < 0 || ::fsync(descriptor_) != 0) return FailWrite(errno);
    }
    // fclose flushes and then closes through StreamClose; otherwise the bare descriptor, if any,
    // is closed.
    const int closed = stream_ != nullptr ? std::fclose(std::exchange(stream_, nullptr))
                                          : descriptor_ >= 0 ? ::close(descriptor_) : 0;
    descriptor_ = -1;
    if (closed != 0) return FailWrite(errno);
    return true;
}

bool AtomicFile::Commit() {
    // IsOpen depends on temporary_ alone, so a writer that already committed or abandoned refuses
    // here.
    if (!IsOpen()) return Fail("", "nothing to write", EBADF);
    if (!FlushAndSync()) {
        Abandon();
        return false;
    }
    // Both paths are on one file system, so the rename replaces the target in one step: readers
    // see the old file or the new one.
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        FailWithErrno("cannot replace " + target_);
        Abandon();
        return false;
    }
    // Cleared so that the destructor's Abandon does not unlink that name again.
    temporary_.clear();
    if (sync_ == AtomicSync::Always) SyncFolder(FolderOf(target_));
    return true;
}

void AtomicFile::Abandon() {
    // fclose closes the descriptor through StreamClose; only a bare descriptor is closed directly.
    if (stream_ != nullptr) std::fclose(std::exchange(stream_, nullptr));
    else if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool WriteFileAtomically(const std::string& target, const std::function<bool(AtomicFile&)>& write,
                         const AtomicWriteOptions& options, std::string* error) {
    AtomicFile file;
    // Short-circuit order: no write without an open file and no commit after `write` returns
    // false. The destructor then abandons the temporary.
    const bool written = file.Open(target, options) && write(file) && file.Commit();
    if (!written && error != nullptr) *error = file.Error();
    return written;
}

}  // namespace kelvara
