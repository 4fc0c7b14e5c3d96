// The ZIP command line of the package builder: tokens separated by line feeds, carriage
// returns or commas. A token of more than "-" holds options ("o" or "O", ignored; a digit
// sets the compression level, the last one winning); the first other token names the
// archive; every later token not starting with "-" or "/" names a file to store. Names are
// read against the current folder.
//
// The line cannot carry a name with a comma: callers that have the list of names call
// CreateZipArchive (ZipArchive.h) instead.
#pragma once

#include <optional>
#include <string>

#include "publishing/ZipArchive.h"

namespace kelvara {

// The longest archive name the command takes; longer ones are refused, never cut.
inline constexpr std::size_t kMaxZipCommandArchiveName = 511;

// The request a command line makes; nothing when it names no archive or one that is too long
// (`error` then says which, or stays empty for an empty line).
std::optional<ZipRequest> ParseZipCommandLine(const std::string& commandLine, std::string& error);

// Parses the line and writes the archive, printing "creating <archive>" and any failure on
// standard output. 0 when the archive was written (or the line names none), 1 on failure.
int ZipCommand(const std::string& commandLine);

}  // namespace kelvara
