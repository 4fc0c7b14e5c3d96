// Writing a file so that it is always either the old file or the whole new one.
//
// The new content goes into a temporary file of a name no other file has, made beside the
// target (so the rename stays on one file system), and is renamed over the target only when
// every byte was written and closed without error. On any failure, and whenever the writer is
// abandoned (destroyed without Commit, or told to give up after a stop), the temporary is
// removed and the target is as it was. The rename also replaces a program that is running
// (no "text file busy"): the running copy keeps the old file.
//
// A target that is a symbolic link is written through: the file it names is replaced and the
// link stays. A link is how a user keeps a file elsewhere (settings kept with other
// dotfiles, a photo folder linked into the pictures), and writing in place writes through it
// too; replacing the link by a plain file would cut that tie without a word.
//
// Every writer of the program goes through here: the image library's saves, the packages and
// archives, the settings store and the batch run's thumbnails.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvara {

// When the bytes are forced to the disk before the rename.
enum class AtomicSync {
    Never,          // a file that is cheap to make again (a thumbnail)
    WhenReplacing,  // only when a file is replaced: a crash must not cost an existing photo,
                    // while syncing every new output would slow a batch down
    Always,         // the file and, after the rename, its folder (settings, packages)
};

struct AtomicWriteOptions {
    // The permission bits of a new file before the umask: 0666, or 0777 for a program.
    mode_t newFileMode = 0666;
    // Exactly these bits, new file or replaced, whatever the umask (the settings: 0600). The
    // temporary is never more open than they are, not even for a moment.
    std::optional<mode_t> fixedMode;
    // Turns the bits (a replaced file's own, else the new-file bits less the umask) into the
    // final ones (a package adds execute permission).
    mode_t (*adjustMode)(mode_t) = nullptr;
    AtomicSync sync = AtomicSync::WhenReplacing;
};

class AtomicFile {
public:
    AtomicFile() = default;
    // Abandons what was not committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary beside the target. An existing target must be a regular file
    // (or a link to one) that may be written: replacing must not get round a file's own write
    // protection, nor replace a folder, a FIFO or a device. It keeps its permission bits and,
    // where we may give it away, its owner. False, with Error() set and nothing created, when
    // the target cannot be replaced or the temporary cannot be made.
    bool Open(const std::string& target, const AtomicWriteOptions& options = {});
    bool IsOpen() const { return !temporary_.empty(); }

    // The file a successful Commit replaces (links resolved) and the temporary's path.
    const std::string& Target() const { return target_; }
    const std::string& TemporaryPath() const { return temporary_; }

    // Write either through the descriptor (Write), through one stdio stream on it (Stream),
    // or by the temporary's path after CloseDescriptor (minizip, the resource updater).
    int Descriptor() const { return descriptor_; }
    // The stream on the temporary, made on the first call; null when it cannot be made.
    std::FILE* Stream();
    // Writes all of `bytes`; false, with Error() set, when the file took fewer.
    bool Write(std::string_view bytes);
    // Closes the descriptor (and stream) for writers that open the temporary by its path.
    void CloseDescriptor();

    // Flushes, syncs as the options say, closes and renames over the target. False, with
    // Error() set, the temporary removed and the target untouched, on any failure.
    bool Commit();
    // Removes the temporary; the target stays as it was. Nothing when nothing is open.
    void Abandon();

    // What failed, as "<path>: <reason>", and its errno (0 when no call failed).
    const std::string& Error() const { return error_; }
    int ErrorNumber() const { return errorNumber_; }

private:
    bool Fail(std::string text, int error);
    bool ApplyMode(const AtomicWriteOptions& options, bool exists, mode_t existingMode, uid_t owner, gid_t group);
    bool FlushAndSync();

    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    std::FILE* stream_ = nullptr;
    bool replacesExisting_ = false;
    AtomicSync sync_ = AtomicSync::WhenReplacing;
    std::string error_;
    int errorNumber_ = 0;
};

// A hidden name, unique with a random tag, for something made beside `name` and moved over
// it once complete: ".<name>.kelvara-<12 hex digits>", the name cut where it would not fit.
// Whatever the program leaves half made is hidden and reads as its own.
std::string TemporaryNameFor(const std::string& name);
// Whether `name` (a bare name) is one TemporaryNameFor makes, so lists of a user's files can
// leave out what the program has half made.
bool IsTemporaryName(std::string_view name);

// Writes `target` through `write`, which is handed the open file; the target is replaced
// only when `write` returns true and the commit succeeds. False otherwise, with the reason in
// `error` when given (empty when `write` itself gave up).
bool WriteFileAtomically(const std::string& target, const std::function<bool(AtomicFile&)>& write,
                         const AtomicWriteOptions& options = {}, std::string* error = nullptr);

}  // namespace kelvara
