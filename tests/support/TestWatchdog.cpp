/*
 * Keeps one deadline per test on a background thread that sleeps on `changed_` until the deadline
 * passes or `Arm`, `Disarm` or the destructor changes the shared fields, all guarded by `mutex_`.
 * The gtest listener drives it: each test start re-arms it with "Suite.Name" and each test end
 * disarms it. When an armed deadline passes, the thread prints the test's name and every thread's
 * stack, kills the child processes, and ends the process with a failure status.
 */
#include "tests/support/TestWatchdog.h"

#include "tests/support/ChildProcess.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

// `strtol` reads leading decimal digits, so "30s" gives 30 s, while "abc", "0" or "-5" give 0 or
// less and fall back to the default.
std::chrono::seconds DeadlineFromEnvironment() {
    if (const char* text = std::getenv("KELVARA_TEST_DEADLINE")) {
        const long seconds = std::strtol(text, nullptr, 10);
        if (seconds > 0) return std::chrono::seconds(seconds);
    }
    return kDefaultTestDeadline;
}

// An unopenable or empty file gives an empty string; `getline` drops the newline that /proc files
// end with.
std::string FirstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Without gdb: what the kernel says each thread waits in.
void PrintThreadWaits() {
    // If the task folder cannot be opened, nothing is printed.
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return;
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string id = entry->d_name;
        if (id == "." || id == "..") continue;
        const std::string folder = "/proc/self/task/" + id;
        std::fprintf(stderr, "thread %s (%s): waits in %s\n", id.c_str(), FirstLineOf(folder + "/comm").c_str(),
                     FirstLineOf(folder + "/wchan").c_str());
    }
    ::closedir(tasks);
}

class WatchdogListener : public ::testing::EmptyTestEventListener {
public:
    explicit WatchdogListener(TestWatchdog& watchdog) : watchdog_(watchdog) {}
    void OnTestStart(const ::testing::TestInfo& test) override {
        watchdog_.Arm(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { watchdog_.Disarm(); }

private:
    TestWatchdog& watchdog_;
};

}  // namespace

void PrintAllThreadStacks() {
    const std::string pid = std::to_string(::getpid());
    // gdb stops the whole process while it reads it, this thread too, so the deadline this
    // thread keeps cannot end a gdb that is stuck with the process stopped: timeout(1), a
    // process of its own, kills it, which lets the process go on.
    ProcessOptions options;
    // With 90 s for gdb this is 100 s, so `timeout` kills a stuck gdb well before `RunProcess`
    // gives up on it.
    options.deadline = kStackReportDeadline + std::chrono::seconds(10);
    const std::string seconds = std::to_string(kStackReportDeadline.count());
    const ProcessResult stacks = RunProcess({"timeout", "--signal=KILL", seconds, "gdb", "-nx", "-batch", "-p", pid,
                                             "-ex", "set pagination off", "-ex", "thread apply all bt"},
                                            options);
    // Exit code 0 alone is not enough: gdb can exit cleanly without attaching, so the output must
    // also show at least one "Thread ".
    if (stacks.ExitedWith(0) && stacks.output.find("Thread ") != std::string::npos) {
        std::fprintf(stderr, "%s\n", stacks.output.c_str());
    } else {
        std::fprintf(stderr, "gdb gave no stacks (%s): %s\n", stacks.Describe().c_str(), stacks.errors.c_str());
        PrintThreadWaits();
    }
    std::fflush(stderr);
}

// `thread_` is declared last, so every field `Watch` reads, `deadline_` included, is initialized
// before the thread starts.
TestWatchdog::TestWatchdog() : deadline_(DeadlineFromEnvironment()), thread_([this] { Watch(); }) {}

TestWatchdog::~TestWatchdog() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so `Watch` cannot miss it between its check and its wait.
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TestWatchdog::Arm(const std::string& what) {
    {
        std::lock_guard lock(mutex_);
        what_ = what;
        // A new `until_` also wakes `Watch`: its predicate compares against the copy it waited on,
        // so re-arming restarts the clock.
        until_ = std::chrono::steady_clock::now() + deadline_;
        armed_ = true;
    }
    changed_.notify_all();
}

void TestWatchdog::Disarm() {
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }
    changed_.notify_all();
}

std::unique_ptr<testing::TestEventListener> TestWatchdog::Listener() { return std::make_unique<WatchdogListener>(*this); }

void TestWatchdog::Watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (ending_) return;
        if (!armed_) {
            // A spurious wake-up only loops back to the checks.
            changed_.wait(lock);
            continue;
        }
        const auto until = until_;
        // `wait_until` with a predicate returns true when something changed and false only on
        // timeout. For example, test A armed until T and then test B armed until T' makes the
        // predicate true, and the loop waits again for T'.
        if (changed_.wait_until(lock, until, [&] { return ending_ || !armed_ || until_ != until; })) continue;
        const std::string what = what_;
        // Unlocked so `Arm` or `Disarm` from the test thread does not block while the report runs.
        lock.unlock();
        std::fprintf(stderr, "\n[ DEADLINE ] %s has run for %lld s without ending; the stacks of every thread follow.\n",
                     what.c_str(), static_cast<long long>(deadline_.count()));
        std::fflush(stderr);
        PrintAllThreadStacks();
        KillAllChildProcesses();
        std::fprintf(stderr, "[ DEADLINE ] %s: the test binary ends here as failed.\n", what.c_str());
        std::fflush(stderr);
        std::fflush(stdout);
        // `_Exit` runs no `atexit` handlers or static destructors, so the streams are flushed
        // first, and this watchdog's destructor, which would join this thread, never runs.
        std::_Exit(EXIT_FAILURE);
    }
}

}  // namespace kelvara::test
