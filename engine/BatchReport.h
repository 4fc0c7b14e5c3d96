// What one batch run did, gathered from the worker's messages by whoever started it: the
// files that were not written, the ones written from a damaged input, the thumbnails that
// are missing, the folders that refused the run's files, and the end message's counts.
#pragma once

#include <string>
#include <vector>

#include "engine/BatchMessages.h"
#include "platform/Text.h"
#include "platform/qt/Channel.h"

namespace kelvara {

struct BatchReport {
    BatchOutcome outcome;
    StringList failed;           // inputs that could not be read or processed
    StringList failedReasons;    // why, beside each of `failed` ("" when the run gave none)
    StringList writeFailed;      // outputs that could not be written
    StringList writeFailedReasons;  // why, beside each of `writeFailed`
    StringList damaged;          // inputs written as far as they could be read
    StringList thumbnailFailed;  // thumbnails that could not be written
    StringList thumbnailFailedReasons;  // why, beside each of `thumbnailFailed`
    std::vector<WM_BATCH_FOLDER_FAILED> folderFailed;  // folders that refused files, with how many
    bool finished = false;       // the end message has come

    // Takes one of the run's messages.
    void Take(const WM_BATCH_FINISHED& message);
    void Take(const WM_BATCH_FILE_FAILED& message) { AddFailed(message.input, message.reason); }
    void Take(const WM_BATCH_WRITE_FAILED& message) { AddWriteFailed(message.output, message.reason); }
    void Take(const WM_BATCH_FILE_DAMAGED& message) { damaged.push_back(message.input); }
    void Take(const WM_BATCH_THUMBNAIL_FAILED& message) {
        thumbnailFailed.push_back(message.thumbnail);
        thumbnailFailedReasons.push_back(message.reason);
    }
    void Take(const WM_BATCH_FOLDER_FAILED& message) { folderFailed.push_back(message); }

    // Names the inbox's handlers of the run's messages, which gather them here; the report
    // must outlive the inbox. A window that wants the end message for itself names its own
    // handler of WM_BATCH_FINISHED afterwards.
    void GatherFrom(Inbox& inbox);

    // An input that could not be read or processed, and why.
    void AddFailed(const std::string& input, const std::string& reason);
    // An output that could not be written, and why.
    void AddWriteFailed(const std::string& output, const std::string& reason);

    // The files of the run that were not written: failed inputs, then failed outputs; and
    // why, beside each.
    StringList NotWritten() const;
    StringList NotWrittenReasons() const;
    // The photos, and the thumbnails, that were not written because their folder refused them.
    int RefusedOutputs() const { return Refused(false); }
    int RefusedThumbnails() const { return Refused(true); }
    // Whether every file the run went through has its output and its thumbnail.
    bool AllWritten() const;

    // "written N failed M damaged K thumbnails T", then " stopped" when a stop request ended
    // the run early: failed counts inputs and outputs that were not written (those their
    // folder refused included), thumbnails those written.
    std::string CountsLine() const;

private:
    int Refused(bool thumbnails) const;
};

}  // namespace kelvara
