// Process-wide state of every test binary: the process itself, the platform layer and Qt.
#include "tests/support/ProcessState.h"

#include "platform/RegistryStore.h"
#include "platform/qt/WorkerThreads.h"

#include <QImageReader>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <iterator>
#include <filesystem>

extern char** environ;

namespace kelvara::test {
namespace {

using Variables = std::vector<std::string>;

// Set by a library for itself when it starts, in whichever test first starts it: the browser
// engine's hint to the Mesa GL driver.
constexpr const char* kSetByLibraries[] = {"force_s3tc_enable"};

std::string NameOf(const std::string& variable) { return variable.substr(0, variable.find('=')); }

bool Names(const Variables& variables, const std::string& name) {
    return std::any_of(variables.begin(), variables.end(),
                       [&](const std::string& variable) { return NameOf(variable) == name; });
}

Variables ReadEnvironment() {
    Variables variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = NameOf(*entry);
        if (std::find(std::begin(kSetByLibraries), std::end(kSetByLibraries), name) == std::end(kSetByLibraries)) {
            variables.emplace_back(*entry);
        }
    }
    std::sort(variables.begin(), variables.end());
    return variables;
}

void RestoreEnvironment(const Variables& variables) {
    for (const std::string& now : ReadEnvironment()) {
        if (!Names(variables, NameOf(now))) ::unsetenv(NameOf(now).c_str());
    }
    for (const std::string& variable : variables) {
        ::setenv(NameOf(variable).c_str(), variable.substr(variable.find('=') + 1).c_str(), 1);
    }
}

// What `after` adds to or changes from `before` ("NAME=value"), and what it lacks ("-NAME").
std::string EnvironmentChanges(const Variables& before, const Variables& after) {
    std::string text;
    for (const std::string& variable : after) {
        if (!std::binary_search(before.begin(), before.end(), variable)) text += " " + variable;
    }
    for (const std::string& variable : before) {
        if (!Names(after, NameOf(variable))) text += " -" + NameOf(variable);
    }
    return text;
}

// The environment is compared as a whole and reported by its changes alone.
bool WatchEnvironment() {
    return detail::AddWatchedState("the environment", [] {
        return [before = ReadEnvironment()]() -> std::optional<std::string> {
            const Variables after = ReadEnvironment();
            if (after == before) return std::nullopt;
            RestoreEnvironment(before);
            return "changes:" + EnvironmentChanges(before, after) + "; it has been put back";
        };
    });
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string WorkingFolder() {
    std::error_code ignored;
    return std::filesystem::current_path(ignored).string();
}

std::string Locale() {
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name != nullptr ? name : "";
}

mode_t CreationMask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

const bool watched[] = {
    WatchEnvironment(),
    WatchProcessState<std::string>(
        "the working folder", WorkingFolder,
        [](const std::string& folder) {
            std::error_code ignored;
            std::filesystem::current_path(folder, ignored);
        },
        Quoted),
    WatchProcessState<std::string>(
        "the locale", Locale, [](const std::string& name) { std::setlocale(LC_ALL, name.c_str()); }, Quoted),
    WatchProcessState<mode_t>(
        "the file-creation mask", CreationMask, [](const mode_t& mask) { ::umask(mask); },
        [](const mode_t& mask) { return std::to_string(mask); }),
    WatchProcessState<std::shared_ptr<RegistryStore>>(
        "the override of the current user's registry", RegistryStore::CurrentUserOverride,
        RegistryStore::OverrideCurrentUser,
        [](const std::shared_ptr<RegistryStore>& store) { return DescribeAddress(store.get()); }),
    WatchProcessState<int>(
        "the image reader's allocation limit", QImageReader::allocationLimit,
        [](const int& megabytes) { QImageReader::setAllocationLimit(megabytes); },
        [](const int& megabytes) { return std::to_string(megabytes) + " MB"; }),
};

// A worker may run on after the object that started it (a thumbnail load is stopped without
// waiting); it is stopped and joined before the state it shares is put back for the next test.
const bool settled = SettleAfterEachTest([] {
    ProgramWorkers().RequestStopAll();
    ProgramWorkers().JoinAll();
});

}  // namespace
}  // namespace kelvara::test
