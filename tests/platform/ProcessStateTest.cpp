// The listener that holds every test to the process-wide state it found
// (tests/support/ProcessState.h), run around a change made on purpose: the change fails the
// test by name and is put back.
#include "tests/support/ProcessState.h"

#include "platform/RegistryStore.h"
#include "platform/ui/Resources.h"
#include "tests/support/TestSupport.h"

#include <QImageReader>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

// The listener under test; static, as the failure-catching macro reaches no locals.
std::unique_ptr<testing::TestEventListener>& Listener() {
    static std::unique_ptr<testing::TestEventListener> listener;
    return listener;
}

const testing::TestInfo& ThisTest() { return *testing::UnitTest::GetInstance()->current_test_info(); }

struct Case {
    const char* name;
    std::function<void()> change;
    const char* reported;  // in the failure message
    std::function<bool()> putBack;
};

TEST(ProcessStateListener, StateATestLeavesChangedFailsItAndIsPutBack) {
    const std::string folder = std::filesystem::current_path().string();
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // A locale every system has, other than the one in use.
    static const std::string otherLocale = locale == "C" ? "C.UTF-8" : "C";
    const int allocationLimit = QImageReader::allocationLimit();
    TempDir elsewhere;
    const Case cases[] = {
        {"a variable set", [] { ::setenv("KELVARA_LEFT_BEHIND", "1", 1); }, "KELVARA_LEFT_BEHIND=1",
         [] { return std::getenv("KELVARA_LEFT_BEHIND") == nullptr; }},
        {"a variable removed", [] { ::unsetenv("KELVARA_PRESENT"); }, "-KELVARA_PRESENT",
         [] { return std::getenv("KELVARA_PRESENT") != nullptr; }},
        {"the working folder", [&] { std::filesystem::current_path(elsewhere.Path()); }, "the working folder",
         [&] { return std::filesystem::current_path().string() == folder; }},
        {"the locale", [] { std::setlocale(LC_ALL, otherLocale.c_str()); }, "the locale",
         [&] { return locale == std::setlocale(LC_ALL, nullptr); }},
        {"the registry override", [] { RegistryStore::OverrideCurrentUser(RegistryStore::CreateInMemory()); },
         "the override of the current user's registry", [] { return RegistryStore::CurrentUserOverride() == nullptr; }},
        {"a resource", [] { RegisterResource("LEFT", 1, [] { return std::optional<std::string>("x"); }); },
         "LEFT/1", [] { return !HasResource("LEFT", 1); }},
        {"the image reader's limit", [] { QImageReader::setAllocationLimit(1); }, "1 MB",
         [&] { return QImageReader::allocationLimit() == allocationLimit; }},
    };
    const ScopedEnvironment present("KELVARA_PRESENT", "1");
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Listener() = ProcessStateListener();
        Listener()->OnTestStart(ThisTest());
        item.change();
        EXPECT_NONFATAL_FAILURE(Listener()->OnTestEnd(ThisTest()), item.reported);
        EXPECT_TRUE(item.putBack());
    }
    Listener().reset();
}

TEST(ProcessStateListener, StateLeftAsItWasPassesAndResetStateIsPutBackSilently) {
    static int counter = 0;
    static const bool listed = ResetAfterEachTest(counter);
    ASSERT_TRUE(listed);
    Listener() = ProcessStateListener();
    counter = 1;
    Listener()->OnTestStart(ThisTest());
    // Changed and changed back: nothing to report.
    ::setenv("KELVARA_PUT_BACK", "1", 1);
    ::unsetenv("KELVARA_PUT_BACK");
    counter = 7;
    Listener()->OnTestEnd(ThisTest());
    EXPECT_FALSE(HasFailure());
    EXPECT_EQ(counter, 1);
    Listener().reset();
}

// A worker a test left running stands for what settles: it still writes the state it shares,
// and puts back what it changed, only when it is joined. The steps listed are process-wide,
// so they act only while this test arms them.
TEST(ProcessStateListener, SettleStepsRunFirstInTheOrderListed) {
    static std::vector<std::string>* seen = nullptr;
    static int shared = 0;
    static const bool listed = ResetAfterEachTest(shared) && SettleAfterEachTest([] {
                                   if (seen == nullptr) return;
                                   seen->push_back("joined, shared " + std::to_string(shared));
                                   shared = 9;
                                   ::unsetenv("KELVARA_WORKER_RUNNING");
                               }) && SettleAfterEachTest([] {
                                   if (seen != nullptr) seen->push_back("second step");
                               });
    ASSERT_TRUE(listed);
    std::vector<std::string> steps;
    Listener() = ProcessStateListener();
    shared = 1;
    Listener()->OnTestStart(ThisTest());
    ::setenv("KELVARA_WORKER_RUNNING", "1", 1);
    shared = 7;
    seen = &steps;
    Listener()->OnTestEnd(ThisTest());
    seen = nullptr;
    // The environment was checked after the join put it back, and the shared value was put
    // back after the worker's last write.
    EXPECT_FALSE(HasFailure());
    EXPECT_EQ(steps, (std::vector<std::string>{"joined, shared 7", "second step"}));
    EXPECT_EQ(shared, 1);
    Listener().reset();
}

}  // namespace
}  // namespace kelvara::test
