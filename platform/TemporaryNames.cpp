#include "platform/TemporaryNames.h"

#include <dirent.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Text.h"

namespace kelvara {
namespace {

// What a temporary adds to the target's name: ".<name>.kelvara-S-B-P-T-R".
constexpr std::string_view kTemporaryTag = ".kelvara-";
constexpr std::size_t kMaxNameBytes = NAME_MAX;
constexpr auto kSweepInterval = std::chrono::minutes(1);

std::uint32_t Fnv1a(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string FirstLineOf(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The machine (its machine id, else its host name) and the process-id namespace, so that a
// process id is only ever judged where it means the same process.
std::uint32_t ThisProcessSpace() {
    std::string machine = FirstLineOf("/etc/machine-id");
    if (machine.empty()) machine = FirstLineOf("/var/lib/dbus/machine-id");
    if (machine.empty()) {
        char host[HOST_NAME_MAX + 1] = {};
        if (::gethostname(host, sizeof host - 1) == 0) machine = host;
    }
    char space[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
    return Fnv1a(machine + "\n" + std::string(space, length > 0 ? static_cast<std::size_t>(length) : 0));
}

struct ProcessStatus {
    bool running = false;  // not a zombie
    std::uint64_t started = 0;
};

// The state and start time in /proc/PID/stat: the fields after the command's closing
// parenthesis (the command itself may hold blanks and parentheses).
std::optional<ProcessStatus> ReadProcessStatus(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    fields >> state;
    std::string field;
    // The start time is the 22nd field; the state is the 3rd.
    for (int index = 4; index < 22 && fields >> field; ++index) {
    }
    ProcessStatus status;
    status.running = state != "Z" && state != "X" && state != "x";
    if (!(fields >> status.started)) return std::nullopt;
    return status;
}

std::string RandomTag() {
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        // No entropy yet (early boot): the process id and a counter still make names this
        // process has not used, and O_EXCL settles any clash.
        value = (static_cast<std::uint32_t>(::getpid()) << 16) ^ counter++;
    }
    return Format("%08x", value);
}

// Takes one field of a temporary's suffix from the front of `text`: exactly `digits` hex
// digits when `digits` is not 0, else decimal digits; then the '-' that follows all but the
// last field.
template <class Number>
bool TakeField(std::string_view& text, Number& value, std::size_t digits, bool last) {
    const int base = digits != 0 ? 16 : 10;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    const auto length = static_cast<std::size_t>(stop - text.data());
    if (error != std::errc() || length == 0 || (digits != 0 && length != digits)) return false;
    // Lower-case hex as written; no sign, no other spelling of the same number.
    if (text.substr(0, length).find_first_not_of(base == 16 ? "0123456789abcdef" : "0123456789") != std::string_view::npos) {
        return false;
    }
    text.remove_prefix(length);
    if (last) return text.empty();
    if (text.empty() || text.front() != '-') return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

TemporaryOwner ThisProcessOwner() {
    static const TemporaryOwner first = ProcessOwner(::getpid());
    const pid_t process = ::getpid();
    return process == first.process ? first : ProcessOwner(process);
}

TemporaryOwner ProcessOwner(pid_t process) {
    static const std::uint32_t space = ThisProcessSpace();
    static const std::uint32_t boot = Fnv1a(FirstLineOf("/proc/sys/kernel/random/boot_id"));
    TemporaryOwner owner{space, boot, process, 0};
    if (const std::optional<ProcessStatus> status = ReadProcessStatus(process)) owner.started = status->started;
    return owner;
}

std::string TemporaryNameFor(const std::string& name, const TemporaryOwner& owner) {
    const std::string suffix = Format("%08x-%08x-%ld-%llu-", owner.space, owner.boot, static_cast<long>(owner.process),
                                      static_cast<unsigned long long>(owner.started)) +
                               RandomTag();
    // Cut where the name is so long that the tag would not fit in one name.
    const std::size_t room = kMaxNameBytes - 1 - kTemporaryTag.size() - suffix.size();
    std::string temporary(1, '.');
    temporary.append(name, 0, room).append(kTemporaryTag).append(suffix);
    return temporary;
}

std::optional<TemporaryOwner> OwnerOfTemporaryName(const std::string& name) {
    const std::size_t tag = name.rfind(kTemporaryTag);
    if (name.size() < 2 || name.front() != '.' || tag == std::string::npos || tag < 1) return std::nullopt;
    std::string_view rest(name);
    rest.remove_prefix(tag + kTemporaryTag.size());
    TemporaryOwner owner;
    std::uint32_t random = 0;
    long process = 0;
    if (!TakeField(rest, owner.space, 8, false) || !TakeField(rest, owner.boot, 8, false) ||
        !TakeField(rest, process, 0, false) || !TakeField(rest, owner.started, 0, false) ||
        !TakeField(rest, random, 8, true) || process <= 0 || process > INT_MAX) {
        return std::nullopt;
    }
    owner.process = static_cast<pid_t>(process);
    return owner;
}

bool IsTemporaryName(std::string_view name) {
    if (OwnerOfTemporaryName(std::string(name))) return true;
    constexpr std::size_t kEarlierDigits = 12;
    const std::size_t tail = kTemporaryTag.size() + kEarlierDigits;
    if (name.size() < 1 + tail || name.front() != '.') return false;
    const std::string_view ending = name.substr(name.size() - tail);
    return ending.substr(0, kTemporaryTag.size()) == kTemporaryTag &&
           ending.find_first_not_of("0123456789abcdef", kTemporaryTag.size()) == std::string_view::npos;
}

bool HasEnded(const TemporaryOwner& owner) {
    const TemporaryOwner self = ThisProcessOwner();
    if (owner.space != self.space) return false;
    if (owner.boot != self.boot) return true;
    if (const std::optional<ProcessStatus> status = ReadProcessStatus(owner.process)) {
        return !status->running || (owner.started != 0 && status->started != owner.started);
    }
    // No status to read (no /proc, or one that hides other users' processes): only a process
    // that surely does not exist has ended.
    return ::kill(owner.process, 0) != 0 && errno == ESRCH;
}

int RemoveAbandonedTemporaries(const std::string& folder) {
    const std::string path = folder.empty() ? "." : folder;
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) return 0;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        const std::optional<TemporaryOwner> owner = OwnerOfTemporaryName(name);
        if (owner && HasEnded(*owner)) abandoned.push_back(path + "/" + name);
    }
    ::closedir(directory);
    int removed = 0;
    for (const std::string& entry : abandoned) {
        struct stat status {};
        if (::lstat(entry.c_str(), &status) != 0) continue;
        std::error_code ignored;
        // Only what the program makes: a file, or a staged folder (removed with what it holds,
        // never following a link out of it).
        if (S_ISREG(status.st_mode)) {
            removed += ::unlink(entry.c_str()) == 0 ? 1 : 0;
        } else if (S_ISDIR(status.st_mode)) {
            removed += std::filesystem::remove_all(entry, ignored) > 0 && !ignored ? 1 : 0;
        }
    }
    return removed;
}

void RemoveAbandonedTemporariesBeforeWriting(const std::string& folder) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::chrono::steady_clock::time_point> lastSwept;
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(mutex);
        const auto found = lastSwept.find(folder);
        if (found != lastSwept.end() && now - found->second < kSweepInterval) return;
        lastSwept[folder] = now;
    }
    RemoveAbandonedTemporaries(folder);
}

}  // namespace kelvara
