/*
 * Starts package builds and website generations as program-worker jobs, each owning a moved copy
 * of its request. A job swaps in the worker's stop token and a progress callback that posts
 * WM_PACKAGE_PROGRESS to the notify window. It then runs the build on the worker and posts one end
 * message with the outcome.
 */
#include "publishing/PackageWorker.h"

#include <ctime>
#include <utility>

namespace kelvara {
namespace {

void PostProgress(WindowHandle window, std::size_t done, std::size_t count) {
    Post(window, WM_PACKAGE_PROGRESS{done, count});
}

}  // namespace

WorkerId StartPackageBuild(PackageRequest request, WindowHandle notifyWindow) {
    // Fixed before the job starts, so the date posted in WM_PACKAGE_DONE is the one BuildPackage
    // names the files with, even when the build crosses midnight.
    if (request.date.empty()) request.date = PackageDate(std::time(nullptr));
    return ProgramWorkers().Start([request = std::move(request), notifyWindow](std::stop_token stop) mutable {
        request.stop = std::move(stop);
        request.progress = [notifyWindow](std::size_t index, std::size_t count) {
            // The build reports a list index, so index 4 of 10 is posted as 5 done of 10.
            PostProgress(notifyWindow, index + 1, count);
        };
        PackageOutcome outcome = BuildPackage(request);
        Post(notifyWindow, WM_PACKAGE_DONE{request.kind, request.date, std::move(outcome)});
    });
}

WorkerId StartWebsiteGeneration(WebsiteRequest request, WindowHandle notifyWindow) {
    return ProgramWorkers().Start([request = std::move(request), notifyWindow](std::stop_token stop) mutable {
        request.stop = std::move(stop);
        request.progress = [notifyWindow](std::size_t copied, std::size_t count) {
            // The website already reports a number done, posted unchanged.
            PostProgress(notifyWindow, copied, count);
        };
        Post(notifyWindow, WM_WEBSITE_DONE{GenerateWebsite(request)});
    });
}

}  // namespace kelvara
