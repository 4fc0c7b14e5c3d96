// What a folder typed into a field means, as a shell would take it: "~" is the home folder
// ("~/x" a folder in it, "~name" that user's home folder), and a relative path is taken from
// the current folder, so the path a run uses and the settings store is the one the person
// meant, wherever the program is started next.
#pragma once

#include <string>

namespace kelvara {

// The typed path made absolute; "" stays "", an absolute path and one whose "~name" names no
// user (taken from the current folder, as a shell leaves it) keep their bytes otherwise. A
// leading "./" and repeated separators of the relative part are dropped.
std::string ResolveTypedPath(const std::string& typed);

}  // namespace kelvara
