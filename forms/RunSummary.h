// What a finished batch run tells the person who started it, worked out without a widget: the
// text of the one box at the end, its buttons and whether "Yes" opens the output page. Both
// interfaces show what this returns; nothing is shown while the run goes on.
#pragma once

#include <string>

#include "engine/BatchReport.h"

namespace kelvara {

// Names listed per kind before the rest are only counted ("and 3 more").
inline constexpr std::size_t kSummaryNamesShown = 20;

inline constexpr char kNothingFoundText[] = "No image files were found in the input folder.";
inline constexpr char kDamagedHeading[] = "Damaged, written as far as it could be read:";
inline constexpr char kWriteFailedHint[] = "The output folder may be write protected or the disk full.";
inline constexpr char kNoTestImageText[] = "No test image found. Please select a directory with images.";
inline constexpr char kFileProblemCauses[] =
    "This can be caused by the following:\n======================\n1) Decode error\n2) File is corrupt\n3) Not a valid "
    "image file";

struct RunSummary {
    std::string text;     // "" shows no box
    unsigned type = 0;    // the message box's buttons and icon
    bool offersPage = false;  // "Yes" opens the page of the output folder

    bool operator==(const RunSummary&) const = default;
};

// The summary of a batch run. A stopped run says so first, with how far it got ("The run was
// stopped after 85 of 300 photos."). A run that wrote every file it went through and had no
// damaged input and no missing thumbnail then only asks `question`; otherwise one box counts
// what was written, names what was not (with why beside it: "holiday.jpg: empty file",
// "beach.jpg: No space left on device"), says how many photos a folder that refused them cost
// with the folder and why ("/home/anna/out: Read-only file system"), names what was damaged
// and the missing thumbnails with why, and asks `question` only when at least one file was
// written. An empty output is never offered.
RunSummary SummarizeRun(const BatchReport& report, const std::string& question);

// The summary after a test sample, whose page shows the sample itself: a box only when the
// sample was stopped or a file failed, was damaged or lost its thumbnail, and never a question.
RunSummary SummarizeSampleRun(const BatchReport& report);

// The text of the one box a watermark preview ends with, "" for none: the files that could
// not be read before the sample (one by its path as the box always named it; several by name,
// twenty of them, then a count), and that there is no test image when no file got through.
std::string SummarizePreview(const StringList& unreadable, bool sampleFound);

}  // namespace kelvara
