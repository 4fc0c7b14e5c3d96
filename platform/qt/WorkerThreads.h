// The registry of worker threads.
//
// Every worker thread of the program is started here, so that at exit the program can ask all
// of them to stop and wait for them before anything they use is destroyed. A worker receives a
// std::stop_token; long loops test it (next to any run-specific cancel flag) and return early.
// Workers talk to windows only through the channel (Post, Channel.h) and share only atomics.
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

class WorkerThreads {
public:
    using Work = std::function<void(std::stop_token)>;

    WorkerThreads() = default;
    // Shuts down: asks every worker to stop and waits for all of them.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts a thread running work. kNoWorker once Shutdown has begun. An exception that
    // escapes work is reported on stderr and ends only that worker.
    WorkerId Start(Work work);

    // Sets the worker's stop token; false when the id names no registered worker.
    bool RequestStop(WorkerId worker);
    void RequestStopAll();

    // Waits until the worker has ended. Returns at once for an unknown or already joined id,
    // and (returning false) when called from the worker itself.
    bool Join(WorkerId worker);
    // Waits for every worker, also for those started meanwhile; the calling worker is skipped.
    void JoinAll();
    // Refuses new workers, asks all to stop and joins them.
    void Shutdown();

    bool IsRunning(WorkerId worker) const;
    std::size_t RunningCount() const;

private:
    struct Worker;

    std::shared_ptr<Worker> Find(WorkerId worker) const;
    void Forget(WorkerId worker);

    mutable std::mutex mutex_;
    std::unordered_map<WorkerId, std::shared_ptr<Worker>> workers_;
    WorkerId next_ = 1;
    bool shuttingDown_ = false;
};

// The program's registry; the application shuts it down before it leaves main.
WorkerThreads& ProgramWorkers();

}  // namespace kelvara
