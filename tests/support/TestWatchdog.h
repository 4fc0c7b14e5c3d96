// A deadline for every test of a binary, so a hung test is never silent: when a test runs past
// it, the watchdog prints the test's name and the stack of every thread of the process (taken
// with gdb), kills the programs the test started (ChildProcess.h) and ends the binary with a
// failure. ctest's own timeout stays behind it as the last resort.
//
// The deadline is kDefaultTestDeadline, or KELVARA_TEST_DEADLINE seconds when set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace testing {
class TestEventListener;
}

namespace kelvara::test {

// Far above what any test takes under AddressSanitizer on a loaded machine, and with the
// 90 s gdb is given for the stacks still below ctest's timeout of a test (300 s), so the
// watchdog's report comes out before ctest kills the binary.
inline constexpr std::chrono::seconds kDefaultTestDeadline{180};
inline constexpr std::chrono::seconds kStackReportDeadline{90};

class TestWatchdog {
public:
    TestWatchdog();
    ~TestWatchdog();
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

    // Starts the clock for `what` (a test's name); a later Arm or Disarm stops it.
    void Arm(const std::string& what);
    void Disarm();

    // A listener that arms the watchdog when a test starts and disarms it when it ends; the
    // watchdog must outlive the run.
    std::unique_ptr<testing::TestEventListener> Listener();

    std::chrono::seconds Deadline() const { return deadline_; }

private:
    void Watch();

    std::chrono::seconds deadline_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_;
    std::chrono::steady_clock::time_point until_;
    bool armed_ = false;
    bool ending_ = false;
    std::thread thread_;
};

// Writes the stack of every thread of this process to standard error (through gdb; without
// it, each thread's name and kernel wait channel).
void PrintAllThreadStacks();

}  // namespace kelvara::test
