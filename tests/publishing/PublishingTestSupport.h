// Helpers of the publishing tests: a small real program to carry resources, folder listings
// and commands whose exit status counts.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Text.h"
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

// Runs a shell command; its standard output, and its exit status through `status`.
inline std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    status = -1;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    const int raw = ::pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// A path quoted for the shell.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The program runs and exits with status 0.
inline bool RunsAndExitsZero(const std::string& program) {
    int status = -1;
    RunCommand(ShellQuoted(program), status);
    return status == 0;
}

}  // namespace kelvara::test
