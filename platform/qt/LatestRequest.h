// Work for a window made on a program worker, the latest request only: a newer request makes
// the one before it unwanted (its worker is asked to stop and never waited for), and a result
// or a report that arrives after a newer request was made, or after Drop, is freed unseen. The
// worker shares nothing with the window but the handle of the request's own inbox; the window
// (and the request) may go while a worker runs, whose result then finds no receiver and is
// freed.
//
// Two ways to go on while a request runs:
// - RequestOverlap::StartAtOnce: a request starts its worker at once, beside the unwanted one.
// - RequestOverlap::QueueOne: a request waits until the unwanted worker has ended (its end
//   arrives on this thread) and then starts; a later request takes the waiting one's place.
//   Work that holds much memory or a file (a large decode) thus runs once at a time, and a
//   request made key by key starts at most one worker beside the one in hand.
//
// The work may report pieces of its result as it goes (`Report`), which reach `Reported` in
// order and before the result; Interrupt asks the work to end early and still hands over
// what it reports and returns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// A piece of request number `request`'s result, posted while it runs.
template <class Piece>
struct WM_LATEST_REPORT {
    std::uint64_t request = 0;
    Piece piece;
};

// The piece type of work that reports nothing on the way.
struct NoReport {};

enum class RequestOverlap { StartAtOnce, QueueOne };

template <class Result, class Piece = NoReport>
class LatestRequest {
public:
    // Posts a piece of the result to the window; callable from the worker only.
    using Report = std::function<void(Piece piece)>;
    // Runs on the worker; it must hold its own copies of what it reads, and may end early
    // once its stop token is asked to stop (the result of unwanted work is then dropped).
    using Work = std::function<Result(std::stop_token)>;
    using ReportingWork = std::function<Result(std::stop_token, const Report& report)>;
    // Called on the thread that made the request with the latest request's result and pieces.
    using Arrived = std::function<void(Result& result)>;
    using Reported = std::function<void(Piece& piece)>;

    explicit LatestRequest(Arrived arrived, RequestOverlap overlap = RequestOverlap::StartAtOnce)
        : arrived_(std::move(arrived)), overlap_(overlap) {
        inbox_.template On<WM_LATEST_RESULT<Result>>([this](WM_LATEST_RESULT<Result>& message) { OnResult(message); });
        inbox_.template On<WM_LATEST_REPORT<Piece>>([this](WM_LATEST_REPORT<Piece>& message) {
            if (message.request == running_ && wanted_ && reported_) reported_(message.piece);
        });
    }
    ~LatestRequest() { Drop(); }
    LatestRequest(const LatestRequest&) = delete;
    LatestRequest& operator=(const LatestRequest&) = delete;

    void SetReported(Reported reported) { reported_ = std::move(reported); }

    // Runs work on a worker; the request under way is no longer wanted. False when no worker
    // could start (the program is closing): nothing will arrive. A queued request is true
    // until its turn comes.
    bool Request(Work work) {
        return Request(ReportingWork([work = std::move(work)](std::stop_token stop, const Report&) { return work(stop); }));
    }
    bool Request(ReportingWork work) {
        waiting_.reset();
        if (overlap_ == RequestOverlap::QueueOne && running_ != 0) {
            Unwant();
            waiting_ = std::move(work);
            return true;
        }
        Unwant();
        return Start(std::move(work));
    }

    // No request is wanted any more: the waiting one is forgotten and the worker under way is
    // asked to stop, never waited for.
    void Drop() {
        waiting_.reset();
        Unwant();
    }

    // The work under way is asked to end early; what it reports and returns still arrives.
    void Interrupt() {
        if (running_ != 0 && wanted_) ProgramWorkers().RequestStop(worker_);
    }

    // A request is wanted and its result has not arrived yet.
    bool Pending() const { return (running_ != 0 && wanted_) || waiting_.has_value(); }
    // A worker was started whose end has not arrived yet (wanted or not).
    bool Running() const { return running_ != 0; }

private:
    void Unwant() {
        if (running_ == 0 || !wanted_) return;
        wanted_ = false;
        ProgramWorkers().RequestStop(worker_);
    }

    bool Start(ReportingWork work) {
        const std::uint64_t request = ++last_;
        const WindowHandle window = inbox_.Handle();
        // Every worker posts its end, stopped or not: a queued request waits for it.
        worker_ = ProgramWorkers().Start([window, request, work = std::move(work)](std::stop_token stop) {
            const Report report = [window, request](Piece piece) {
                Post(window, WM_LATEST_REPORT<Piece>{request, std::move(piece)});
            };
            Post(window, WM_LATEST_RESULT<Result>{request, work(stop, report)});
        });
        running_ = worker_ == kNoWorker ? 0 : request;
        wanted_ = running_ != 0;
        return wanted_;
    }

    void OnResult(WM_LATEST_RESULT<Result>& message) {
        if (message.request != running_) return;  // a worker a newer one took the place of
        running_ = 0;
        worker_ = kNoWorker;
        if (std::exchange(wanted_, false)) {
            if (arrived_) arrived_(message.result);
            return;
        }
        // Unwanted: its end makes room for the request that waited for it.
        if (waiting_) {
            ReportingWork next = std::move(*waiting_);
            waiting_.reset();
            Start(std::move(next));
        }
    }

    Arrived arrived_;
    Reported reported_;
    RequestOverlap overlap_;
    // Numbers of this object's requests; its inbox takes no other's results.
    std::uint64_t last_ = 0;
    // The request whose worker's end has not arrived (0: none), its worker, and whether its
    // result is still wanted.
    std::uint64_t running_ = 0;
    WorkerId worker_ = kNoWorker;
    bool wanted_ = false;
    std::optional<ReportingWork> waiting_;
    // Last, so it goes first: no result arrives into a request that is going.
    Inbox inbox_;
};

}  // namespace kelvara
