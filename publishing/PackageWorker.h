// Photo packages and websites made on a program worker, so the package dialog keeps answering
// while hundreds of photos are read, converted and copied.
//
// Each job works on its own copy of its request and touches no window: it reports to the
// window named by `notifyWindow` through the channel (platform/qt/Channel.h),
// WM_PACKAGE_PROGRESS as it goes and last exactly one end message, WM_PACKAGE_DONE or
// WM_WEBSITE_DONE. A stop request (ProgramWorkers().RequestStop on the job's id) reaches the work
// through its std::stop_token; a stopped job leaves no file behind and still ends with its
// message, marked stopped.
#pragma once

#include <cstddef>
#include <string>

#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"
#include "publishing/PhotoPackage.h"
#include "publishing/WebsiteGenerator.h"

namespace kelvara {

// Items done of the items in all: photos for a player package or a website, files for the
// archive.
struct WM_PACKAGE_PROGRESS {
    std::size_t done = 0;
    std::size_t count = 0;
};
// The end of a package build, also a stopped one.
struct WM_PACKAGE_DONE {
    PackageKind kind = PackageKind::Zip;
    std::string date;  // the date the package's names carry
    PackageOutcome outcome;
};
// The end of a website generation, also a stopped one.
struct WM_WEBSITE_DONE {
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
