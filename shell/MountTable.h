// The drives of the folder tree's "My Computer" node on Linux: the mounts a user browses,
// read from the kernel's mount table, each with the icon of its kind. Pseudo file systems and
// the system's own mounts get no node.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvara {

// One line of /proc/self/mountinfo, with the octal escapes (\040 for a blank) decoded.
struct MountEntry {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string mountPoint;
    std::string fileSystem;
    std::string source;
};

// The drive kinds the tree shows; the values are the tree's image indexes.
enum class DriveKind : std::int32_t { Fixed = 2, Network = 3, CdRom = 4, Removable = 5 };

struct DriveNode {
    std::string mountPoint;
    DriveKind kind = DriveKind::Fixed;
};

// Whether the block device of a mount is removable; the default reads the kernel's flag
// under /sys/dev/block.
using RemovableTest = std::function<bool(const MountEntry&)>;

// Lines that do not parse are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// The tree's drives: "/" always and first, the rest in the listing order of folder names. A
// mount point mounted over again is shown once, as its last mount.
std::vector<DriveNode> ClassifyMounts(const std::vector<MountEntry>& mounts, const RemovableTest& isRemovable);

// The drives of this system, from /proc/self/mountinfo and /sys.
std::vector<DriveNode> ListDrives();
bool IsRemovableBlockDevice(const MountEntry& mount);

}  // namespace kelvara
