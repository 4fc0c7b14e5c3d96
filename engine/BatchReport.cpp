/*
 * BatchReport collects a run's messages into lists and counts. GatherFrom sends each message type
 * to its Take overload, and the end message also marks the report finished. NotWritten and
 * NotWrittenReasons list input failures first, then write failures, so the two lists match index
 * for index.
 */
#include "engine/BatchReport.h"

namespace kelvara {

void BatchReport::Take(const WM_BATCH_FINISHED& message) {
    outcome = message.outcome;
    finished = true;
}

void BatchReport::GatherFrom(Inbox& inbox) {
    const auto take = [this](const auto& message) { Take(message); };
    inbox.On<WM_BATCH_FINISHED>(take)
        .On<WM_BATCH_FILE_FAILED>(take)
        .On<WM_BATCH_WRITE_FAILED>(take)
        .On<WM_BATCH_FILE_DAMAGED>(take)
        .On<WM_BATCH_THUMBNAIL_FAILED>(take)
        .On<WM_BATCH_FOLDER_FAILED>(take);
}

void BatchReport::AddFailed(const std::string& input, const std::string& reason) {
    failed.push_back(input);
    failedReasons.push_back(reason);
}

void BatchReport::AddWriteFailed(const std::string& output, const std::string& reason) {
    writeFailed.push_back(output);
    writeFailedReasons.push_back(reason);
}

StringList BatchReport::NotWritten() const {
    StringList names = failed;
    names.insert(names.end(), writeFailed.begin(), writeFailed.end());
    return names;
}

StringList BatchReport::NotWrittenReasons() const {
    // A report filled by hand may hold names without reasons.
    StringList reasons = failedReasons;
    // Padding with empty reasons keeps each reason at the same index as its name in NotWritten.
    reasons.resize(failed.size());
    StringList written = writeFailedReasons;
    written.resize(writeFailed.size());
    reasons.insert(reasons.end(), written.begin(), written.end());
    return reasons;
}

int BatchReport::Refused(bool thumbnails) const {
    int count = 0;
    for (const WM_BATCH_FOLDER_FAILED& folder : folderFailed) {
        // For example, two output-folder messages with counts 3 and 2 give 5.
        if (folder.thumbnails == thumbnails) count += folder.notWritten;
    }
    return count;
}

bool BatchReport::AllWritten() const {
    // A thumbnail or folder failure alone makes this false, but damaged files do not count against
    // it.
    return failed.empty() && writeFailed.empty() && thumbnailFailed.empty() && folderFailed.empty();
}

std::string BatchReport::CountsLine() const {
    // The failed figure adds failed inputs, failed writes and RefusedOutputs together.
    return Format("written %d failed %zu damaged %zu thumbnails %d%s", outcome.written,
                  failed.size() + writeFailed.size() + static_cast<std::size_t>(RefusedOutputs()), damaged.size(),
                  outcome.thumbnails, outcome.stopped ? " stopped" : "");
}

}  // namespace kelvara
