// Programs a test starts: each runs in a process group of its own, under a deadline. When the
// deadline passes, when the object that owns it goes (a failed assertion returned early), or
// when the test binary's watchdog gives up on a hung test, the whole group is killed, so
// nothing a test starts can outlive it or hang the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace kelvara::test {

// Long enough for a program under AddressSanitizer on a loaded machine; a program that has
// not ended by then is taken as hung.
inline constexpr std::chrono::seconds kProcessDeadline{120};

struct ProcessOptions {
    // Changes to this process's environment for the child: "NAME=value" sets a variable, a
    // bare "NAME" removes it.
    std::vector<std::string> environment;
    std::string input;  // written to the child's standard input, which is then closed
    std::chrono::milliseconds deadline = kProcessDeadline;
};

struct ProcessResult {
    bool started = false;
    bool timedOut = false;  // killed at the deadline
    int exitCode = -1;      // -1 unless the program exited by itself
    int signal = 0;         // the signal that ended it, if one did
    std::string output;
    std::string errors;

    bool ExitedWith(int code) const { return started && !timedOut && signal == 0 && exitCode == code; }
    // "exit 3", "signal 11", "killed after 120 s", "not started: ...": for failure messages.
    std::string Describe() const;
};

// Runs program (argument 0 is the program's path) and waits for it, reading its output, until
// it ends or the deadline passes.
ProcessResult RunProcess(const std::vector<std::string>& arguments, const ProcessOptions& options = {});
// Runs a command line through /bin/sh -c, in the same way.
ProcessResult RunShellCommand(const std::string& command, const ProcessOptions& options = {});

// A path quoted for the shell.
std::string ShellQuoted(const std::string& text);

// A program that runs beside the test (a server): started at construction with pipes to its
// standard input and output; its standard error stays the test's. The destructor closes the
// pipes and gives it `deadline` to end before killing its group.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds deadline = kProcessDeadline);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // The next line of its standard output without the line break; empty once it has closed
    // its output or when no line comes before the deadline (it is then killed).
    std::string ReadLine();
    // Closes its standard input; many servers end on that.
    void CloseInput();
    // Closes its input and waits for it to end; killed at the deadline. The rest of its
    // output is returned line by line.
    std::vector<std::string> Finish();
    void Kill();

private:
    void Reap(bool kill);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::chrono::milliseconds deadline_;
};

// Kills the process group of every child still running; the watchdog calls it before it
// ends a hung test binary.
void KillAllChildProcesses();

}  // namespace kelvara::test
