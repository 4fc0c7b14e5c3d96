// The batch worker's reports to the window that started a run, and the run state it shares
// with that window.
//
// The worker only posts; it never waits for the receiver. Texts travel as the message's owned
// payload (Message::Text), so a message for a window that has gone frees them. Every message
// of a run is posted in the order its files come in the run's list, and the end message comes
// last, after everything else the run posts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Text.h"
#include "platform/qt/Messages.h"

namespace kelvara {

// End of a run, also after a stop request; the payload is a BatchFinishedPayload. wParam is 1
// after a test-sample run, whose payload also carries two texts: the path of the last output
// file named ("" when no file got that far) and the sample's size text
// "W x H pixels, quality = Q"; wParam is 0 after any other run.
inline constexpr MessageId WM_BATCH_FINISHED = WM_USER + 0x2000;
// One input could not be read or processed, nothing was written for it; text 0 is the input
// path as listed, text 1 why (the decoder's error text, may be empty). The run goes on.
inline constexpr MessageId WM_BATCH_FILE_FAILED = WM_USER + 0x2001;
// The output just written could not be saved or opened again; text 0 is the output path,
// text 1 why (the writer's reason, "No space left on device", or the encoder's).
inline constexpr MessageId WM_BATCH_WRITE_FAILED = WM_USER + 0x2002;
// One input decoded only in part (a truncated or corrupt file) and was written as far as it
// could be read; text 0 is the input path, text 1 the output path.
inline constexpr MessageId WM_BATCH_FILE_DAMAGED = WM_USER + 0x2003;
// The thumbnail of a written output could not be made or written; text 0 is the thumbnail's
// path, text 1 the output path.
inline constexpr MessageId WM_BATCH_THUMBNAIL_FAILED = WM_USER + 0x2004;

static_assert(WM_BATCH_FINISHED == 0x2400 && WM_BATCH_WRITE_FAILED == 0x2402 &&
              WM_BATCH_THUMBNAIL_FAILED == 0x2404);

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

struct BatchFinishedPayload : MessagePayload {
    BatchFinishedPayload(BatchOutcome outcome, StringList texts)
        : MessagePayload(std::move(texts)), outcome(outcome) {}
    BatchOutcome outcome;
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
