#include "utilities/TypedPath.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/Path.h"

namespace kelvara {
namespace {

// The home folder of the named user, or of the current user when name is empty ($HOME first,
// as a shell does).
std::optional<std::string> HomeOf(const std::string& name) {
    if (name.empty()) {
        if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = name.empty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)
                                   : getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return std::string(found->pw_dir);
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// base joined with a relative path, without its "./" steps and doubled separators.
std::string JoinRelative(std::string base, const std::string& relative) {
    std::size_t at = 0;
    while (at < relative.size()) {
        std::size_t end = relative.find(kPathSeparator, at);
        if (end == std::string::npos) end = relative.size();
        const std::string step = relative.substr(at, end - at);
        if (!step.empty() && step != ".") {
            if (base.empty() || base.back() != kPathSeparator) base += kPathSeparator;
            base += step;
        }
        at = end + 1;
    }
    // A trailing separator was typed: keep it, as the absolute path would have it.
    if (!relative.empty() && relative.back() == kPathSeparator && base.back() != kPathSeparator) base += kPathSeparator;
    return base;
}

}  // namespace

std::string ResolveTypedPath(const std::string& typed) {
    if (typed.empty() || typed.front() == kPathSeparator) return typed;
    if (typed.front() == '~') {
        const std::size_t slash = typed.find(kPathSeparator);
        const std::string user = typed.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        if (const std::optional<std::string> home = HomeOf(user)) {
            return slash == std::string::npos ? *home : JoinRelative(*home, typed.substr(slash + 1));
        }
    }
    return JoinRelative(CurrentFolder(), typed);
}

}  // namespace kelvara
