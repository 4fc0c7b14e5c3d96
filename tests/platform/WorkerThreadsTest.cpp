/*
 * Tests for the WorkerThreads registry, which runs each callable on its own thread with a
 * std::stop_token and returns its WorkerId, or kNoWorker when it refuses. RequestStop and
 * RequestStopAll set the tokens, Join and JoinAll wait for threads to end, and Shutdown does both
 * and then refuses new workers. Most workers here block in WaitForStop, so every test asks them to
 * stop before joining; a join alone would wait forever. Workers started with AtExit::Abandon are
 * asked to stop by Shutdown but not waited for, while JoinAll and the destructor still wait for
 * them.
 */
#include "platform/qt/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kelvara::test {
namespace {

// Blocks the calling worker until its stop token is set.
void WaitForStop(const std::stop_token& token) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The predicate is never true, so only the stop_token overload ends this wait, by waking it
    // when a stop is requested; the mutex and variable stay local because no other thread notifies
    // them.
    stopped.wait(lock, token, [] { return false; });
}

TEST(WorkerThreadsTest, StopReachesEveryWorkerAndJoinAllWaitsForThem) {
    WorkerThreads workers;
    constexpr int kWorkers = 4;
    std::atomic<int> ended = 0;
    for (int i = 0; i < kWorkers; ++i) {
        ASSERT_NE(workers.Start([&](std::stop_token token) {
            WaitForStop(token);
            ++ended;
        }), kNoWorker);
    }
    // All four are blocked in WaitForStop at this point, so the count is exactly four.
    EXPECT_EQ(workers.RunningCount(), static_cast<std::size_t>(kWorkers));

    // Stop comes first: each worker ends only once its token is set, so JoinAll alone would never
    // return.
    workers.RequestStopAll();
    workers.JoinAll();

    EXPECT_EQ(ended, kWorkers);
    EXPECT_EQ(workers.RunningCount(), 0u);
}

TEST(WorkerThreadsTest, StopAndJoinAffectOnlyTheNamedWorker) {
    WorkerThreads workers;
    std::atomic<bool> firstEnded = false;
    const WorkerId first = workers.Start([&](std::stop_token token) {
        WaitForStop(token);
        firstEnded = true;
    });
    const WorkerId second = workers.Start([](std::stop_token token) { WaitForStop(token); });

    EXPECT_TRUE(workers.RequestStop(first));
    EXPECT_TRUE(workers.Join(first));

    EXPECT_TRUE(firstEnded);
    EXPECT_FALSE(workers.IsRunning(first));
    EXPECT_TRUE(workers.IsRunning(second));
    // Join removes the worker, so a later RequestStop finds nothing and returns false, while a
    // second Join still returns true.
    EXPECT_FALSE(workers.RequestStop(first)) << "a joined worker is no longer registered";
    EXPECT_TRUE(workers.Join(first)) << "joining twice returns at once";
}

TEST(WorkerThreadsTest, JoinWaitsForTheWorkToEnd) {
    WorkerThreads workers;
    std::promise<void> go;
    int result = 0;  // plain memory: the join must order the worker's write before the read
    // The worker waits on the promise before writing, so the write can land after Start has
    // returned and Join must really wait for it.
    const WorkerId worker = workers.Start([&, started = go.get_future().share()](std::stop_token) {
        started.wait();
        result = 42;
    });
    go.set_value();
    workers.Join(worker);
    EXPECT_EQ(result, 42);
}

TEST(WorkerThreadsTest, JoinAllAlsoWaitsForWorkersStartedMeanwhile) {
    WorkerThreads workers;
    std::atomic<bool> laterEnded = false;
    workers.Start([&](std::stop_token token) {
        WaitForStop(token);
        // This Start runs after RequestStopAll and is still accepted, so JoinAll has to wait for a
        // worker registered while it is already waiting.
        workers.Start([&](std::stop_token) { laterEnded = true; });
    });
    workers.RequestStopAll();
    workers.JoinAll();
    EXPECT_TRUE(laterEnded);
}

TEST(WorkerThreadsTest, AWorkerCannotJoinItselfAndJoinAllSkipsIt) {
    WorkerThreads workers;
    std::promise<WorkerId> ownId;
    std::promise<bool> selfJoin;
    // The id is only known once Start returns, so it reaches the worker through a promise.
    const WorkerId worker = workers.Start([&, id = ownId.get_future().share()](std::stop_token) {
        const WorkerId self = id.get();
        // Called on its own thread, JoinAll returns instead of waiting for itself, and Join(self)
        // then gives false.
        workers.JoinAll();
        selfJoin.set_value(workers.Join(self));
    });
    ownId.set_value(worker);
    EXPECT_FALSE(selfJoin.get_future().get());
    workers.Join(worker);
}

TEST(WorkerThreadsTest, AnEscapingExceptionEndsOnlyThatWorker) {
    WorkerThreads workers;
    // The exception ends only this thread: Join returns, and the registry still starts and joins
    // the next worker.
    const WorkerId failing = workers.Start([](std::stop_token) { throw std::runtime_error("decoder failed"); });
    workers.Join(failing);
    std::atomic<bool> ran = false;
    workers.Join(workers.Start([&](std::stop_token) { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(WorkerThreadsTest, ShutdownStopsEveryWorkerAndRefusesNewOnes) {
    WorkerThreads workers;
    std::atomic<bool> ended = false;
    workers.Start([&](std::stop_token token) {
        WaitForStop(token);
        ended = true;
    });
    workers.Shutdown();
    EXPECT_TRUE(ended);
    // After Shutdown, Start refuses any further worker and returns kNoWorker.
    EXPECT_EQ(workers.Start([](std::stop_token) {}), kNoWorker);
}

// A read of a mount that does not answer ignores its stop token. Shutdown asks it to stop and
// returns without it, while a worker that writes, slow to stop, is still waited for.
TEST(WorkerThreadsTest, ShutdownJoinsWritersAndAbandonsReadersThatDoNotAnswer) {
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    std::atomic<bool> readerAsked = false;
    std::atomic<bool> writerDone = false;
    WorkerThreads workers;
    const WorkerId reader = workers.Start(
        [&, answered](std::stop_token token) {
            // The reader ignores its token and ends only once the promise is set, standing in for
            // a mount that does not answer.
            answered.wait();
            readerAsked = token.stop_requested();
        },
        AtExit::Abandon);
    const WorkerId writer = workers.Start([&](std::stop_token token) {
        WaitForStop(token);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // finishing the file in hand
        writerDone = true;
    });
    // Only workers started with AtExit::Abandon are counted, so the writer is not included.
    EXPECT_EQ(workers.RunningAbandoned(), 1u);

    // Shutdown waits for the writer's extra 50 ms but returns while the reader is still blocked.
    workers.Shutdown();

    EXPECT_TRUE(writerDone);
    EXPECT_FALSE(workers.IsRunning(writer));
    EXPECT_TRUE(workers.IsRunning(reader));
    EXPECT_EQ(workers.RunningAbandoned(), 1u);
    EXPECT_EQ(workers.Start([](std::stop_token) {}, AtExit::Abandon), kNoWorker);

    // Once it answers it finds it was asked to stop; the registry, going, waits for it.
    answer.set_value();
    // Unlike Shutdown, JoinAll also waits for the abandoned reader once it ends.
    workers.JoinAll();
    EXPECT_TRUE(readerAsked);
    EXPECT_EQ(workers.RunningAbandoned(), 0u);
}

// Nothing may run on with a registry that is gone: its end stops and joins workers of both
// kinds.
TEST(WorkerThreadsTest, DestroyingTheRegistryStopsAndJoinsItsWorkers) {
    std::atomic<int> ended = 0;
    {
        WorkerThreads workers;
        // One worker of each kind, both ended only by the destructor's stop, so the count at the
        // end is 2.
        for (const AtExit atExit : {AtExit::Join, AtExit::Abandon}) {
            workers.Start(
                [&](std::stop_token token) {
                    WaitForStop(token);
                    ++ended;
                },
                atExit);
        }
    }
    EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace kelvara::test
