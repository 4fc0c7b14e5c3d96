// Photo packages and websites made on a program worker, so the package dialog keeps answering
// while hundreds of photos are read, converted and copied.
//
// Each job works on its own copy of its request and touches no window: it reports to the
// window named by `notifyWindow` through posted messages, WM_PACKAGE_PROGRESS as it goes and
// last exactly one end message, WM_PACKAGE_DONE with a PackageEnd or WM_WEBSITE_DONE with a
// WebsiteEnd. A stop request (ProgramWorkers().RequestStop on the job's id) reaches the work
// through its std::stop_token; a stopped job leaves no file behind and still ends with its
// message, marked stopped.
#pragma once

#include <string>

#include "platform/qt/Messages.h"
#include "platform/qt/WorkerThreads.h"
#include "publishing/PhotoPackage.h"
#include "publishing/WebsiteGenerator.h"

namespace kelvara {

inline constexpr MessageId WM_PACKAGE_PROGRESS = WM_USER + 0x1240;  // wParam: items done, lParam: items in all
inline constexpr MessageId WM_PACKAGE_DONE = WM_USER + 0x1241;      // payload: PackageEnd
inline constexpr MessageId WM_WEBSITE_DONE = WM_USER + 0x1242;      // payload: WebsiteEnd

struct PackageEnd : MessagePayload {
    PackageKind kind = PackageKind::Zip;
    std::string date;  // the date the package's names carry
    PackageOutcome outcome;
};

struct WebsiteEnd : MessagePayload {
    WebsiteResult result;
};

// Builds the package on a program worker; for a player package the progress counts the
// listed files up to each photo that went in, for the archive the files stored. The request's
// own progress and stop are replaced. kNoWorker when the program is shutting down.
WorkerId StartPackageBuild(PackageRequest request, WindowHandle notifyWindow);

// Generates the website on a program worker; the progress counts the images copied. The
// request's own progress and stop are replaced. kNoWorker when the program is shutting down.
WorkerId StartWebsiteGeneration(WebsiteRequest request, WindowHandle notifyWindow);

}  // namespace kelvara
