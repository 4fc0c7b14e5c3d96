// The checks a run's settings pass before a run or a test sample starts, without the widgets
// they come from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "forms/SettingsPersistence.h"

namespace kelvara {

inline constexpr char kInputEmptyMessage[] = "Please enter the input folder.";
inline constexpr char kOutputEmptyMessage[] = "Please enter the output folder.";
inline constexpr char kPercentZeroMessage[] = "Please enter a percentage above 0.";
inline constexpr char kPercentTooLargeMessage[] =
    "Please enter a smaller percentage: at this one even a photo of 1 pixel would become more than 65535 pixels "
    "wide.";
inline constexpr char kPercentTooSmallMessage[] =
    "Please enter a larger percentage: at this one even a photo of 65535 pixels would become less than 1 pixel "
    "wide.";
inline constexpr char kHeightZeroMessage[] = "Please enter a height above 0.";
inline constexpr char kHeightTooLargeMessage[] = "Please enter a height of at most 65535 pixels.";
inline constexpr char kShorterSideZeroMessage[] = "Please enter an aspect (the shorter side's length) above 0.";
inline constexpr char kShorterSideTooLargeMessage[] =
    "Please enter an aspect (the shorter side's length) of at most 65535 pixels.";
inline constexpr char kThumbSizeZeroMessage[] = "Please enter a thumbnail size above 0.";
// A number field whose text is no number, each named in words.
inline constexpr char kPercentNotNumberMessage[] = "Please enter a number for the percentage.";
inline constexpr char kHeightNotNumberMessage[] = "Please enter a whole number of pixels for the height.";
inline constexpr char kShorterSideNotNumberMessage[] =
    "Please enter a whole number of pixels for the aspect (the shorter side's length).";
inline constexpr char kQualityNotNumberMessage[] = "Please enter a whole number from 1 to 100 for the quality.";
inline constexpr char kThumbSizeNotNumberMessage[] = "Please enter a whole number of pixels for the thumbnail size.";
inline constexpr char kSameFoldersMessage[] = "The input and output folders cannot be the same.";
inline constexpr char kSameThumbnailInputMessage[] = "The input and thumbnail folders cannot be the same.";
inline constexpr char kSameThumbnailOutputMessage[] = "The output and thumbnail folders cannot be the same.";
inline constexpr char kWatermarkImageMissingMessage[] =
    "Please choose the watermark image in the watermark settings, or turn the watermark off.";
// Each followed by the folder's path on a line of its own.
inline constexpr char kInputMissingMessage[] = "The input folder does not exist:";
inline constexpr char kInputNotFolderMessage[] = "The input folder is a file, not a folder:";
inline constexpr char kOutputNotFolderMessage[] = "The output folder is a file, not a folder:";
inline constexpr char kOutputParentMissingMessage[] =
    "The output folder does not exist, nor does the folder it would be made in:";
inline constexpr char kThumbsNotFolderMessage[] = "The thumbnail folder is a file, not a folder:";
inline constexpr char kThumbsParentMissingMessage[] =
    "The thumbnail folder does not exist, nor does the folder it would be made in:";
// Followed by the image's path on a line of its own.
inline constexpr char kWatermarkImageUnreadableMessage[] = "The watermark image cannot be read as a picture:";

// True when the two texts name one folder: equal ignoring case (as stored settings always
// were compared), or the same folder once resolved ("/p" and "/p/", "/p/x/..", a symbolic
// link to it, the same folder reached twice). Folders that do not exist yet are compared by
// their normalised absolute paths.
bool IsSameFolder(const std::string& first, const std::string& second);

// The field a refusal is about, which the window puts the focus on. The watermark's image is
// chosen in the watermark settings, so its refusals name the button that opens them.
enum class InputField {
    InputFolder,
    OutputFolder,
    ThumbnailFolder,
    Percent,
    Height,
    ShorterSide,
    ThumbnailSize,
    Watermark,
};

// The size field a run by this resize uses, the only one of the three that is read and
// checked: the height, the shorter side, or the percentage for any other choice.
InputField ResizeSizeField(ResizeAction action);

struct InputRefusal {
    InputField field;
    std::string message;
    bool operator==(const InputRefusal&) const = default;
};

// Why the settings cannot run as the person typed them, nothing when they can. A run would
// otherwise quietly change or drop what was asked for (no thumbnail at all, a run without its
// watermark). The first field that stops the run is named:
// - an empty input folder, an empty output folder;
// - the size of the chosen resize: not above 0, or one no photo could be resized to (a
//   percentage that makes even a 1-pixel photo wider than kMaxImageDimension, or even a photo
//   that wide less than 1 pixel; a height or shorter side above kMaxImageDimension). The sizes
//   of the other resizes are not read by a run and not checked;
// - a thumbnail size not above 0 when thumbnails are made (a thumbnail folder is set). The
//   quality is not refused: a run writes UsedJpegQuality of it, and the windows show that
//   value in the field once they have read it;
// - input and output that are one folder, refused as the output folder; a thumbnail folder that
//   is the input or the output folder, where no thumbnail would be written;
// - an input folder that does not exist or is not a folder (a file); an output or thumbnail
//   folder that is not a folder, or that does not exist in a folder that does not exist
//   either: a run makes only the last level of those two (the output folder "out" of an
//   input folder is made so). A folder whose state cannot be told (its parent cannot be
//   searched) is left for the run to report;
// - an image watermark (watermark on, kind image) without its image, or with one whose header
//   is not a picture's as the watermark's loader reads it (the format its name says, else a
//   bitmap). Only the header is read, once, on the click.
// Stored settings keep their own fallbacks when loaded (forms/SettingsPersistence.h); these
// checks are about what the fields hold when a run is asked for.
std::optional<InputRefusal> ValidateInput(const BatchSettings& settings, const WatermarkDialogSettings& watermark);

// The fields whose own value ValidateInput refuses whatever the other fields hold (the chosen
// resize's size, the thumbnail size), judged without reading the disk. Such a value is never
// taken into the settings a window keeps and stores, whatever command read the fields.
std::vector<InputField> RefusedValues(const BatchSettings& settings);

// The field's value in settings put back to the one in previous; for the input folder while
// the output and thumbnail folders follow it ("autoset"), theirs too.
void RestoreField(BatchSettings& settings, const BatchSettings& previous, InputField field);

}  // namespace kelvara
