// The tests' runner of other programs (tests/support/ChildProcess.h): what a program's end
// looks like, and that nothing a test starts outlives its deadline or its owner.
#include "tests/support/ChildProcess.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace kelvara::test {
namespace {

using std::chrono::milliseconds;

bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string status((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t state = status.rfind(')');
    return status.empty() || (state != std::string::npos && status.compare(state, 3, ") Z") == 0);
}

// The process whose id is written in `path` ends within seconds: it is gone, or a zombie
// whose new parent has not collected it yet. A kill takes effect when the killed process
// next runs, which on a loaded machine is not at once.
bool Gone(const std::string& path) {
    const pid_t pid = static_cast<pid_t>(std::stol(ReadFile(path)));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Ended(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

TEST(ChildProcessRun, ReportsHowTheProgramEnded) {
    struct Case {
        const char* command;
        std::string input;
        int exitCode;
        int signal;
        std::string output;
        const char* errors;
    };
    const Case cases[] = {
        {"exit 0", "", 0, 0, "", ""},
        {"exit 3", "", 3, 0, "", ""},
        {"kill -TERM $$", "", -1, SIGTERM, "", ""},
        {"printf 'out\\n'; printf 'err' >&2", "", 0, 0, "out\n", "err"},
        {"tr a-z A-Z", "bytes given on its input", 0, 0, "BYTES GIVEN ON ITS INPUT", ""},
        // A program that stops reading its input early ends the run, not the test binary.
        {"exit 4", std::string(1 << 20, 'x'), 4, 0, "", ""},
        // One that writes much before it reads: neither side may wait for the other.
        {"head -c 300000 /dev/zero | tr '\\0' a; cat >/dev/null", std::string(1 << 20, 'x'), 0, 0,
         std::string(300000, 'a'), ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.command);
        ProcessOptions options;
        options.input = item.input;
        const ProcessResult run = RunShellCommand(item.command, options);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, item.exitCode);
        EXPECT_EQ(run.signal, item.signal);
        EXPECT_EQ(run.output, item.output);
        EXPECT_EQ(run.errors, item.errors);
        EXPECT_EQ(run.ExitedWith(0), item.exitCode == 0 && item.signal == 0);
    }
}

TEST(ChildProcessRun, AProgramThatDoesNotEndIsKilledAtItsDeadlineWithWhatItStarted) {
    TempDir folder;
    ProcessOptions options;
    options.deadline = milliseconds(2000);
    // The background program keeps the output open: reading alone would never end.
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult run =
        RunShellCommand("sleep 100 & echo $! > " + ShellQuoted(folder / "background") + "; sleep 100", options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.ExitedWith(0));
    EXPECT_EQ(run.Describe(), "killed at its deadline");
    EXPECT_TRUE(Gone(folder / "background"));
}

TEST(ChildProcessRun, WhatItLeavesRunningAfterItEndsIsKilledToo) {
    TempDir folder;
    const ProcessResult run =
        RunShellCommand("sleep 100 >/dev/null 2>&1 & echo $! > " + ShellQuoted(folder / "background"));
    EXPECT_TRUE(run.ExitedWith(0)) << run.Describe();
    EXPECT_TRUE(Gone(folder / "background"));
}

TEST(ChildProcessRun, TheEnvironmentChangesReachOnlyTheChild) {
    const ScopedEnvironment kept("KELVARA_CHILD_KEPT", "as here");
    const ScopedEnvironment removed("KELVARA_CHILD_REMOVED", "here only");
    ProcessOptions options;
    options.environment = {"KELVARA_CHILD_SET=given", "KELVARA_CHILD_REMOVED"};
    const ProcessResult run = RunShellCommand(
        "printf '%s|%s|%s' \"$KELVARA_CHILD_KEPT\" \"$KELVARA_CHILD_SET\" \"${KELVARA_CHILD_REMOVED-unset}\"", options);
    EXPECT_EQ(run.output, "as here|given|unset");
    EXPECT_EQ(std::getenv("KELVARA_CHILD_SET"), nullptr);
}

TEST(ChildProcessRun, AMissingProgramIsNotStartedAndSaysSo) {
    const ProcessResult run = RunProcess({"/no/such/program"});
    EXPECT_FALSE(run.started);
    EXPECT_NE(run.Describe().find("/no/such/program"), std::string::npos) << run.Describe();
}

TEST(ChildProcessBeside, LinesComeInOrderAndTheRestWhenItFinishes) {
    ChildProcess child({"/bin/sh", "-c", "echo first; read line; echo \"got[$line]\"; echo last"});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReadLine(), "first");
    EXPECT_EQ(child.Finish(), (std::vector<std::string>{"got[]", "last"})) << "its input closed empty";
}

TEST(ChildProcessBeside, ALineThatNeverComesEndsTheWaitAndTheProgram) {
    TempDir folder;
    ChildProcess child({"/bin/sh", "-c", "echo $$ > " + ShellQuoted(folder / "pid") + "; exec sleep 100"},
                       milliseconds(2000));
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReadLine(), "");
    EXPECT_TRUE(Gone(folder / "pid"));
}

TEST(ChildProcessBeside, ItsOwnerGoingKillsItsGroup) {
    TempDir folder;
    {
        // Ignores the end of its input: only the kill at the owner's deadline ends it.
        ChildProcess child({"/bin/sh", "-c",
                            "sleep 100 & echo $! > " + ShellQuoted(folder / "background") + "; echo started; exec sleep 100"},
                           milliseconds(300));
        ASSERT_EQ(child.ReadLine(), "started");
    }
    EXPECT_TRUE(Gone(folder / "background"));
}

}  // namespace
}  // namespace kelvara::test
