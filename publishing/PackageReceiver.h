// The typed edge of the package and website jobs' messages (publishing/PackageWorker.h): the
// package dialog names one handler per message, and Deliver decodes a posted message into
// that call.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/qt/Messages.h"
#include "publishing/PackageWorker.h"

namespace kelvara {

struct PackageReceiver {
    // Items done of the items in all: photos for a player package or a website, files for
    // the archive.
    std::function<void(std::size_t done, std::size_t count)> progress;
    std::function<void(const PackageEnd& end)> packageEnded;
    std::function<void(const WebsiteResult& result)> websiteEnded;

    // Calls the handler of the message; false when it is none of the jobs'. A message whose
    // handler is left empty, or an end message without its payload, is taken and dropped.
    bool Deliver(const Message& message) const;
};

}  // namespace kelvara
