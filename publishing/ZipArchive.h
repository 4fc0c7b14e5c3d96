// Writes a ZIP archive of named files of a folder through minizip. The archive is built under
// a temporary name beside its path and renamed there only when every file is stored, so a
// failure or a stop leaves no archive (and no temporary file), or an earlier one untouched,
// and says what went wrong.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <stop_token>
#include <string>

#include "platform/Text.h"

namespace kelvara {

struct ZipRequest {
    std::string archive;  // ".zip" is appended when the path has no '.' at all
    std::string folder;   // where the names are found; empty for the current folder
    StringList names;     // relative paths, stored as they are written here
    std::int32_t level = -1;  // 0 (stored) to 9, or -1 for zlib's default
    // Called after each file stored, with the files stored so far and the names' count.
    std::function<void(std::size_t stored, std::size_t count)> progress;
    // Asked between files and between the pieces of a file's copy.
    std::stop_token stop;
};

struct ZipOutcome {
    bool ok = false;
    bool stopped = false;  // ended by a stop request
    std::string archive;  // the path written (or that would have been)
    std::string error;    // why it failed
};

ZipOutcome CreateZipArchive(const ZipRequest& request);

// The archive path a request writes: ".zip" appended when the path has no '.' anywhere.
std::string ZipArchivePath(const std::string& archive);

// MS-DOS time of a moment in local time: the time in the low word, the date in the high word;
// moments before 1980 or after 2107 take the nearest the format holds.
std::uint32_t DosDateTime(std::time_t time);

// The MS-DOS time of a file's last modification; false when the file cannot be found.
bool GetFileDosTime(const std::string& path, std::uint32_t& dosDateTime);

}  // namespace kelvara
