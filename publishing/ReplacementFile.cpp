#include "publishing/ReplacementFile.h"

namespace kelvara {

mode_t WithExecuteBits(mode_t mode) { return mode | ((mode & 0444) >> 2); }

bool ReplacementFile::Create(const std::string& target, mode_t newFileMode, std::string& error,
                             mode_t (*adjustMode)(mode_t)) {
    AtomicWriteOptions options;
    options.newFileMode = newFileMode;
    options.adjustMode = adjustMode;
    // A package or an archive is a whole run's work: it reaches the disk before it replaces
    // an older one.
    options.sync = AtomicSync::Always;
    if (file_.Open(target, options)) return true;
    error = file_.Error();
    return false;
}

bool ReplacementFile::Replace(std::string& error) {
    if (file_.Commit()) return true;
    error = file_.Error();
    return false;
}

}  // namespace kelvara
