// Work for a window made on a program worker, the latest request only: a request drops the one
// before it (asks its worker to stop and never waits for it), and a result that arrives after
// a newer request was made, or after Drop, is freed unseen. The worker shares nothing with the
// window but the handle of the request's own inbox; the window (and the request) may go while
// a worker runs, whose result then finds no receiver and is freed.
//
// A result that may be dropped at any moment is work that only reads: the program's exit
// abandons these workers (AtExit::Abandon) rather than waiting for them.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <utility>

#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara {

// What a LatestRequest's worker posts to its inbox: the result of request number `request`.
template <class Result>
struct WM_LATEST_RESULT {
    std::uint64_t request = 0;
    Result result;
};

template <class Result>
class LatestRequest {
public:
    // Runs on the worker; it must hold its own copies of what it reads, and may end early
    // once its stop token is asked to stop (its result is then dropped).
    using Work = std::function<Result(std::stop_token)>;
    // Called on the thread that made the request with the latest request's result.
    using Arrived = std::function<void(Result& result)>;

    explicit LatestRequest(Arrived arrived) : arrived_(std::move(arrived)) {
        inbox_.template On<WM_LATEST_RESULT<Result>>([this](WM_LATEST_RESULT<Result>& message) {
            if (message.request != latest_) return;  // a newer request, or Drop, replaced it
            latest_ = 0;
            worker_ = kNoWorker;
            if (arrived_) arrived_(message.result);
        });
    }
    ~LatestRequest() { Drop(); }
    LatestRequest(const LatestRequest&) = delete;
    LatestRequest& operator=(const LatestRequest&) = delete;

    // Runs work on a worker, dropping the request under way. False when no worker could start
    // (the program is closing): nothing will arrive.
    bool Request(Work work) {
        Drop();
        const std::uint64_t request = ++last_;
        const WindowHandle window = inbox_.Handle();
        worker_ = ProgramWorkers().Start([window, request, work = std::move(work)](std::stop_token stop) {
            Result result = work(stop);
            if (!stop.stop_requested()) Post(window, WM_LATEST_RESULT<Result>{request, std::move(result)});
        }, AtExit::Abandon);
        latest_ = worker_ == kNoWorker ? 0 : request;
        return latest_ != 0;
    }

    // The request under way is no longer wanted: its worker is asked to stop, never waited for.
    void Drop() {
        if (latest_ == 0) return;
        latest_ = 0;
        ProgramWorkers().RequestStop(std::exchange(worker_, kNoWorker));
    }

    // A request is under way and its result has not arrived yet.
    bool Pending() const { return latest_ != 0; }

private:
    Arrived arrived_;
    // Numbers of this object's requests; its inbox takes no other's results.
    std::uint64_t last_ = 0;
    // The request under way (0: none) and its worker.
    std::uint64_t latest_ = 0;
    WorkerId worker_ = kNoWorker;
    // Last, so it goes first: no result arrives into a request that is going.
    Inbox inbox_;
};

}  // namespace kelvara
