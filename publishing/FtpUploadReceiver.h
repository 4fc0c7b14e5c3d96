// The typed edge of the FTP upload run's messages (publishing/FtpUploadWorker.h): a window
// names one handler per message, and Deliver decodes a posted message into that call.
#pragma once

#include <functional>

#include "platform/qt/Messages.h"
#include "publishing/FtpUploadWorker.h"

namespace kelvara {

struct FtpUploadReceiver {
    std::function<void(int percent)> progress;
    // A file taken in hand: the local path, the remote path and, for a failure, the reason.
    std::function<void(FtpFileOutcome outcome, const std::string& local, const std::string& remote,
                       const std::string& reason)>
        file;
    // The end of the run, whether it completed, was stopped or ended in an error.
    std::function<void(const FtpUploadSummary& summary)> ended;

    // Calls the handler of the message; false when it is none of the run's. A message whose
    // handler is left empty, or an end message without its summary, is taken and dropped.
    bool Deliver(const Message& message) const;
};

}  // namespace kelvara
