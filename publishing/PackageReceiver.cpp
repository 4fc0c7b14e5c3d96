/*
 * Turns a posted message of the package or website jobs into a call of its handler, recovering
 * each end message's data from its payload by type.
 */
#include "publishing/PackageReceiver.h"

namespace kelvara {

bool PackageReceiver::Deliver(const Message& message) const {
    switch (message.id) {
        case WM_PACKAGE_PROGRESS:
            if (progress) progress(static_cast<std::size_t>(message.wParam), static_cast<std::size_t>(message.lParam));
            return true;
        case WM_PACKAGE_DONE: {
            // A payload of another type casts to null, so the message is still claimed (true) but
            // no handler runs.
            const auto* end = dynamic_cast<const PackageEnd*>(message.payload.get());
            if (end != nullptr && packageEnded) packageEnded(*end);
            return true;
        }
        case WM_WEBSITE_DONE: {
            const auto* end = dynamic_cast<const WebsiteEnd*>(message.payload.get());
            if (end != nullptr && websiteEnded) websiteEnded(end->result);
            return true;
        }
        default: return false;
    }
}

}  // namespace kelvara
