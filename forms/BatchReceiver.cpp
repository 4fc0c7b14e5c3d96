/*
 * Turns each message the batch worker posts into a call of the matching BatchReceiver handler,
 * reading the outcome and texts from the message itself.
 */
#include "forms/BatchReceiver.h"

#include "engine/BatchReport.h"

namespace kelvara {
namespace {

template <class Handler, class... Arguments>
void Call(const Handler& handler, Arguments&&... arguments) {
    // An empty std::function is skipped, so a window sets only the handlers it needs.
    if (handler) handler(std::forward<Arguments>(arguments)...);
}

}  // namespace

bool BatchReceiver::Deliver(const Message& message) const {
    switch (message.id) {
        case WM_BATCH_FINISHED: {
            std::optional<SampleResult> sample;
            // A nonzero wParam marks a test-sample run; the message's first two texts become the
            // sample's path and size.
            if (message.wParam != 0) sample = SampleResult{message.Text(0), message.Text(1)};
            Call(finished, OutcomeOf(message), sample);
            return true;
        }
        case WM_BATCH_FILE_FAILED: Call(fileFailed, message.Text(0), message.Text(1)); return true;
        case WM_BATCH_WRITE_FAILED: Call(writeFailed, message.Text(0), message.Text(1)); return true;
        case WM_BATCH_FILE_DAMAGED: Call(fileDamaged, message.Text(0), message.Text(1)); return true;
        case WM_BATCH_THUMBNAIL_FAILED: Call(thumbnailFailed, message.Text(0), message.Text(1)); return true;
        default: return false;
    }
}

}  // namespace kelvara
