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

// What a LatestRequest's worker posts to its inbox: the result of request number `request`,
// or a part of it handed over before the end.
template <class Result>
struct WM_LATEST_RESULT {
    std::uint64_t request = 0;
    Result result;
    // False for a part: the request stays under way.
    bool last = true;
};

template <class Result>
class LatestRequest {
public:
    // Runs on the worker; it must hold its own copies of what it reads, and may end early
    // once its stop token is asked to stop (its result is then dropped).
    using Work = std::function<Result(std::stop_token)>;
    // Hands a part of the result over before the work ends; false once it is no longer wanted
    // (stopped, or the request's inbox has gone), when the work may end at once.
    using Deliver = std::function<bool(Result part)>;
    // Work that hands its result over in parts as it goes (a folder's thumbnails), then ends
    // the request with what it returns.
    using PartsWork = std::function<Result(std::stop_token, const Deliver& deliver)>;
    // Called on the thread that made the request with each part, then the result, of the
    // latest request.
    using Arrived = std::function<void(Result& result)>;

    explicit LatestRequest(Arrived arrived) : arrived_(std::move(arrived)) {
        inbox_.template On<WM_LATEST_RESULT<Result>>([this](WM_LATEST_RESULT<Result>& message) {
            if (message.request != latest_) return;  // a newer request, or Drop, replaced it
            if (message.last) {
                latest_ = 0;
                worker_ = kNoWorker;
            }
            if (arrived_) arrived_(message.result);
        });
    }
    ~LatestRequest() { Drop(); }
    LatestRequest(const LatestRequest&) = delete;
    LatestRequest& operator=(const LatestRequest&) = delete;

    // Runs work on a worker, dropping the request under way. False when no worker could start
    // (the program is closing): nothing will arrive.
    bool Request(Work work) {
        return RequestInParts([work = std::move(work)](std::stop_token stop, const Deliver&) { return work(stop); });
    }
    // As Request, for work that hands over parts: each arrives as a result does, in order,
    // and the request stays under way until the work returns.
    bool RequestInParts(PartsWork work) {
        Drop();
        const std::uint64_t request = ++last_;
        const WindowHandle window = inbox_.Handle();
        worker_ = ProgramWorkers().Start([window, request, work = std::move(work)](std::stop_token stop) {
            const Deliver deliver = [window, request, &stop](Result part) {
                return !stop.stop_requested() && Post(window, WM_LATEST_RESULT<Result>{request, std::move(part), false});
            };
            Result result = work(stop, deliver);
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
    // The number of the latest request, and its worker (kNoWorker when none could start), so
    // tests can post as it would and wait for it.
    std::uint64_t LastRequest() const { return last_; }
    WorkerId Worker() const { return worker_; }
    WindowHandle Handle() const { return inbox_.Handle(); }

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
