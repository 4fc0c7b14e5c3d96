// The program's exit while a folder does not answer, run in a process of its own
// (tests/shell/exit/ProgramExitChild.cpp): the tree's listing and the browser's load of it are
// abandoned, so the process ends at once,
// while a batch run caught writing a file is still joined and leaves no half file behind.
#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"
#include "platform/Text.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace kelvara::test {
namespace {

using Clock = std::chrono::steady_clock;

StringList EntriesOf(const std::string& folder) {
    StringList names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Photos large enough that writing one takes a while, so the run is caught in the middle.
void WriteLargePhotos(const std::string& folder, int count) {
    RasterImage image(3200, 2400, 24, ImageFormat::Bmp);
    ASSERT_TRUE(image.HasPixels());
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            image.SetColorRefAt(x, y, MakeColorRef(static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 3),
                                                   static_cast<std::uint8_t>((x ^ y) & 0xFF)));
        }
    }
    const std::string first = folder + "/photo0.jpg";
    ASSERT_TRUE(image.SaveFile(first.c_str(), ImageFormat::Jpeg));
    const std::string bytes = ReadFile(first);
    for (int i = 1; i < count; ++i) WriteFile(folder + "/photo" + std::to_string(i) + ".jpg", bytes);
}

TEST(ProgramExitTest, AListingThatNeverAnswersDoesNotHoldTheExitAndABatchRunIsStillJoined) {
    struct Case {
        const char* name;
        bool batch;
    };
    for (const Case& c : {Case{"a listing alone", false}, Case{"and a batch run writing a file", true}}) {
        SCOPED_TRACE(c.name);
        TempDir root;
        MakeFolder(root / "home");
        std::vector<std::string> arguments = {KELVARA_EXIT_CHILD_PROGRAM, root / "home"};
        if (c.batch) {
            MakeFolder(root / "in");
            MakeFolder(root / "out");
            WriteLargePhotos(root / "in", 6);
            arguments.push_back(root / "in");
            arguments.push_back(root / "out");
        }
        ProcessOptions options;
        options.environment = {"HOME=" + root / "home", "XDG_CONFIG_HOME=" + root / "home/.config", "QT_QPA_PLATFORM=offscreen"};
        options.deadline = std::chrono::seconds(60);

        const ProcessResult run = RunProcess(arguments, options);
        const auto ended = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());

        ASSERT_TRUE(run.ExitedWith(0)) << run.Describe() << "\n" << run.output << run.errors;
        const std::size_t at = run.output.find("leaving ");
        ASSERT_NE(at, std::string::npos) << run.output;
        const long long left = std::atoll(run.output.c_str() + at + 8);
        if (!c.batch) {
            // Joining the listing or the load would wait for ever; abandoned, the process goes at once.
            EXPECT_LT(ended.count() - left, 1'000'000'000LL) << "the process ended " << (ended.count() - left) / 1'000'000
                                                           << " ms after its windows went";
            continue;
        }
        // The run was joined: every file it left is whole, and nothing half-written stays.
        for (const std::string& name : EntriesOf(root / "out")) {
            SCOPED_TRACE(name);
            EXPECT_NE(name.front(), '.') << "a temporary of a file being written was left behind";
            RasterImage written;
            ASSERT_TRUE(written.LoadFile((root / "out/" + name).c_str(), ImageFormat::Jpeg));
            EXPECT_FALSE(written.IsDamaged());
            EXPECT_EQ(written.Width(), 1600);
        }
    }
}

}  // namespace
}  // namespace kelvara::test
