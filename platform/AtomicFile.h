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
// A run killed while it writes cannot remove its temporary: the temporary's name says which
// process made it, and the next writer into that folder removes the temporaries of runs that
// are gone (platform/TemporaryNames.h).
//
// Every writer of the program that writes over a file goes through here: the image library's
// saves and its TIFF page writers, the packages and archives, the settings store, the batch run's thumbnails, the
// generated pages and other text files, the captured window areas and the link files. Two
// write new files without it: the website generator fills a staged folder that moves into
// place whole (publishing/StagedFolder.h), and the FTP download creates its file exclusively,
// never over another.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TemporaryNames.h"

namespace kelvara {

// When the bytes are forced to the disk before the rename.
enum class AtomicSync {
    Never,          // a file that is cheap to make again (a thumbnail), or written on the
                    // window's thread, which never waits on the disk (the settings)
    WhenReplacing,  // only when a file is replaced: a crash must not cost an existing photo,
                    // while syncing every new output would slow a batch down
    Always,         // the file and, after the rename, its folder (packages)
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
    // Before making its temporary the writer lists the folder (at most once a minute) to remove
    // what killed runs left there. A writer on the window's thread, which never waits on a
    // folder, leaves that out: its folder is swept another way (the settings: once, when the
    // program first reads them).
    bool removeAbandonedTemporaries = true;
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
    // or by the temporary's path after CloseDescriptor (the resource updater).
    int Descriptor() const { return descriptor_; }
    // The stream on the temporary, made on the first call; null when it cannot be made. A
    // write it cannot make is recorded with its reason (Reason), whatever the caller does
    // with the stream's short count, and the file is then never committed.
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

    // What failed, as "<what>: <reason>", and its errno (0 when no call failed). The first
    // failure of a write is kept: later ones follow from it.
    const std::string& Error() const { return error_; }
    int ErrorNumber() const { return errorNumber_; }
    // Why, without the path: "No space left on device", "Permission denied", "not a regular
    // file"; empty when nothing failed.
    const std::string& Reason() const { return reason_; }

private:
    bool Fail(const std::string& what, std::string reason, int error);
    // Fail with errno's reason, read before anything else can change it.
    bool FailWithErrno(const std::string& what);
    // A failed write of the file's content: recorded unless an earlier one was.
    bool FailWrite(int error);
    static ssize_t StreamWrite(void* cookie, const char* bytes, std::size_t size);
    static int StreamSeek(void* cookie, off64_t* offset, int whence);
    static int StreamClose(void* cookie);
    bool ApplyMode(const AtomicWriteOptions& options, bool exists, mode_t existingMode, uid_t owner, gid_t group);
    bool FlushAndSync();

    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    std::FILE* stream_ = nullptr;
    bool replacesExisting_ = false;
    AtomicSync sync_ = AtomicSync::WhenReplacing;
    std::string error_;
    std::string reason_;
    int errorNumber_ = 0;
};

// Writes `target` through `write`, which is handed the open file; the target is replaced
// only when `write` returns true and the commit succeeds. False otherwise, with the reason in
// `error` when given (empty when `write` itself gave up).
bool WriteFileAtomically(const std::string& target, const std::function<bool(AtomicFile&)>& write,
                         const AtomicWriteOptions& options = {}, std::string* error = nullptr);

}  // namespace kelvara
