// The ids of the two settings windows' controls: the same id names the same control in the
// Explorer-mode form and in the Dialog-mode window. Every window's ids are constants kName
// in a namespace <window>_ids.
#pragma once

namespace kelvara::form_ids {

// Folder rows: the edit, "browse...", the page of the folder ("view"), the folder itself.
inline constexpr int kInput = 1000, kOutput = 1001, kThumbs = 1006;
inline constexpr int kBrowseInput = 1002, kBrowseOutput = 1003, kBrowseThumbs = 1012;
inline constexpr int kViewInput = 1016, kViewOutput = 1018, kViewThumbs = 1019;
inline constexpr int kExploreInput = 1010, kExploreOutput = 1011, kExploreThumbs = 1013;
inline constexpr int kAutoset = 1021;

// Size and output options.
inline constexpr int kResizePercent = 1025, kResizeHeight = 1026, kResizeShorter = 1032;
inline constexpr int kPercent = 1004, kHeight = 1022, kShorterSide = 1033;
inline constexpr int kQuality = 1015, kThumbSize = 1014, kThumbType = 1020, kEffect = 1055;
inline constexpr int kUseWatermark = 1040, kWatermark = 1034, kFast = 1008, kProgress = 1007;

// Run buttons, the other windows, the icon buttons and the hidden ones.
inline constexpr int kTestSample = 1017, kResize = 1005;
inline constexpr int kRotate = 1028, kPackages = 1027, kUpload = 1071;
inline constexpr int kToggle = 1024, kHelp = 1030, kAbout = 1023, kClose = 2, kTestDialog = 1079;

}  // namespace kelvara::form_ids
