/*
 * Checks that the mount table reader splits each line of the kernel's mountinfo text into its
 * fields, decodes the octal escapes in paths and skips lines it cannot read. It also checks that
 * the classifier turns the parsed mounts into the drives a user would see, with a kind for each
 * and the root first. Parsing and classifying run on fixed text, with the removable-device check
 * passed in as a callback, so only the last test depends on the machine it runs on.
 */
#include "shell/MountTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara::test {
namespace {

// A mount table as a desktop system has it: pseudo file systems, the system's own mounts, a
// snap image, a stick under /media (mount point with a blank), an optical disc, network
// shares, a second disk, a USB disk mounted outside /media and a folder mounted over twice.
constexpr const char* kMountInfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid - sysfs sysfs rw\n"
    "25 22 0:5 / /dev rw,nosuid - devtmpfs udev rw\n"
    "26 22 0:23 / /run rw,nosuid - tmpfs tmpfs rw\n"
    "27 24 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "28 22 0:30 / /tmp rw - tmpfs tmpfs rw\n"
    "29 22 7:1 / /snap/core/123 ro shared:5 - squashfs /dev/loop1 ro\n"
    "30 22 8:17 / /media/anna/My\\040Stick rw shared:7 - vfat /dev/sdb1 rw\n"
    "31 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "32 22 0:40 / /mnt/share rw - cifs //server/photos rw\n"
    "33 22 0:41 / /mnt/nas rw - nfs4 nas:/export rw\n"
    "34 22 0:42 / /home/anna/remote rw - fuse.sshfs anna@host:/ rw\n"
    "35 22 8:33 / /data rw - ext4 /dev/sdc1 rw\n"
    "36 22 8:49 / /backup rw - ext4 /dev/sdd1 rw\n"
    "37 22 8:65 / /work rw - xfs /dev/sde1 rw\n"
    "38 22 0:43 / /work rw - tmpfs tmpfs rw\n"
    "39 26 0:44 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "40 22 8:81 / /run/media/anna/CAMERA rw - exfat /dev/sdf1 rw\n"
    "41 22 0:45 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "broken line\n";

TEST(MountTableTest, ParsesFieldsAndDecodesEscapes) {
    const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
    // Twenty well-formed lines come before the broken one, so a count of 20 shows that the bad
    // line is dropped rather than ending the parse or yielding an entry.
    ASSERT_EQ(mounts.size(), 20u) << "the broken line is skipped";
    // Index 8 is the ninth line, the vfat stick, whose \040 escape must come out as a space.
    EXPECT_EQ(mounts[8].mountPoint, "/media/anna/My Stick");
    EXPECT_EQ(mounts[8].fileSystem, "vfat");
    EXPECT_EQ(mounts[8].source, "/dev/sdb1");
    EXPECT_EQ(mounts[8].major, 8u);
    EXPECT_EQ(mounts[8].minor, 17u);

    // Optional fields before the "-" vary in number; a backslash itself arrives as \134.
    const auto odd = ParseMountInfo("50 22 8:1 / /mnt/a\\134b\\011c rw shared:1 master:2 - ext4 /dev/sdz1 rw\n");
    ASSERT_EQ(odd.size(), 1u);
    // \134 decodes to a backslash and \011 to a tab, and the extra master:2 field before the
    // separator must not shift the file system or the source.
    EXPECT_EQ(odd[0].mountPoint, "/mnt/a\\b\tc");
    EXPECT_EQ(odd[0].fileSystem, "ext4");
}

TEST(MountTableTest, ClassifiesEveryKindAndPutsTheRootFirst) {
    // /dev/sdd1 (8:49) is a USB disk the kernel marks removable.
    const RemovableTest removable = [](const MountEntry& mount) { return mount.major == 8 && mount.minor == 49; };
    // Only 8:49 counts as removable, so /backup is Removable while /data on 8:33 stays Fixed.
    const std::vector<DriveNode> drives = ClassifyMounts(ParseMountInfo(kMountInfo), removable);

    // The root comes first, then the rest in mount-point order. Pseudo file systems, tmpfs, the
    // snap image, the overlay and /work, whose later tmpfs mount lies over the xfs one, do not
    // appear.
    const std::vector<DriveNode> expected = {
        {"/", DriveKind::Fixed},
        {"/backup", DriveKind::Removable},
        {"/data", DriveKind::Fixed},
        {"/home/anna/remote", DriveKind::Network},
        {"/media/anna/My Stick", DriveKind::Removable},
        {"/media/cdrom", DriveKind::CdRom},
        {"/mnt/nas", DriveKind::Network},
        {"/mnt/share", DriveKind::Network},
        {"/run/media/anna/CAMERA", DriveKind::Removable},
    };
    ASSERT_EQ(drives.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drives[i].mountPoint, expected[i].mountPoint) << i;
        EXPECT_EQ(drives[i].kind, expected[i].kind) << expected[i].mountPoint;
    }
}

TEST(MountTableTest, TheRootIsShownEvenWhenTheTableLacksIt) {
    // A nullptr removable test is accepted, and the only entry, /proc, is dropped, yet "/" is
    // still added as a fixed drive.
    const std::vector<DriveNode> drives =
        ClassifyMounts(ParseMountInfo("23 22 0:21 / /proc rw - proc proc rw\n"), nullptr);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].mountPoint, "/");
    EXPECT_EQ(drives[0].kind, DriveKind::Fixed);
}

TEST(MountTableTest, ThisSystemListsItsRootFirst) {
    // This reads the machine's own table, so it checks only what holds on any system: the root
    // leads and no /proc or /sys entry appears.
    const std::vector<DriveNode> drives = ListDrives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].mountPoint, "/");
    for (const DriveNode& drive : drives) {
        EXPECT_FALSE(drive.mountPoint.starts_with("/proc")) << drive.mountPoint;
        EXPECT_FALSE(drive.mountPoint.starts_with("/sys")) << drive.mountPoint;
    }
}

}  // namespace
}  // namespace kelvara::test
