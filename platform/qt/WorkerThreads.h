// The registry of worker threads.
//
// Every worker thread of the program is started here, so that at exit the program can ask all
// of them to stop. A worker receives a std::stop_token; long loops test it (next to any
// run-specific cancel flag) and return early. Workers talk to windows only through the channel
// (Post, Channel.h) and share only atomics.
//
// What the exit does with a worker is said when it starts (AtExit). Work that writes (a batch
// run, a turn, a package, an upload, a website) is joined, so nothing is left half-written.
// Work that only reads (folder listings and searches, thumbnail and preview decodes, result
// pages) is abandoned: asked to stop and not waited for, since a read of a mount that does not
// answer may never return, and what it would have found is wanted by nobody once the windows
// have gone. The program then ends without destroying what such a worker may still use
// (shell/Application.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <unordered_map>

namespace kelvara {

using WorkerId = std::uint64_t;
inline constexpr WorkerId kNoWorker = 0;

// What Shutdown does with a worker: waits for it, or only asks it to stop.
enum class AtExit { Join, Abandon };

class WorkerThreads {
public:
    using Work = std::function<void(std::stop_token)>;

    WorkerThreads() = default;
    // Asks every worker to stop and waits for all of them, abandoned ones included: nothing may
    // run on with a registry that is gone. (The program's registry is never destroyed.)
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts a thread running work, which Shutdown joins or abandons as atExit says. kNoWorker
    // once Shutdown has begun. An exception that escapes work is reported on stderr and ends
    // only that worker.
    WorkerId Start(Work work, AtExit atExit = AtExit::Join);

    // Sets the worker's stop token; false when the id names no registered worker.
    bool RequestStop(WorkerId worker);
    void RequestStopAll();

    // Waits until the worker has ended. Returns at once for an unknown or already joined id,
    // and (returning false) when called from the worker itself.
    bool Join(WorkerId worker);
    // Waits for every worker of either kind, also for those started meanwhile; the calling
    // worker is skipped.
    void JoinAll();
    // Refuses new workers, asks all to stop and joins those started to be joined; returns
    // without waiting for the abandoned ones.
    void Shutdown();

    bool IsRunning(WorkerId worker) const;
    std::size_t RunningCount() const;
    // Workers started to be abandoned whose work has not returned yet.
    std::size_t RunningAbandoned() const;

private:
    struct Worker;

    std::shared_ptr<Worker> Find(WorkerId worker) const;
    void Forget(WorkerId worker);
    // Joins the workers that `pick` selects until none is left, started meanwhile included.
    template <class Pick>
    void JoinWhere(Pick pick);

    mutable std::mutex mutex_;
    std::unordered_map<WorkerId, std::shared_ptr<Worker>> workers_;
    WorkerId next_ = 1;
    bool shuttingDown_ = false;
};

// The program's registry. It is never destroyed, so an abandoned worker may use it until the
// process ends; the application shuts it down before it leaves main.
WorkerThreads& ProgramWorkers();

}  // namespace kelvara
