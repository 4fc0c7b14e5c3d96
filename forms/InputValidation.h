// The checks a run's settings pass before a run or a test sample starts, without the widgets
// they come from.
#pragma once

#include <optional>
#include <string>

#include "forms/SettingsPersistence.h"

namespace kelvara {

inline constexpr char kInputEmptyMessage[] = "Please enter the input folder.";
inline constexpr char kOutputEmptyMessage[] = "Please enter the output folder.";
inline constexpr char kPercentZeroMessage[] = "Please enter a percentage above 0.";
inline constexpr char kHeightZeroMessage[] = "Please enter a height above 0.";
inline constexpr char kShorterSideZeroMessage[] = "Please enter an aspect (the shorter side's length) above 0.";
inline constexpr char kSameFoldersMessage[] = "The input and output folders cannot be the same.";

// True when the two texts name one folder: equal ignoring case (as stored settings always
// were compared), or the same folder once resolved ("/p" and "/p/", "/p/x/..", a symbolic
// link to it, the same folder reached twice). Folders that do not exist yet are compared by
// their normalised absolute paths.
bool IsSameFolder(const std::string& first, const std::string& second);

// The field a refusal is about, which the window puts the focus on.
enum class InputField { InputFolder, OutputFolder, Percent, Height, ShorterSide };

struct InputRefusal {
    InputField field;
    std::string message;
    bool operator==(const InputRefusal&) const = default;
};

// Why the settings cannot run, nothing when they can. The first field that stops the run is
// named: an empty input folder, an empty output folder, the size of the chosen resize
// (percent, height or shorter side) not above 0; then input and output that are one folder,
// refused as the output folder. The sizes of the other resizes are not read by a run and not
// checked.
std::optional<InputRefusal> ValidateInput(const BatchSettings& settings);

}  // namespace kelvara
