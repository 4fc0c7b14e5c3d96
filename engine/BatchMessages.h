// The batch worker's reports to the window that started a run, and the run state it shares
// with that window.
//
// The worker only posts; it never waits for the receiver. Texts travel as the message's owned
// payload (Message::Text), so a message for a window that has gone frees them. wParam is 1
// when a payload carries texts and 0 otherwise, which tells the worker's 0x2402 from the
// watermark dialog's own start request (0x2402 with wParam 0).
#pragma once

#include <atomic>

#include "platform/qt/Messages.h"

namespace kelvara {

// End of a run, also after a stop request. A test-sample run carries two texts: the path of
// the last output file named ("" when no file got that far) and the sample's size text
// "W x H pixels, quality = Q"; any other run carries none.
inline constexpr MessageId WM_BATCH_FINISHED = WM_USER + 0x2000;
// One file ended in a failure; text 0 is the input path as listed. The run goes on.
inline constexpr MessageId WM_BATCH_FILE_FAILED = WM_USER + 0x2001;
// The output just written could not be saved or opened again; text 0 is the output path.
inline constexpr MessageId WM_BATCH_WRITE_FAILED = WM_USER + 0x2002;

static_assert(WM_BATCH_FINISHED == 0x2400 && WM_BATCH_WRITE_FAILED == 0x2402);

// The state one run shares with its host. A worker writes progress and running and honours
// cancel; the host reads progress from its timer and sets cancel as a stop request. A host
// whose run may overlap another's (the watermark preview) keeps a state of its own, so
// neither run clears the other's stop request or marks it idle.
struct BatchRunState {
    std::atomic<int> progress{0};       // percent done: 5 at the start, 100 at the end
    std::atomic<bool> running{false};   // true from set-up until just before the end message
    std::atomic<bool> cancel{false};    // stop request, cleared by the worker that honours it
};

// The forms' run state, the one every job uses unless its host names another.
inline BatchRunState g_batchRunState;
inline std::atomic<int>& g_batchProgress = g_batchRunState.progress;
inline std::atomic<bool>& g_batchRunning = g_batchRunState.running;
inline std::atomic<bool>& g_batchCancel = g_batchRunState.cancel;

}  // namespace kelvara
