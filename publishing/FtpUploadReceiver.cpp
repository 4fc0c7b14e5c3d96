/*
 * Turns a posted run message into a call on the matching handler: the percentage and the file
 * outcome come from wParam, the file's three paths and reason from the message texts, and the end
 * summary from its payload.
 */
#include "publishing/FtpUploadReceiver.h"

namespace kelvara {

bool FtpUploadReceiver::Deliver(const Message& message) const {
    switch (message.id) {
        case WM_FTP_UPLOAD_PROGRESS:
            if (progress) progress(static_cast<int>(message.wParam));
            return true;
        case WM_FTP_UPLOAD_FILE:
            if (file) file(static_cast<FtpFileOutcome>(message.wParam), message.Text(0), message.Text(1), message.Text(2));
            return true;
        case WM_FTP_UPLOAD_DONE:
        // Both end messages take one path, so the ended handler can tell an error end from the
        // others only by the summary's error text.
        case WM_FTP_UPLOAD_ERROR: {
            const auto* summary = dynamic_cast<const FtpUploadSummary*>(message.payload.get());
            if (summary != nullptr && ended) ended(*summary);
            return true;
        }
        default: return false;
    }
}

}  // namespace kelvara
