// A read-only descriptor of a regular file, closed on destruction. Only regular files (and
// links to them) are opened: folders, FIFOs, sockets and devices are refused from their
// status before any open, so a FIFO can never block the caller.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvara {

class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return descriptor_ >= 0; }
    // The reason the file did not open (an errno value; EISDIR for a folder, EINVAL for
    // anything else that is not a regular file), 0 when it is open.
    int Error() const { return error_; }
    int Descriptor() const { return descriptor_; }
    // Status of the open file.
    const struct stat& Status() const { return status_; }
    std::uint64_t Size() const { return static_cast<std::uint64_t>(status_.st_size); }

    // Reads the whole file from its current position; false on a read error.
    bool ReadAll(std::string& bytes);
    // Hands the descriptor over to a buffered stream, which the caller closes (fclose); null,
    // with the reason in Error(), when the file is not open or no stream can be made.
    std::FILE* TakeStream();

private:
    int descriptor_ = -1;
    int error_ = 0;
    struct stat status_ {};
};

// The errno value that describes why a path of this status is not a regular file.
int NotRegularFileError(const struct stat& status);

}  // namespace kelvara
