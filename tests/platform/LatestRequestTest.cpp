// Work of which only the latest request matters, handed over in parts: the parts of the latest
// request arrive in order while it stays under way, and nothing of a dropped request arrives,
// not even what its worker had posted before it was dropped.
#include "platform/qt/LatestRequest.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

TEST(LatestRequestTest, PartsOfTheLatestRequestArriveInOrderAndADroppedOnesNever) {
    std::vector<std::string> arrived;
    LatestRequest<std::string> request([&](std::string& text) { arrived.push_back(text); });

    // The first request hands two parts over, then waits until let go.
    std::promise<void> posted;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(request.RequestInParts([&posted, released](std::stop_token stop, const auto& deliver) {
        deliver("first a");
        deliver("first b");
        posted.set_value();
        released.wait();
        // Asked to stop by then: a part is refused, and the end is not posted.
        EXPECT_TRUE(stop.stop_requested());
        EXPECT_FALSE(deliver("first late"));
        return std::string("first end");
    }));
    const WorkerId first = request.Worker();
    posted.get_future().wait();

    // Queued but not yet taken when the second request drops it.
    std::promise<void> middle;
    std::shared_future<void> atMiddle = middle.get_future().share();
    ASSERT_TRUE(request.RequestInParts([atMiddle](std::stop_token, const auto& deliver) {
        deliver("second a");
        atMiddle.wait();
        deliver("second b");
        return std::string("second end");
    }));
    const WorkerId second = request.Worker();
    release.set_value();
    ASSERT_TRUE(ProgramWorkers().Join(first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.empty(); }, 60000));
    EXPECT_EQ(arrived, std::vector<std::string>{"second a"});
    EXPECT_TRUE(request.Pending()) << "a part leaves the request under way";

    middle.set_value();
    ASSERT_TRUE(ProgramWorkers().Join(second));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(arrived, (std::vector<std::string>{"second a", "second b", "second end"}));
    EXPECT_FALSE(request.Pending());
}

// A request made as a whole is the same request with no parts: one result, then nothing is
// under way.
TEST(LatestRequestTest, AWholeRequestEndsWithItsOneResult) {
    std::vector<int> arrived;
    LatestRequest<int> request([&](int& value) { arrived.push_back(value); });
    ASSERT_TRUE(request.Request([](std::stop_token) { return 7; }));
    ASSERT_TRUE(ProgramWorkers().Join(request.Worker()));
    EXPECT_TRUE(request.Pending());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(arrived, std::vector<int>{7});
    EXPECT_FALSE(request.Pending());
}

}  // namespace
}  // namespace kelvara::test
