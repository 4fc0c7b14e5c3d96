// The checks a run's settings pass before a run or a test sample starts, without the widgets
// they come from.
#pragma once

#include <optional>
#include <string>

#include "forms/SettingsPersistence.h"

namespace kelvara {

inline constexpr char kFieldsEmptyMessage[] = "Some fields are empty.";
inline constexpr char kSameFoldersMessage[] = "InputDirectory and OutpuDirectory cannot be the same.";

// True when the two texts name one folder: equal ignoring case (as stored settings always
// were compared), or the same folder once resolved ("/p" and "/p/", "/p/x/..", a symbolic
// link to it, the same folder reached twice). Folders that do not exist yet are compared by
// their normalised absolute paths.
bool IsSameFolder(const std::string& first, const std::string& second);

// The message to show when the settings cannot run, nothing when they can: kFieldsEmptyMessage
// when the percent is exactly 0 or the input or output folder is empty, then
// kSameFoldersMessage when input and output are one folder.
std::optional<std::string> ValidateInput(const BatchSettings& settings);

}  // namespace kelvara
