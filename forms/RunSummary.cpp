#include "forms/RunSummary.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/ui/Services.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

bool HasProblems(const BatchReport& report) {
    return !report.failed.empty() || !report.writeFailed.empty() || !report.damaged.empty() ||
           !report.thumbnailFailed.empty() || !report.folderFailed.empty();
}

// "1 file was", "3 files were".
std::string CountWas(std::size_t count, const char* singular, const char* plural) {
    return CountText(static_cast<std::int64_t>(count), singular, plural) + (count == 1 ? " was" : " were");
}

// Each name after a line feed, with why beside it when that is known; the first twenty, then
// a count of the rest.
std::string NameLines(const StringList& paths, const StringList& reasons = {}) {
    StringList lines;
    for (std::size_t i = 0; i < std::min(paths.size(), kSummaryNamesShown); ++i) {
        lines.push_back(EscapeControlCharacters(FileNameOf(paths[i])));
        if (i < reasons.size() && !reasons[i].empty()) lines.back() += ": " + EscapeControlCharacters(reasons[i]);
    }
    return LinesAndMore(lines, paths.size());
}

// "The run was stopped after 85 of 300 photos.", or without the counts when the run counted
// no photo.
std::string StoppedSentence(const BatchOutcome& outcome) {
    if (outcome.photos <= 0) return "The run was stopped.";
    return "The run was stopped after " + std::to_string(outcome.done) + " of " +
           CountText(outcome.photos, "photo", "photos") + ".";
}

std::string WrittenSentence(const BatchReport& report) {
    const int written = report.outcome.written;
    std::string sentence = report.outcome.stopped ? StoppedSentence(report.outcome) + " " : "";
    if (written <= 0) return sentence + "No file was written.";
    return sentence + CountWas(static_cast<std::size_t>(written), "file", "files") + " written.";
}

// The files not written: the inputs that failed, then the outputs that could not be saved,
// each with its reason.
std::string NotWrittenLines(const BatchReport& report) { return NameLines(report.NotWritten(), report.NotWrittenReasons()); }

// "3 photos were not written, refused by the output folder:" and the folder with why, for
// each folder of that kind that refused files.
std::string RefusedByFolderText(const BatchReport& report, bool thumbnails) {
    std::string text;
    for (const WM_BATCH_FOLDER_FAILED& folder : report.folderFailed) {
        if (folder.thumbnails != thumbnails) continue;
        const std::size_t count = static_cast<std::size_t>(std::max(folder.notWritten, 0));
        text += "\n\n" + (thumbnails ? CountWas(count, "thumbnail", "thumbnails") : CountWas(count, "photo", "photos")) +
                " not written, refused by the " + (thumbnails ? "thumbnail" : "output") + " folder:\n" +
                EscapeControlCharacters(folder.folder) + ": " + EscapeControlCharacters(folder.reason);
    }
    return text;
}

// What went wrong, in the order a person would act on it: what is missing, what is damaged,
// then the thumbnails.
std::string ProblemText(const BatchReport& report) {
    std::string text = WrittenSentence(report);
    const StringList notWritten = report.NotWritten();
    if (!notWritten.empty()) {
        text += "\n\n" + CountWas(notWritten.size(), "file", "files") + " not written:" + NotWrittenLines(report);
        // A guess, given only where the writer could not say why.
        const StringList& reasons = report.writeFailedReasons;
        const bool unexplained = reasons.size() < report.writeFailed.size() ||
                                 std::any_of(reasons.begin(), reasons.end(), [](const std::string& why) { return why.empty(); });
        if (unexplained) text += std::string("\n\n") + kWriteFailedHint;
    }
    text += RefusedByFolderText(report, false);
    if (!report.damaged.empty()) text += std::string("\n\n") + kDamagedHeading + NameLines(report.damaged);
    if (!report.thumbnailFailed.empty()) {
        text += "\n\n" + CountWas(report.thumbnailFailed.size(), "thumbnail", "thumbnails") + " not written:" +
                NameLines(report.thumbnailFailed, report.thumbnailFailedReasons);
    }
    return text + RefusedByFolderText(report, true);
}

}  // namespace

RunSummary SummarizeRun(const BatchReport& report, const std::string& question) {
    const bool anyWritten = report.outcome.written > 0;
    if (!HasProblems(report)) {
        if (report.outcome.stopped) {
            const std::string stopped = StoppedSentence(report.outcome);
            if (!anyWritten) return {stopped, MB_OK | MB_ICONINFORMATION, false};
            return {stopped + "\n\n" + question, MB_YESNO | MB_ICONQUESTION, true};
        }
        if (anyWritten) return {question, MB_YESNO | MB_ICONQUESTION, true};
        return {kNothingFoundText, MB_OK | MB_ICONINFORMATION, false};
    }
    if (!anyWritten) return {ProblemText(report), MB_OK | MB_ICONWARNING, false};
    return {ProblemText(report) + "\n\n" + question, MB_YESNO | MB_ICONWARNING, true};
}

std::string SummarizePreview(const StringList& unreadable, bool sampleFound) {
    std::string text;
    if (unreadable.size() == 1) {
        text = "File '" + EscapeControlCharacters(unreadable[0]) + "' has a problem.";
    } else if (!unreadable.empty()) {
        text = CountText(static_cast<std::int64_t>(unreadable.size()), "file", "files") + " have a problem:" +
               NameLines(unreadable);
    }
    if (!text.empty()) text += std::string("\n\n") + kFileProblemCauses;
    if (!sampleFound) text += (text.empty() ? "" : "\n\n") + std::string(kNoTestImageText);
    return text;
}

RunSummary SummarizeSampleRun(const BatchReport& report) {
    if (!HasProblems(report)) {
        if (!report.outcome.stopped) return {};
        return {StoppedSentence(report.outcome), MB_OK | MB_ICONINFORMATION, false};
    }
    return {ProblemText(report), MB_OK | MB_ICONWARNING, false};
}

}  // namespace kelvara
