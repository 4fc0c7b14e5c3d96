#pragma once

#include <stdexcept>
#include <string>

namespace kelvara {

// Raised where a file that must be opened cannot be; command handlers catch it and show a
// message box. Carries the path and the system's reason.
class FileException : public std::runtime_error {
public:
    FileException(std::string path, int error);

    const std::string& Path() const { return path_; }
    int Error() const { return error_; }

private:
    std::string path_;
    int error_;
};

}  // namespace kelvara
