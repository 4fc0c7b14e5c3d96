#include "forms/ResultPageWorker.h"

#include <atomic>
#include <utility>

namespace kelvara {
namespace {

std::uint64_t NextRequestNumber() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1) + 1;
}

}  // namespace

ResultPageWorker::ResultPageWorker(Ready ready) : ready_(std::move(ready)) {
    inbox_.On<WM_RESULT_PAGE_READY>([this](WM_RESULT_PAGE_READY& page) {
        if (page.request != latest_) return;  // a newer request replaced it
        latest_ = 0;
        worker_ = kNoWorker;
        if (ready_) ready_(page.html);
    });
}

ResultPageWorker::~ResultPageWorker() { Drop(); }

void ResultPageWorker::Drop() {
    if (latest_ == 0) return;
    latest_ = 0;
    ProgramWorkers().RequestStop(std::exchange(worker_, kNoWorker));
}

bool ResultPageWorker::Request(Make make) {
    Drop();
    const std::uint64_t request = NextRequestNumber();
    const WindowHandle window = inbox_.Handle();
    worker_ = ProgramWorkers().Start([window, request, make = std::move(make)](std::stop_token stop) {
        std::string html = make();
        if (!stop.stop_requested()) Post(window, WM_RESULT_PAGE_READY{request, std::move(html)});
    });
    latest_ = worker_ == kNoWorker ? 0 : request;
    return latest_ != 0;
}

}  // namespace kelvara
