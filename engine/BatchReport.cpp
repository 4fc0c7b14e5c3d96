#include "engine/BatchReport.h"

namespace kelvara {

bool BatchReport::Take(const Message& message) {
    switch (message.id) {
        case WM_BATCH_FINISHED:
            outcome = OutcomeOf(message);
            finished = true;
            return true;
        case WM_BATCH_FILE_FAILED: AddFailed(message.Text(0), message.Text(1)); return true;
        case WM_BATCH_WRITE_FAILED: AddWriteFailed(message.Text(0), message.Text(1)); return true;
        case WM_BATCH_FILE_DAMAGED: damaged.push_back(message.Text(0)); return true;
        case WM_BATCH_THUMBNAIL_FAILED: thumbnailFailed.push_back(message.Text(0)); return true;
        default: return false;
    }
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
    reasons.resize(failed.size());
    StringList written = writeFailedReasons;
    written.resize(writeFailed.size());
    reasons.insert(reasons.end(), written.begin(), written.end());
    return reasons;
}

std::string BatchReport::CountsLine() const {
    return Format("written %d failed %zu damaged %zu thumbnails %d%s", outcome.written,
                  failed.size() + writeFailed.size(), damaged.size(), outcome.thumbnails,
                  outcome.stopped ? " stopped" : "");
}

BatchOutcome OutcomeOf(const Message& message) {
    const auto* finished = dynamic_cast<const BatchFinishedPayload*>(message.payload.get());
    return finished != nullptr ? finished->outcome : BatchOutcome{};
}

}  // namespace kelvara
