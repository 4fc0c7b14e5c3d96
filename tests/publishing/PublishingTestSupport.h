// Helpers of the publishing tests: a small real program to carry resources, folder listings
// and commands whose exit status counts.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {

// A small ELF program that exits with status 0; copies of it carry the tests' resources.
inline constexpr const char* kSmallProgram = "/bin/true";

inline std::string CopyOfSmallProgram(const TempDir& folder, const std::string& name = "package.exe") {
    const std::string path = folder / name;
    WriteFile(path, ReadFile(kSmallProgram));
    ::chmod(path.c_str(), 0755);
    return path;
}

// The names in a folder, sorted, without "." and "..".
inline StringList FolderEntries(const std::string& folder) {
    StringList names;
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline mode_t PermissionBits(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Runs a shell command under the test deadline; its standard output, and its exit status
// through `status` (-1 when it did not exit by itself). Its errors go to the test's own.
inline std::string RunCommand(const std::string& command, int& status) {
    const ProcessResult run = RunShellCommand(command);
    if (!run.errors.empty()) std::fprintf(stderr, "%s", run.errors.c_str());
    status = run.started && !run.timedOut && run.signal == 0 ? run.exitCode : -1;
    return run.output;
}

// The program runs and exits with status 0 before the deadline (a program that does not
// end, such as a slide show, fails and is killed).
inline bool RunsAndExitsZero(const std::string& program) { return RunProcess({program}).ExitedWith(0); }

}  // namespace kelvara::test
