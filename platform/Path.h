// Local path conventions. Paths are byte strings opened exactly as given.
#pragma once

namespace kelvara {

// The local folder separator. Helpers that join, split or end a local path with "a
// backslash" use this character; on Linux a backslash is an ordinary file-name byte.
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kPathSeparatorText = "/";

// What the folder tree reports for its "My Computer" node. It names no folder: on Linux "|"
// is a valid relative name, so code that lists or opens paths must not take it for one.
inline constexpr const char* kMyComputerText = "|";

}  // namespace kelvara
