/*
 * Keeps a map from ids to worker records under one mutex. Each record holds a jthread, its exit
 * policy and a shared future that the thread makes ready once the work has returned. Start prunes
 * finished records and refuses work once Shutdown has set the flag. Join waits on the future, then
 * drops the record; the jthread's destructor, run when the last shared_ptr goes, requests stop and
 * joins. Records are always released after the mutex is unlocked, so a blocking join never holds
 * the registry. JoinWhere scans again until its pick selects nothing, so workers started meanwhile
 * are waited for too.
 */
#include "platform/qt/WorkerThreads.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace kelvara {

struct WorkerThreads::Worker {
    AtExit atExit = AtExit::Join;
    std::jthread thread;
    std::shared_future<void> done;  // ready once the work has returned

    // Polls without waiting. Ready means the work has returned, but the thread may still be
    // ending, so destroying a finished record can still wait briefly.
    bool Finished() const { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

namespace {

// An escaping exception would end the whole process through std::terminate.
void RunGuarded(const WorkerThreads::Work& work, std::stop_token token) {
    try {
        work(std::move(token));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvara: a worker thread ended by an exception: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "kelvara: a worker thread ended by an unknown exception\n");
    }
}

}  // namespace

WorkerThreads::~WorkerThreads() {
    Shutdown();
    JoinAll();
}

WorkerId WorkerThreads::Start(Work work, AtExit atExit) {
    // Declared before the lock so it is destroyed after the lock is released: the jthreads it
    // holds are joined without holding mutex_.
    std::vector<std::shared_ptr<Worker>> finished;  // joined after the lock is released
    auto worker = std::make_shared<Worker>();
    worker->atExit = atExit;
    std::promise<void> done;
    worker->done = done.get_future().share();

    std::lock_guard lock(mutex_);
    // The worker and the unused promise are dropped here, so work never runs.
    if (shuttingDown_) return kNoWorker;
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->second->Finished()) {
            finished.push_back(std::move(it->second));
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    const WorkerId id = next_++;
    // The promise moves into the thread, so the future is ready only after RunGuarded returns,
    // whether or not the work threw.
    worker->thread = std::jthread([work = std::move(work), done = std::move(done)](std::stop_token token) mutable {
        RunGuarded(work, std::move(token));
        done.set_value();
    });
    workers_.emplace(id, std::move(worker));
    return id;
}

std::shared_ptr<WorkerThreads::Worker> WorkerThreads::Find(WorkerId worker) const {
    std::lock_guard lock(mutex_);
    const auto found = workers_.find(worker);
    return found == workers_.end() ? nullptr : found->second;
}

void WorkerThreads::Forget(WorkerId worker) {
    // Declared before the lock, so the record's jthread is joined after mutex_ is released.
    std::shared_ptr<Worker> removed;  // its thread is joined after the lock is released
    std::lock_guard lock(mutex_);
    const auto found = workers_.find(worker);
    if (found == workers_.end()) return;
    removed = std::move(found->second);
    workers_.erase(found);
}

bool WorkerThreads::RequestStop(WorkerId worker) {
    const std::shared_ptr<Worker> found = Find(worker);
    if (found == nullptr) return false;
    found->thread.request_stop();
    return true;
}

void WorkerThreads::RequestStopAll() {
    std::lock_guard lock(mutex_);
    for (auto& entry : workers_) entry.second->thread.request_stop();
}

bool WorkerThreads::Join(WorkerId worker) {
    const std::shared_ptr<Worker> found = Find(worker);
    if (found == nullptr) return true;
    // A worker waiting on its own future would never return, so it is refused instead.
    if (found->thread.get_id() == std::this_thread::get_id()) return false;
    // Waits outside the lock, so other callers can use the registry meanwhile. A second Join of
    // the same id also waits, then finds nothing left to forget.
    found->done.wait();
    Forget(worker);
    return true;
}

template <class Pick>
void WorkerThreads::JoinWhere(Pick pick) {
    for (;;) {
        std::vector<WorkerId> pending;
        {
            std::lock_guard lock(mutex_);
            for (const auto& entry : workers_) {
                // The calling worker must be skipped: its own Join returns false without removing
                // it, so the loop would otherwise never end.
                if (entry.second->thread.get_id() != std::this_thread::get_id() && pick(*entry.second)) {
                    pending.push_back(entry.first);
                }
            }
        }
        if (pending.empty()) return;
        for (const WorkerId worker : pending) Join(worker);
    }
}

void WorkerThreads::JoinAll() {
    JoinWhere([](const Worker&) { return true; });
}

void WorkerThreads::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
    }
    RequestStopAll();
    // Only Join workers are waited for. Abandoned ones stay registered with their stop requested,
    // and RunningAbandoned can still count them.
    JoinWhere([](const Worker& worker) { return worker.atExit == AtExit::Join; });
}

bool WorkerThreads::IsRunning(WorkerId worker) const {
    const std::shared_ptr<Worker> found = Find(worker);
    return found != nullptr && !found->Finished();
}

std::size_t WorkerThreads::RunningCount() const {
    std::lock_guard lock(mutex_);
    std::size_t running = 0;
    for (const auto& entry : workers_) running += entry.second->Finished() ? 0 : 1;
    return running;
}

std::size_t WorkerThreads::RunningAbandoned() const {
    std::lock_guard lock(mutex_);
    std::size_t running = 0;
    for (const auto& entry : workers_) running += entry.second->atExit == AtExit::Abandon && !entry.second->Finished() ? 1 : 0;
    return running;
}

WorkerThreads& ProgramWorkers() {
    // Never destroyed: a worker abandoned at exit may still call it while the process ends.
    static auto* workers = new WorkerThreads;
    return *workers;
}

}  // namespace kelvara
