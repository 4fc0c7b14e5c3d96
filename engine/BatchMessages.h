// The batch worker's reports to the window that started a run, and the run state it shares
// with that window.
//
// The worker only posts (platform/qt/Channel.h); it never waits for the receiver. The messages
// of a run's files are posted in the order its files come in the run's list; then those of
// the folders that refused files, the output folder's first; the end message comes last,
// after everything else the run posts.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Text.h"

namespace kelvara {

// The counts of a run, carried by its end message. The names of the files that failed come
// one message each before it.
struct BatchOutcome {
    int written = 0;     // outputs saved and opened again (damaged ones included)
    int thumbnails = 0;  // thumbnails written
    bool stopped = false;  // a stop request ended the run before its last file
    int photos = 0;      // the files of the run's list it handles (images by their names)
    int done = 0;        // those it went through before it ended: all of them unless stopped
    bool operator==(const BatchOutcome&) const = default;
};

// What a test-sample run's end message carries besides the counts.
struct SampleResult {
    std::string path;  // the last output file named; "" when no file got that far
    std::string size;  // "W x H pixels, quality = Q"
    bool operator==(const SampleResult&) const = default;
};

// End of a run, also after a stop request. A test-sample run also names its sample.
struct WM_BATCH_FINISHED {
    BatchOutcome outcome;
    std::optional<SampleResult> sample;  // set after a test-sample run only
    bool operator==(const WM_BATCH_FINISHED&) const = default;
};
// One input could not be read or processed (a link that leads nowhere included), nothing was written for it. The run goes on.
struct WM_BATCH_FILE_FAILED {
    std::string input;   // the input path as listed
    std::string reason;  // the decoder's error text, may be empty
    bool operator==(const WM_BATCH_FILE_FAILED&) const = default;
};
// The output just written could not be saved or opened again.
struct WM_BATCH_WRITE_FAILED {
    std::string output;
    std::string reason;  // the writer's reason ("No space left on device") or the encoder's
    bool operator==(const WM_BATCH_WRITE_FAILED&) const = default;
};
// One input decoded only in part (a truncated or corrupt file) and was written as far as it
// could be read.
struct WM_BATCH_FILE_DAMAGED {
    std::string input;
    std::string output;
    bool operator==(const WM_BATCH_FILE_DAMAGED&) const = default;
};
// The thumbnail of a written output could not be made or written, for a reason of its own
// (a folder that refuses every thumbnail is told once, by WM_BATCH_FOLDER_FAILED).
struct WM_BATCH_THUMBNAIL_FAILED {
    std::string thumbnail;
    std::string output;
    std::string reason;  // "the written output does not open again", the writer's reason, ...
    bool operator==(const WM_BATCH_THUMBNAIL_FAILED&) const = default;
};
// The output or the thumbnail folder could not be made or refused a write for a reason of
// its own (its parent is missing, it is read-only, the disk is full or gone): from the first
// photo it refused on, nothing more was written there. Posted once per folder, after the
// files' messages and before the end message, when the count is known.
struct WM_BATCH_FOLDER_FAILED {
    std::string folder;
    std::string reason;      // the system's words ("Read-only file system")
    bool thumbnails = false;  // the thumbnail folder; otherwise the output folder
    int notWritten = 0;       // photos (or thumbnails) the folder refused, the first included
    bool operator==(const WM_BATCH_FOLDER_FAILED&) const = default;
};

// The state one run shares with its host. A worker writes progress and running and honours
// cancel; the host reads progress from its timer and sets cancel as a stop request. A host
// whose run may overlap another's (the watermark preview) keeps a state of its own, so
// neither run clears the other's stop request or marks it idle.
struct BatchRunState {
    std::atomic<int> progress{0};       // percent done: 5 at the start, never back, 100 at the end
    std::atomic<bool> running{false};   // true from set-up until just before the end message
    std::atomic<bool> cancel{false};    // stop request, cleared by the worker that honours it
    std::atomic<int> threads{0};        // threads the run shares its files among, once it has begun
    // Once the run has ended: the most files it had in flight at once, and the most memory
    // they held then by its estimate.
    std::atomic<int> peakFiles{0};
    std::atomic<std::int64_t> peakBytes{0};
};

// What the files of a run in flight may hold at once, by the run's estimate.
inline constexpr std::int64_t kDefaultBatchMemoryBudget = std::int64_t{1536} << 20;

// The forms' run state, the one every job uses unless its host names another.
inline BatchRunState g_batchRunState;
inline std::atomic<int>& g_batchProgress = g_batchRunState.progress;
inline std::atomic<bool>& g_batchRunning = g_batchRunState.running;
inline std::atomic<bool>& g_batchCancel = g_batchRunState.cancel;

}  // namespace kelvara
