// The typed edge of the batch worker's messages (engine/BatchMessages.h): a window names one
// handler per message it wants, and Deliver decodes a posted message into that call. No
// handler reads a raw parameter or a payload's type.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/BatchMessages.h"
#include "platform/qt/Messages.h"

namespace kelvara {

// What a test-sample run's end message carries besides the counts.
struct SampleResult {
    std::string path;  // the sample's output file; "" when no file got that far
    std::string size;  // "W x H pixels, quality = Q"
};

struct BatchReceiver {
    std::function<void(const BatchOutcome& outcome, const std::optional<SampleResult>& sample)> finished;
    std::function<void(const std::string& input, const std::string& reason)> fileFailed;
    std::function<void(const std::string& output, const std::string& reason)> writeFailed;
    std::function<void(const std::string& input, const std::string& output)> fileDamaged;
    std::function<void(const std::string& thumbnail, const std::string& output)> thumbnailFailed;

    // Calls the handler of the message; false when it is not one of the run's messages. A
    // message whose handler is left empty is taken and dropped.
    bool Deliver(const Message& message) const;
};

}  // namespace kelvara
