// A file written beside its target under a temporary name and renamed over the target only
// when it is complete, so a failure at any step leaves the target as it was: the packages'
// and archives' face of the program's atomic writer (platform/AtomicFile.h). The rename also
// replaces a program that is running (no "text file busy"): the running copy keeps the old
// file.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/AtomicFile.h"

namespace kelvara {

// The permission bits a new file gets before the umask: 0666, or 0777 for a program.
inline constexpr mode_t kNewFileMode = 0666;
inline constexpr mode_t kNewProgramMode = 0777;

// `mode` with execute permission for everyone who may read it.
mode_t WithExecuteBits(mode_t mode);

class ReplacementFile {
public:
    ReplacementFile() = default;
    // Removes the temporary file unless it has replaced the target.
    ~ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file in the target's folder. It gets the permission bits of an
    // existing target, else `newFileMode` less the umask; `adjustMode` (when given) then
    // turns those bits into the final ones. A symbolic link target is followed: the file it
    // names is replaced. False with `error` set when the target cannot be replaced (a folder,
    // no write permission) or the temporary cannot be made.
    bool Create(const std::string& target, mode_t newFileMode, std::string& error,
                mode_t (*adjustMode)(mode_t) = nullptr);

    const std::string& TemporaryPath() const { return file_.TemporaryPath(); }
    int Descriptor() const { return file_.Descriptor(); }
    bool Write(std::string_view bytes) { return file_.Write(bytes); }
    // Closes the descriptor, for writers that open the temporary path themselves.
    void CloseDescriptor() { file_.CloseDescriptor(); }
    // Syncs, closes and renames over the target; false with `error` set on any failure, the
    // target then untouched.
    bool Replace(std::string& error);

private:
    AtomicFile file_;
};

}  // namespace kelvara
