// The names of the folders a run writes beside one another: processed images, thumbnails and
// high-resolution copies. The image upload sends them from its local folder.
#pragma once

#include <string_view>

namespace kelvara {

inline constexpr std::string_view g_outFolderName = "out";
inline constexpr std::string_view g_thumbsFolderName = "thumbs";
inline constexpr std::string_view g_hiresFolderName = "hires";

}  // namespace kelvara
