// Whole text files and simple file tests.
//
// Text files are written with CR LF line ends (those of the pages a published site holds, so a
// page made again differs only where its content does) and read back with CR LF turned into
// LF, so a text survives a round trip.
#pragma once

#include <cstddef>
#include <string>

namespace kelvara {

// Appends the file's text to `text` (never cleared first): CR LF arrives as LF, and a NUL
// byte ends the text taken from the file. Throws FileException when the path does not name
// a readable regular file or reading it fails; `text` is then unchanged.
void ReadTextFile(const std::string& path, std::string& text);

// Writes the text up to its first NUL, every LF as CR LF, as the file's whole new content
// (through the atomic writer: the old file stays whole when the new one cannot be written).
// Returns false when the file could not be created or written completely; a path that names
// a folder, FIFO or device is refused without being opened.
bool WriteTextFile(const std::string& path, const std::string& text);
// As WriteTextFile, but writes exactly the first `count` bytes of the text (NULs included;
// a count beyond the text is cut to its length).
bool WriteTextFileCount(const std::string& path, const std::string& text, std::size_t count);

// Whether the path names a regular file (or a link to one) that opens for reading. A folder,
// FIFO, socket or device answers false without being opened. Linux has no exclusive share
// mode, so a file another program keeps open still answers true.
bool CanOpenFile(const std::string& path);

// Creates the folder; true when it was created or a folder of that path already exists.
bool CreateFolder(const std::string& path);

}  // namespace kelvara
