#include "publishing/PackageWorker.h"

#include <ctime>
#include <memory>
#include <utility>

namespace kelvara {
namespace {

void PostProgress(WindowHandle window, std::size_t done, std::size_t count) {
    PostMessage(window, WM_PACKAGE_PROGRESS, static_cast<WPARAM>(done), static_cast<LPARAM>(count));
}

}  // namespace

WorkerId StartPackageBuild(PackageRequest request, WindowHandle notifyWindow) {
    if (request.date.empty()) request.date = PackageDate(std::time(nullptr));
    return ProgramWorkers().Start([request = std::move(request), notifyWindow](std::stop_token stop) mutable {
        request.stop = std::move(stop);
        request.progress = [notifyWindow](std::size_t index, std::size_t count) {
            PostProgress(notifyWindow, index + 1, count);
        };
        auto end = std::make_unique<PackageEnd>();
        end->kind = request.kind;
        end->date = request.date;
        end->outcome = BuildPackage(request);
        PostMessage(notifyWindow, WM_PACKAGE_DONE, 0, 0, std::move(end));
    });
}

WorkerId StartWebsiteGeneration(WebsiteRequest request, WindowHandle notifyWindow) {
    return ProgramWorkers().Start([request = std::move(request), notifyWindow](std::stop_token stop) mutable {
        request.stop = std::move(stop);
        request.progress = [notifyWindow](std::size_t copied, std::size_t count) {
            PostProgress(notifyWindow, copied, count);
        };
        auto end = std::make_unique<WebsiteEnd>();
        end->result = GenerateWebsite(request);
        PostMessage(notifyWindow, WM_WEBSITE_DONE, 0, 0, std::move(end));
    });
}

}  // namespace kelvara
