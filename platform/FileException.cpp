/*
 * Builds the exception message from the path and the system's text for the saved error number.
 */
#include "platform/FileException.h"

#include <cstring>

namespace kelvara {

FileException::FileException(std::string path, int error)
    : std::runtime_error("cannot open \"" + path + "\": " + std::strerror(error)),
      path_(std::move(path)),
      error_(error) {}

}  // namespace kelvara
