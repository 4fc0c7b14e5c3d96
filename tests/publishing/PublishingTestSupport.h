// Helpers of the publishing tests: a small real program to carry resources, folder listings,
// commands whose exit status counts, and waiting for a worker's messages.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "publishing/PhotoPackage.h"
#include "publishing/container/ResourceContainer.h"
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

// A program's resource lookup that finds `player` as the package player.
inline ProgramResources PlayerLookup(std::string player) {
    return [player](const ResourceId& type, const ResourceId& name) -> std::optional<std::string> {
        if (type == ResourceId(kPackagePlayerId) && name == ResourceId(kPackagePlayerId)) return player;
        return std::nullopt;
    };
}

// A stand-in player: any ELF program carries the resources the same way.
inline ProgramResources SmallPlayer() { return PlayerLookup(ReadFile(kSmallProgram)); }

// The bytes of resource `id` (type and name, language 1033) of a package file.
inline std::optional<std::string> PackageResource(const std::string& path, int id) {
    ResourceFileReader reader;
    std::string error;
    if (!reader.Open(path, error)) return std::nullopt;
    const ResourceEntry* entry = reader.Find(id, id, 1033);
    std::string bytes;
    if (entry == nullptr || !reader.Read(*entry, bytes, error)) return std::nullopt;
    return bytes;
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

// Delivers the events of the user-interface thread (a worker's posted messages among them)
// while `condition` holds; the test's deadline stands behind a message that never comes.
inline void ProcessEventsWhile(const std::function<bool()>& condition) {
    while (condition()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace kelvara::test
