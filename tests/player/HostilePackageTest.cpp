// The player run on packages made to hurt it: every shape is built here, sparse where it is
// large, and the player must refuse it or show a photo without a long wait or a large memory.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "player/PhotoSequence.h"
#include "publishing/container/ResourceContainer.h"
#include "tests/player/PlayerTestSupport.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace kelvara::test {
namespace {

// What the player may take, whatever the package holds. Sanitizers keep shadow memory and
// hold freed memory back (AddressSanitizer up to 256 MB), so their builds get room for that.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kPeakLimitKilobytes = 512 * 1024;
#else
constexpr long kPeakLimitKilobytes = 64 * 1024;
#endif
// Long enough for a loaded machine; what it catches is a player busy for minutes.
constexpr auto kHangLimit = std::chrono::seconds(60);

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    long peakKilobytes = -1;
    double seconds = 0;
    std::string output, errors;
};

// GNU time, which forks the program and reports the peak resident memory that wait4 gives for
// it. Taken from this process's own wait4, the number would also hold this process's peak,
// which the kernel hands on across exec.
constexpr const char* kTimeProgram = "/usr/bin/time";

// Runs the program with its output in files, waiting at most kHangLimit, and measures it.
ChildRun RunMeasured(const std::string& program, const std::vector<std::string>& arguments, const TempDir& scratch) {
    ChildRun run;
    const std::string outPath = scratch / "stdout", errPath = scratch / "stderr", peakPath = scratch / "peak";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Its own process group, so a hang is ended with everything it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> words{kTimeProgram, "--format=%M", "--output=" + peakPath, program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, kTimeProgram, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << kTimeProgram << ": " << std::strerror(spawned);
        return run;
    }
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() - start > kHangLimit) {
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.finished = WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadFile(outPath);
    run.errors = ReadFile(errPath);
    // The last line; a program that fails has "Command exited with non-zero status" before it.
    const std::string peak = ReadFile(peakPath);
    const std::size_t lastLine = peak.find_last_of('\n', peak.size() >= 2 ? peak.size() - 2 : 0);
    run.peakKilobytes = std::atol(peak.c_str() + (lastLine == std::string::npos ? 0 : lastLine + 1));
    return run;
}

std::string SmallPhoto() { return EncodedPhoto(QuarteredPhoto(64, 48)); }

// The CRC of `size` zero bytes, without holding them.
std::uint32_t CrcOfZeros(std::uint64_t size) {
    const std::string piece(1u << 20, '\0');
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < size; done += piece.size())
        crc = ResourceCrc(crc, std::string_view(piece).substr(0, std::min<std::uint64_t>(piece.size(), size - done)));
    return crc;
}

// Photo 1 a hole of `size` bytes (read as zeros) said to have the CRC `crc`, photo 2 small.
std::string HoleThenPhoto(const std::string& path, std::uint32_t size, std::uint32_t crc) {
    PackageFile file(path);
    const std::uint64_t at = file.End();
    file.LeaveHole(size);
    file.Record(500, 500, at, size, crc);
    file.Add(501, SmallPhoto());
    return file.Finish();
}

// 50,000 photos whose records all name one block of 8 MB (a hole, read as zeros) under a
// CRC it does not have.
std::string SharedDamagedBlock(const std::string& path) {
    PackageFile file(path);
    const std::uint64_t at = file.End();
    constexpr std::uint32_t kSize = 8u << 20;
    file.LeaveHole(kSize);
    const std::uint32_t wrong = CrcOfZeros(kSize) ^ 1;
    for (std::uint32_t id = 500; id < 50500; ++id)
        file.Record(static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(id), at, kSize, wrong);
    return file.Finish();
}

// A hostile package and what the player makes of it.
struct HostileCase {
    const char* name;
    std::function<std::string(const TempDir&)> build;  // the package file
    const char* info;                                  // --info's output, or "" when refused
    const char* screenshotError;                       // in --screenshot's standard error
    QRgb shown;                                        // the screenshot at kProbe when shown
};

// A point of the frame inside the small photo's yellow quarter, away from its diagonal, and
// inside the square grey photo.
const QPoint kProbe(650, 360);
const QRgb kSmallPhotoYellow = qRgb(230, 200, 40);

std::vector<HostileCase> HostileCases() {
    return {
        {"65,036 photos behind 100,000 filler records",
         [](const TempDir& folder) {
             PackageFile file(folder / "fillers.exe");
             file.Add(333, "slideshow");
             const std::string photo = SmallPhoto();
             const std::uint64_t at = file.Append(photo);
             for (std::uint32_t i = 0; i < 100000; ++i)
                 file.Record(7, static_cast<std::uint16_t>(i), at, static_cast<std::uint32_t>(photo.size()), ResourceCrc(0, photo));
             for (std::uint32_t id = 500; id <= 0xFFFF; ++id)
                 file.Record(static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(id), at,
                             static_cast<std::uint32_t>(photo.size()), ResourceCrc(0, photo));
             return file.Finish();
         },
         "mode slideshow images 65036\n", "", kSmallPhotoYellow},
        {"65,036 photos of which only the last decodes",
         [](const TempDir& folder) {
             PackageFile file(folder / "undecodable.exe");
             const std::string junk = "\xFF\xD8\xFF\xE0 not a picture";
             const std::uint64_t at = file.Append(junk);
             for (std::uint32_t id = 500; id < 0xFFFF; ++id)
                 file.Record(static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(id), at,
                             static_cast<std::uint32_t>(junk.size()), ResourceCrc(0, junk));
             file.Add(0xFFFF, SmallPhoto());
             return file.Finish();
         },
         "mode screensaver images 65036\n", "photo 1 left out: cannot decode picture", kSmallPhotoYellow},
        {"50,000 photos sharing one damaged block of 8 MB",
         [](const TempDir& folder) { return SharedDamagedBlock(folder / "shared-block.exe"); },
         "", "photo 1 left out: damaged resource #500: its data fail the CRC check", 0},
        {"a directory of 64 MB",
         [](const TempDir& folder) { return PackageFile(folder / "directory.exe").FinishWithDirectoryOf(64u << 20); },
         "", "its directory of 67108864 bytes is larger than the 8388608 bytes allowed", 0},
        {"an entry declaring 0xFFFFFFF0 bytes in a sparse 4 GB file",
         [](const TempDir& folder) { return HoleThenPhoto(folder / "huge-entry.exe", 0xFFFFFFF0u, 0); },
         "mode screensaver images 2\n", "photo 1 left out: resource 500 of 4294967280 bytes is larger than", kSmallPhotoYellow},
        {"an entry of 190 MB with a right checksum, checked in pieces",
         [](const TempDir& folder) { return HoleThenPhoto(folder / "large-entry.exe", 190u << 20, CrcOfZeros(190u << 20)); },
         "mode screensaver images 2\n", "photo 1 left out: cannot decode picture: not a JPEG file", kSmallPhotoYellow},
        {"a photo of 100 megapixels, decoded at the screen's scale",
         [](const TempDir& folder) {
             PackageFile file(folder / "large-photo.exe");
             file.Add(500, FlatGreyJpeg(10000, 10000));
             return file.Finish();
         },
         "mode screensaver images 1\n", "", qRgb(128, 128, 128)},
        {"a progressive photo of 100 megapixels",
         [](const TempDir& folder) {
             PackageFile file(folder / "progressive.exe");
             file.Add(500, FlatGreyJpeg(10000, 10000, true));
             file.Add(501, SmallPhoto());
             return file.Finish();
         },
         "mode screensaver images 2\n",
         "photo 1 left out: picture of 10000 x 10000 pixels in several scans would need 190 MB to decode", kSmallPhotoYellow},
    };
}

TEST(HostilePackage, EachIsRefusedOrShownQuicklyInLittleMemory) {
    for (const HostileCase& item : HostileCases()) {
        TempDir folder;
        const std::string file = item.build(folder);
        const bool refused = std::string(item.info).empty();

        const ChildRun info = RunMeasured(file, {"--info"}, folder);
        ASSERT_TRUE(info.finished) << item.name << ": --info did not end within the limit";
        EXPECT_EQ(info.exitCode, refused ? 1 : 0) << item.name << ": " << info.errors;
        EXPECT_EQ(info.output, item.info) << item.name;
        EXPECT_LE(info.peakKilobytes, kPeakLimitKilobytes) << item.name << ": --info";

        const std::string shot = folder / "frame.png";
        const ChildRun screenshot = RunMeasured(file, {"--screenshot", shot}, folder);
        ASSERT_TRUE(screenshot.finished) << item.name << ": --screenshot did not end within the limit";
        EXPECT_NE(screenshot.errors.find(item.screenshotError), std::string::npos) << item.name << ": " << screenshot.errors;
        EXPECT_LE(screenshot.peakKilobytes, kPeakLimitKilobytes) << item.name << ": --screenshot";
        std::printf("%s: --info %.2f s %ld KB, --screenshot %.2f s %ld KB\n", item.name, info.seconds,
                    info.peakKilobytes, screenshot.seconds, screenshot.peakKilobytes);
        if (refused) {
            EXPECT_EQ(screenshot.exitCode, 1) << item.name;
            EXPECT_FALSE(FileExists(shot)) << item.name;
            continue;
        }
        EXPECT_EQ(screenshot.exitCode, 0) << item.name << ": " << screenshot.errors;
        const QImage frame(QString::fromStdString(shot));
        ASSERT_EQ(frame.size(), QSize(800, 600)) << item.name;
        const QRgb probe = frame.pixel(kProbe);
        for (const auto& [got, expected] : {std::pair{qRed(probe), qRed(item.shown)}, {qGreen(probe), qGreen(item.shown)},
                                            {qBlue(probe), qBlue(item.shown)}}) {
            EXPECT_NEAR(got, expected, 12) << item.name;
        }
    }
}

// Shown, a package whose every photo fails ends at once with its reason, here without a display
// to show a window on; the first twenty photos are named, the rest counted.
TEST(HostilePackage, AShowOfPhotosSharingOneDamagedBlockEndsWithItsReason) {
    TempDir folder;
    const ScopedEnvironment noDisplay("DISPLAY", nullptr);
    const ChildRun show = RunMeasured(SharedDamagedBlock(folder / "shared-block.scr"), {"/s"}, folder);
    ASSERT_TRUE(show.finished) << "/s did not end within the limit";
    EXPECT_EQ(show.exitCode, 1) << show.errors;
    EXPECT_LE(show.peakKilobytes, kPeakLimitKilobytes);
    const std::string lines = PlayerLines(show.errors);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), kNamedLeftOutPhotos + 2) << lines;
    EXPECT_TRUE(lines.ends_with("kelvara-player: more photos left out; only the first 20 are named\n"
                                "kelvara-player: cannot show any of its 50000 photos\n"))
        << lines;
    std::printf("/s on 50,000 photos of one damaged block: %.2f s %ld KB\n", show.seconds, show.peakKilobytes);
}

}  // namespace
}  // namespace kelvara::test
