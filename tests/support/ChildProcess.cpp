/*
 * Starts test programs with posix_spawnp, each in a new process group of its own with pipes on its
 * standard descriptors, and ends them by killing that group. RunProcess feeds the child's input
 * without blocking and gathers its output and errors with poll until every pipe has closed or the
 * deadline passes; WaitForEnd then kills the group and reaps the child. ChildProcess keeps the
 * pipe to the child's input and buffers its output to hand out line by line; Finish and Kill both
 * end in Reap. Every spawned id stays in a mutex-guarded set until it is reaped, so
 * KillAllChildProcesses can reach any group still running.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

// ChildEnvironment copies this as the base of the child's environment.
extern char** environ;

namespace kelvara::test {
namespace {

using Clock = std::chrono::steady_clock;

// The groups of the children still running, for KillAllChildProcesses.
std::mutex& GroupsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<pid_t>& Groups() {
    static std::set<pid_t> groups;
    return groups;
}

// The child is made the leader of a new group (setpgroup 0), so its pid is also the group's id;
// that is what is stored and later killed as -group.
void Remember(pid_t group) {
    std::lock_guard lock(GroupsMutex());
    Groups().insert(group);
}

void Forget(pid_t group) {
    std::lock_guard lock(GroupsMutex());
    Groups().erase(group);
}

// Closes a descriptor once, and marks it closed.
void CloseOnce(int& descriptor) {
    // Setting -1 makes a second close harmless, and poll ignores a negative descriptor, so a
    // closed pipe end simply drops out of the watched set.
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

struct Pipe {
    int read = -1;
    int write = -1;
    bool Open() {
        int ends[2];
        // O_CLOEXEC keeps these ends out of every spawned program; the dup2 file actions give the
        // child copies on 0, 1 and 2, which do not carry the flag.
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        read = ends[0];
        write = ends[1];
        return true;
    }
    void Close() {
        CloseOnce(read);
        CloseOnce(write);
    }
};

// This process's environment with the changes of `changes` ("NAME=value" or "NAME").
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    for (const std::string& change : changes) {
        // With no '=', find gives npos and substr takes the whole text, so "HOME" and "HOME=/tmp"
        // both yield the name "HOME".
        const std::string name = change.substr(0, change.find('='));
        variables.erase(std::remove_if(variables.begin(), variables.end(),
                                       [&](const std::string& variable) {
                                           // Matching "NAME=" rather than the bare prefix keeps a
                                           // change to "PATH" from also removing "PATHEXT=...".
                                           return variable.compare(0, name.size() + 1, name + "=") == 0;
                                       }),
                        variables.end());
        // A bare name only removes; "NAME=value" removes every old entry of that name and appends
        // the new one once.
        if (change.find('=') != std::string::npos) variables.push_back(change);
    }
    return variables;
}

// The pointers point into texts, so texts must stay alive and unchanged until the spawn returns;
// the trailing null ends the array as exec requires.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program in a new process group with the given standard descriptors (-1 leaves
// one as this process's). SIGPIPE goes back to its default and no signal is blocked, whatever
// the test binary does with them. Returns the child's id, or -1 with `error` set.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environmentChanges,
            int input, int output, int errors, std::string& error) {
    if (arguments.empty()) {
        error = "no program named";
        return -1;
    }
    // A mutable copy, because PointersTo needs the non-const data() of each string.
    std::vector<std::string> argumentCopy = arguments;
    std::vector<std::string> variables = ChildEnvironment(environmentChanges);
    std::vector<char*> argv = PointersTo(argumentCopy);
    std::vector<char*> envp = PointersTo(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (errors >= 0) posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, hence strerror(failed)
    // below.
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = arguments[0] + ": " + std::strerror(failed);
        return -1;
    }
    // Recorded before returning so KillAllChildProcesses can kill it from here on.
    Remember(pid);
    return pid;
}

// Waits for the child to end until `until`, then kills its group: all of it at the deadline,
// and otherwise what it left running (a program started in the background). The child is
// reaped only after that, so its id (the group's) cannot have been reused by then.
void WaitForEnd(pid_t pid, Clock::time_point until, ProcessResult& result) {
    for (;;) {
        siginfo_t info{};
        // WNOHANG makes this a check, and WNOWAIT leaves the ended child unreaped, so its id still
        // names this group when kill(-pid) runs below.
        const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        // When nothing has ended yet, waitid with WNOHANG returns 0 and leaves si_pid zero, so the
        // loop goes on.
        if (waited == 0 && info.si_pid == pid) break;
        // On any error but EINTR it gives up without killing or reaping; result keeps exitCode -1
        // and signal 0.
        if (waited < 0 && errno != EINTR) {
            Forget(pid);
            return;
        }
        if (Clock::now() >= until) {
            result.timedOut = true;
            break;
        }
        ::poll(nullptr, 0, 5);
    }
    ::kill(-pid, SIGKILL);
    // Forgotten after the kill and before the reap, so the set never holds an id that has been
    // reaped.
    Forget(pid);
    int status = 0;
    // Retried only on EINTR; this blocks until the killed child is reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Clamped to 0..1,000,000 ms: a deadline already past gives 0, so poll returns at once, and a long
// one still fits in an int.
int Milliseconds(Clock::duration duration) {
    const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<long long>(count, 0, 1000 * 1000));
}

}  // namespace

std::string ProcessResult::Describe() const {
    if (!started) return "not started: " + errors;
    if (timedOut) return "killed at its deadline";
    if (signal != 0) return "ended by signal " + std::to_string(signal);
    return "exit " + std::to_string(exitCode);
}

ProcessResult RunProcess(const std::vector<std::string>& arguments, const ProcessOptions& options) {
    ProcessResult result;
    Pipe input, output, errors;
    // If any pipe fails, all three are closed; started stays false, so Describe gives "not
    // started: no pipes".
    if (!input.Open() || !output.Open() || !errors.Open()) {
        input.Close();
        output.Close();
        errors.Close();
        result.errors = "no pipes";
        return result;
    }
    std::string error;
    const pid_t pid = Spawn(arguments, options.environment, input.read, output.write, errors.write, error);
    // The parent closes the child's ends at once; while it held a write end itself, reading output
    // or errors would never see end-of-file.
    CloseOnce(input.read);
    CloseOnce(output.write);
    CloseOnce(errors.write);
    if (pid < 0) {
        input.Close();
        output.Close();
        errors.Close();
        result.errors = error;
        return result;
    }
    result.started = true;
    const Clock::time_point until = Clock::now() + options.deadline;
    std::size_t written = 0;
    // With no input the child sees end-of-file on its first read.
    if (options.input.empty()) CloseOnce(input.write);
    // A blocking write of more than the pipe holds would wait for a child that may never read
    // again, past the deadline.
    if (input.write >= 0) ::fcntl(input.write, F_SETFL, O_NONBLOCK);
    // The loop runs until all three descriptors are closed (-1) or the deadline passes; the child
    // may still be running afterwards.
    while ((output.read >= 0 || errors.read >= 0 || input.write >= 0) && Clock::now() < until) {
        // A closed descriptor is -1 here, which poll skips, leaving its revents 0.
        pollfd watched[3] = {{output.read, POLLIN, 0}, {errors.read, POLLIN, 0}, {input.write, POLLOUT, 0}};
        if (::poll(watched, 3, Milliseconds(until - Clock::now())) < 0 && errno != EINTR) break;
        char chunk[8192];
        for (int index = 0; index < 2; ++index) {
            if (watched[index].revents == 0) continue;
            int& descriptor = index == 0 ? output.read : errors.read;
            const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
            if (got > 0) {
                (index == 0 ? result.output : result.errors).append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // A read of 0 is end-of-file (also what POLLHUP leads to); any error but EINTR
                // closes the end as well.
                CloseOnce(descriptor);
            }
        }
        if (watched[2].revents != 0) {
            // Writes what remains from offset written; with O_NONBLOCK a partial write is normal.
            const ssize_t put = ::write(input.write, options.input.data() + written, options.input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            // EAGAIN means the pipe is full and waits for the next POLLOUT; once every byte is
            // sent, or on a real error such as EPIPE, input is closed so the child gets
            // end-of-file.
            if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == options.input.size()) CloseOnce(input.write);
        }
    }
    input.Close();
    output.Close();
    errors.Close();
    // Uses the same deadline: a child that closed its pipes but kept running gets the time left,
    // and its group is killed either way.
    WaitForEnd(pid, until, result);
    return result;
}

ProcessResult RunShellCommand(const std::string& command, const ProcessOptions& options) {
    return RunProcess({"/bin/sh", "-c", command}, options);
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Each quote ends the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// On any failure pid_ stays -1, so Started() is false; no error text is kept.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments, std::chrono::milliseconds deadline)
    : deadline_(deadline) {
    Pipe input, output;
    if (!input.Open() || !output.Open()) {
        input.Close();
        output.Close();
        return;
    }
    std::string error;
    // -1 leaves the child's standard error on the test's own.
    pid_ = Spawn(arguments, {}, input.read, output.write, -1, error);
    CloseOnce(input.read);
    CloseOnce(output.write);
    if (pid_ < 0) {
        input.Close();
        output.Close();
        return;
    }
    input_ = input.write;
    output_ = output.read;
}

ChildProcess::~ChildProcess() { Finish(); }

std::string ChildProcess::ReadLine() {
    // The deadline counts from each call, not from construction.
    const Clock::time_point until = Clock::now() + deadline_;
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        // Once output is closed, the rest without a line break is returned, and after that only
        // empty strings.
        if (output_ < 0) {
            std::string rest;
            rest.swap(pending_);
            return rest;
        }
        pollfd watched{output_, POLLIN, 0};
        const int ready = ::poll(&watched, 1, Milliseconds(until - Clock::now()));
        // A timeout kills the group and drops buffered text, so the caller gets an empty line.
        if (ready == 0) {
            Kill();
            pending_.clear();
            return {};
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            // A poll error other than EINTR closes output, so the next pass returns what is
            // buffered.
            CloseOnce(output_);
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got > 0) {
            pending_.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            CloseOnce(output_);
        }
    }
}

void ChildProcess::CloseInput() { CloseOnce(input_); }

std::vector<std::string> ChildProcess::Finish() {
    CloseInput();
    std::vector<std::string> lines;
    // The loop goes on while output is open, skipping empty lines; it stops at the first empty
    // result with output closed, which a timeout also gives since Kill closes it.
    for (std::string line = ReadLine(); !line.empty() || output_ >= 0; line = ReadLine()) {
        if (!line.empty()) lines.push_back(line);
    }
    // Waits up to deadline_ for the child to end, then kills its group either way.
    Reap(false);
    return lines;
}

void ChildProcess::Kill() {
    CloseInput();
    CloseOnce(output_);
    Reap(true);
}

void ChildProcess::Reap(bool kill) {
    // pid_ <= 0 means never started or already reaped, so the destructor does nothing after Finish
    // or Kill.
    if (pid_ <= 0) return;
    if (kill) ::kill(-pid_, SIGKILL);
    ProcessResult ignored;
    WaitForEnd(pid_, Clock::now() + deadline_, ignored);
    // Marks the child reaped so a later Reap, Finish or the destructor does not wait on a reused
    // id.
    pid_ = -1;
}

void KillAllChildProcesses() {
    std::lock_guard lock(GroupsMutex());
    // Groups are killed but not reaped or erased here; the lock keeps Remember and Forget out
    // meanwhile.
    for (const pid_t group : Groups()) ::kill(-group, SIGKILL);
}

}  // namespace kelvara::test
