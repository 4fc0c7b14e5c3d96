// Local path conventions. Paths are byte strings opened exactly as given.
#pragma once

namespace kelvara {

// The local folder separator. Helpers that join, split or end a local path with "a
// backslash" use this character; on Linux a backslash is an ordinary file-name byte.
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kPathSeparatorText = "/";

}  // namespace kelvara
