/*
 * Turns the kernel's mount table into the drives listed under My Computer. Each line of
 * /proc/self/mountinfo is parsed into a MountEntry; ClassifyMounts then keeps the user's drives,
 * gives each a kind, and puts the root "/" first with the rest sorted by case-folded mount point.
 * Kernel, memory and system mounts are dropped. A removable disk is told by its place under /media
 * or /run/media, or by the sysfs flag IsRemovableBlockDevice reads.
 */
#include "shell/MountTable.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/Text.h"

namespace kelvara {
namespace {

// The kernel writes blank, tab, newline and backslash in names as a backslash and three
// octal digits.
std::string DecodeEscapes(const std::string& field) {
    std::string decoded;
    decoded.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        // A backslash not followed by three octal digits is kept as it is; "\040" gives 4*8+0 =
        // 32, a blank.
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            decoded.push_back(static_cast<char>(value));
            i += 3;
        } else {
            decoded.push_back(field[i]);
        }
    }
    return decoded;
}

bool ParseDeviceNumbers(const std::string& field, MountEntry& entry) {
    const std::size_t colon = field.find(':');
    if (colon == std::string::npos) return false;
    const char* begin = field.data();
    const char* end = begin + field.size();
    // "98:0" gives major 98 and minor 0; a field without a colon, or with no digits at the start
    // of either side, fails the whole line.
    return std::from_chars(begin, begin + colon, entry.major).ec == std::errc{} &&
           std::from_chars(begin + colon + 1, end, entry.minor).ec == std::errc{};
}

// "36 35 98:0 /root /mnt/point rw,noatime master:1 - ext4 /dev/sda1 rw": the optional fields
// before "-" vary in number.
std::optional<MountEntry> ParseLine(const std::string& line) {
    std::istringstream words(line);
    const std::vector<std::string> fields{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    const auto separator = std::find(fields.begin(), fields.end(), "-");
    // Six fixed fields must come before "-" and at least two after it; a line without "-" finds it
    // at the end and is dropped. In the example, fields[4] is /mnt/point, and ext4 and /dev/sda1
    // follow "-".
    if (fields.size() < 6 || separator - fields.begin() < 6 || fields.end() - separator < 3) return std::nullopt;
    MountEntry entry;
    if (!ParseDeviceNumbers(fields[2], entry)) return std::nullopt;
    entry.mountPoint = DecodeEscapes(fields[4]);
    entry.fileSystem = DecodeEscapes(separator[1]);
    entry.source = DecodeEscapes(separator[2]);
    return entry;
}

bool IsUnder(const std::string& path, const std::string& folder) {
    // Strictly below, at a '/' boundary: /media/usb is under /media, while /media itself and
    // /mediax are not.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool IsAtOrUnder(const std::string& path, const std::string& folder) { return path == folder || IsUnder(path, folder); }

bool IsOneOf(const std::string& text, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return text == name; });
}

// The system's own trees: nothing there is a user's drive.
bool IsSystemMountPoint(const std::string& path) {
    return IsAtOrUnder(path, "/proc") || IsAtOrUnder(path, "/sys") || IsAtOrUnder(path, "/dev") ||
           IsAtOrUnder(path, "/run") || IsAtOrUnder(path, "/snap");
}

bool IsRemovablePlace(const std::string& path) { return IsUnder(path, "/media") || IsUnder(path, "/run/media"); }

// Kernel and memory file systems, and the images snap packages and live systems mount.
bool IsPseudoFileSystem(const std::string& type) {
    return IsOneOf(type, {"proc", "sysfs", "tmpfs", "devtmpfs", "ramfs", "cgroup", "cgroup2", "devpts", "mqueue",
                          "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs",
                          "autofs", "binfmt_misc", "efivarfs", "nsfs", "overlay", "squashfs"});
}

std::optional<DriveKind> KindOf(const MountEntry& mount, const RemovableTest& isRemovable) {
    if (IsPseudoFileSystem(mount.fileSystem)) return std::nullopt;
    if (IsOneOf(mount.fileSystem, {"iso9660", "udf"})) return DriveKind::CdRom;
    if (IsOneOf(mount.fileSystem, {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs"})) return DriveKind::Network;
    const bool blockDevice = mount.source.starts_with("/dev/");
    // Checked before the system trees, so /run/media/anna/usb is a removable drive though it lies
    // under /run. An empty test is skipped.
    if (IsRemovablePlace(mount.mountPoint) || (blockDevice && isRemovable && isRemovable(mount))) {
        return DriveKind::Removable;
    }
    if (IsSystemMountPoint(mount.mountPoint)) return std::nullopt;
    if (blockDevice) return DriveKind::Fixed;
    // A source outside /dev/ that is no network file system, such as a bind of a folder, is no
    // drive.
    return std::nullopt;
}

bool ReadFlagFile(const std::string& path) {
    std::ifstream file(path);
    char flag = '0';
    // Only a first non-blank character of '1' gives true; a missing or unreadable file gives
    // false.
    return file >> flag && flag == '1';
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Lines that do not parse are dropped without a word.
        if (auto entry = ParseLine(line)) mounts.push_back(std::move(*entry));
    }
    return mounts;
}

std::vector<DriveNode> ClassifyMounts(const std::vector<MountEntry>& mounts, const RemovableTest& isRemovable) {
    // The root is always listed first, as Fixed, even when the table has no "/" line.
    DriveNode root{"/", DriveKind::Fixed};
    std::vector<DriveNode> others;
    for (const MountEntry& mount : mounts) {
        if (mount.mountPoint == "/") {
            // The root stays whatever it is; only its icon follows the file system.
            root.kind = KindOf(mount, isRemovable).value_or(DriveKind::Fixed);
            continue;
        }
        // A later mount on the same point hides the earlier one, so it replaces it; when the later
        // one is no drive, the point is left out.
        std::erase_if(others, [&](const DriveNode& node) { return node.mountPoint == mount.mountPoint; });
        if (const auto kind = KindOf(mount, isRemovable)) others.push_back({mount.mountPoint, *kind});
    }
    std::sort(others.begin(), others.end(),
              [](const DriveNode& a, const DriveNode& b) { return LessFoldedThenBytes(a.mountPoint, b.mountPoint); });
    std::vector<DriveNode> drives{root};
    drives.insert(drives.end(), others.begin(), others.end());
    return drives;
}

bool IsRemovableBlockDevice(const MountEntry& mount) {
    // For major 8 and minor 1 this is /sys/dev/block/8:1.
    const std::string device = "/sys/dev/block/" + std::to_string(mount.major) + ":" + std::to_string(mount.minor);
    // A partition carries no flag of its own; its disk, the folder above it, does.
    return ReadFlagFile(device + "/removable") || ReadFlagFile(device + "/../removable");
}

std::vector<DriveNode> ListDrives() {
    std::ifstream file("/proc/self/mountinfo");
    std::ostringstream text;
    text << file.rdbuf();
    // An unreadable table gives no entries, so the list is just the root.
    return ClassifyMounts(ParseMountInfo(text.str()), IsRemovableBlockDevice);
}

}  // namespace kelvara
