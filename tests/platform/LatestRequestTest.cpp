// Work of which only the latest request matters: what starts when, and what reaches the window.
#include "platform/qt/LatestRequest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

constexpr int kTimeoutMs = 30000;

// Work that stands in for a decode on a slow disk: it records that it started and then waits,
// whatever its stop token says, until the test lets it end.
class Gates {
public:
    ~Gates() {
        OpenAll();
        ProgramWorkers().JoinAll();
    }

    std::function<std::string(std::stop_token)> Work(const std::string& name) {
        return [this, name](std::stop_token) {
            std::unique_lock lock(mutex_);
            started_.push_back(name);
            changed_.notify_all();
            changed_.wait(lock, [&] { return all_ || open_.count(name) != 0; });
            return name;
        };
    }
    void Open(const std::string& name) {
        std::lock_guard lock(mutex_);
        open_.insert(name);
        changed_.notify_all();
    }
    void OpenAll() {
        std::lock_guard lock(mutex_);
        all_ = true;
        changed_.notify_all();
    }
    // The works that started, by name (workers started side by side start in any order).
    std::vector<std::string> Started() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> started = started_;
        std::sort(started.begin(), started.end());
        return started;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> open_;
    std::vector<std::string> started_;
    bool all_ = false;
};

// Lets every worker end and delivers what they posted.
void Settle() {
    ProgramWorkers().JoinAll();
    QCoreApplication::sendPostedEvents();
}

// Three requests, the first held on its worker: which start beside it, and which result is seen.
TEST(LatestRequestTest, ANewerRequestStartsAtOnceOrWaitsForTheOneInHand) {
    struct Case {
        RequestOverlap overlap;
        std::vector<std::string> startedWhileHeld;
        std::vector<std::string> startedInAll;
    };
    for (const Case& c : std::vector<Case>{
             {RequestOverlap::StartAtOnce, {"first", "second", "third"}, {"first", "second", "third"}},
             // The second waited and was replaced by the third before its turn came.
             {RequestOverlap::QueueOne, {"first"}, {"first", "third"}},
         }) {
        SCOPED_TRACE(static_cast<int>(c.overlap));
        Gates gates;
        std::vector<std::string> seen;
        LatestRequest<std::string> request([&](std::string& result) { seen.push_back(result); }, c.overlap);
        ASSERT_TRUE(request.Request(gates.Work("first")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return gates.Started().size() == 1; }, kTimeoutMs));
        gates.Open("second");
        gates.Open("third");
        ASSERT_TRUE(request.Request(gates.Work("second")));
        ASSERT_TRUE(request.Request(gates.Work("third")));
        if (c.overlap == RequestOverlap::StartAtOnce) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, kTimeoutMs));
        } else {
            // No worker starts beside the held one (a start is counted at once), nothing arrives.
            EXPECT_EQ(ProgramWorkers().RunningCount(), 1u);
            QCoreApplication::processEvents();
            EXPECT_TRUE(seen.empty());
            EXPECT_TRUE(request.Pending());
            EXPECT_TRUE(request.Running());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return gates.Started().size() == c.startedWhileHeld.size(); }, kTimeoutMs));
        EXPECT_EQ(gates.Started(), c.startedWhileHeld);

        gates.Open("first");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !request.Pending() && !request.Running(); }, kTimeoutMs));
        Settle();
        EXPECT_EQ(gates.Started(), c.startedInAll);
        EXPECT_EQ(seen, std::vector<std::string>{"third"});
    }
}

// Dropping forgets the waiting request and the result of the one in hand; a queued request made
// after the drop still waits for the dropped work to end, then arrives.
TEST(LatestRequestTest, ADroppedRequestNeverArrivesAndTheQueueWaitsForItsEnd) {
    Gates gates;
    std::vector<std::string> seen;
    LatestRequest<std::string> request([&](std::string& result) { seen.push_back(result); }, RequestOverlap::QueueOne);
    ASSERT_TRUE(request.Request(gates.Work("held")));
    ASSERT_TRUE(request.Request(gates.Work("waiting")));
    request.Drop();
    EXPECT_FALSE(request.Pending());
    EXPECT_TRUE(request.Running());  // its end has not been heard

    ASSERT_TRUE(request.Request(gates.Work("after")));
    gates.Open("after");
    EXPECT_EQ(ProgramWorkers().RunningCount(), 1u);  // "after" waits for "held" to end
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
    gates.Open("held");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, kTimeoutMs));
    Settle();
    EXPECT_EQ(gates.Started(), (std::vector<std::string>{"after", "held"}));
    EXPECT_EQ(seen, std::vector<std::string>{"after"});
}

// Pieces reported on the way arrive in order and before the result; Interrupt ends the work
// early and still hands over what it found, while an unwanted request's pieces are dropped.
TEST(LatestRequestTest, ReportedPiecesArriveBeforeTheResultAndSurviveAnInterrupt) {
    using Counting = LatestRequest<int, int>;
    std::vector<int> pieces;
    std::vector<int> results;
    Counting request([&](int& result) { results.push_back(result); });
    request.SetReported([&](int& piece) { pieces.push_back(piece); });
    // Reports three pieces, waits to be stopped, reports one more and returns how many it sent.
    const Counting::ReportingWork untilStopped = [](std::stop_token stop, const Counting::Report& report) {
        for (int piece = 0; piece < 3; ++piece) report(piece);
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait(lock, stop, [] { return false; });
        report(3);
        return 4;
    };

    ASSERT_TRUE(request.Request(untilStopped));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pieces.size() == 3; }, kTimeoutMs));
    EXPECT_TRUE(results.empty());
    request.Interrupt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !request.Pending(); }, kTimeoutMs));
    EXPECT_EQ(pieces, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(results, std::vector<int>{4});

    // Replaced: what the first still reports and returns after the second began is not seen.
    pieces.clear();
    results.clear();
    ASSERT_TRUE(request.Request(untilStopped));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pieces.size() == 3; }, kTimeoutMs));
    ASSERT_TRUE(request.Request([](std::stop_token) { return -1; }));
    Settle();
    EXPECT_EQ(pieces, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(results, std::vector<int>{-1});
}

// The window may go while its work runs: what the worker posts then finds no receiver.
TEST(LatestRequestTest, GoingWhileTheWorkRunsLeavesNothingToArrive) {
    for (const RequestOverlap overlap : {RequestOverlap::StartAtOnce, RequestOverlap::QueueOne}) {
        Gates gates;
        bool seen = false;
        {
            LatestRequest<std::string> request([&](std::string&) { seen = true; }, overlap);
            ASSERT_TRUE(request.Request(gates.Work("held")));
            ASSERT_TRUE(request.Request(gates.Work("waiting")));
        }
        gates.OpenAll();
        Settle();
        EXPECT_FALSE(seen);
    }
}

}  // namespace
}  // namespace kelvara::test
