// Where the running program lies. Linux has one module per process, so the program's file
// and the module's file are the same: both come from /proc/self/exe, links resolved.
#pragma once

#include <string>

namespace kelvara {

// The full path of the running executable; without the file name, its folder with a
// trailing separator. "" when the path cannot be read.
std::string GetModulePath(bool withFileName);
// As GetModulePath: the program's own file, whose folder holds what is installed beside it.
std::string GetAppPath(bool withFileName);

}  // namespace kelvara
