// Batch runs on several threads: what they write and post is what one thread writes and
// posts; a stop ends them at once without a half-written file; the files they hold at once
// fit the memory budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/BatchFile.h"
#include "engine/BatchLimits.h"
#include "engine/BatchWorker.h"
#include "tests/engine/BatchRunSupport.h"

namespace kelvara::test {
namespace {

using Clock = std::chrono::steady_clock;


// A folder whose files finish in another order than they start on several threads: sizes
// from tiny to large, every format, two inputs with one stem (a.jpg, a.png), a JPEG cut short
// and a text file named .jpg.
void WriteMixedFolder(const std::string& input) {
    WriteRgbImage(input + "/a.jpg", ImageFormat::Jpeg, 640, 480);
    WriteRgbImage(input + "/a.png", ImageFormat::Png, 40, 30);
    WritePalettedImage(input + "/b.gif", ImageFormat::Gif, 64, 48);
    WriteRgbImage(input + "/c.tif", ImageFormat::Tiff, 200, 150);
    WriteRgbImage(input + "/cut source", ImageFormat::Jpeg, 300, 200);
    const std::string whole = ReadFile(input + "/cut source");
    std::filesystem::remove(input + "/cut source");
    WriteFile(input + "/cut.jpg", whole.substr(0, whole.size() / 2));
    WriteRgbImage(input + "/d.bmp", ImageFormat::Bmp, 50, 50);
    WriteRgbImage(input + "/e.jpg", ImageFormat::Jpeg, 12, 10);
    WriteRgbImage(input + "/f.jpg", ImageFormat::Jpeg, 900, 600);
    WriteFile(input + "/notes.jpg", "no picture\n");
    for (int i = 0; i < 6; ++i) {
        WriteRgbImage(input + "/g" + std::to_string(i) + ".png", ImageFormat::Png, 30 + 70 * (i % 3), 24);
    }
}

TEST_F(BatchRunTest, OneAndFourThreadsWriteTheSameFilesAndPostTheSameMessages) {
    WriteMixedFolder(input);
    struct Case {
        const char* name;
        const char* rename;
        const char* blockedOutput;  // the output of d.bmp, made unwritable by a folder of its name
        bool textWatermark;
    };
    const Case cases[] = {
        {"inputs' names", "", "d.bmp", false},
        {"renamed, text watermark", "trip", "trip00005.bmp", true},
        // A base with a '.': the outputs keep their extensions and their own thumbnails.
        {"renamed, base with a dot", "my.trip", "my.trip00005.bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.useRename = 1;
        job.rename = c.rename;
        job.useWatermark = c.textWatermark ? 1 : 0;
        job.watermark.kind = WatermarkKind::Text;
        job.watermark.text = "<c> Kelvara <fn>";
        job.watermark.fontColor = MakeColorRef(255, 255, 255);
        job.watermark.opacity = 60;
        job.watermark.horizontal = 1;
        job.watermark.vertical = 1;
        std::vector<Received> posted[2];
        std::map<std::string, std::string> outputs[2];
        std::map<std::string, std::string> thumbnails[2];
        for (const int threads : {1, 4}) {
            const int run = threads == 1 ? 0 : 1;
            std::filesystem::remove_all(output);
            std::filesystem::remove_all(thumbs);
            ASSERT_TRUE(std::filesystem::create_directories(output + "/" + c.blockedOutput));
            MessageLog own;
            job.notifyWindow = own.Handle();
            job.threads = threads;

            Run();

            EXPECT_EQ(state.threads, threads);
            posted[run] = own.Delivered();
            std::filesystem::remove(output + "/" + c.blockedOutput);
            outputs[run] = SnapshotFolder(output);
            thumbnails[run] = SnapshotFolder(thumbs);
        }
        // The run is worth comparing: the cut file, the text file and the blocked output are
        // named, in the order of their files, and every other file is written.
        const std::vector<Received> expected = {
            WM_BATCH_FILE_DAMAGED{input + "/cut.jpg", BatchOutputPath(output, input + "/cut.jpg", c.rename, 4)},
            WM_BATCH_WRITE_FAILED{output + "/" + c.blockedOutput, "not a regular file"},
            WM_BATCH_FILE_FAILED{input + "/notes.jpg", "not a picture"},
        };
        ASSERT_EQ(posted[0].size(), expected.size() + 1);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), posted[0].begin()));
        EXPECT_TRUE(Is<WM_BATCH_FINISHED>(posted[0].back()));
        EXPECT_EQ(outputs[0].size(), 13u);
        EXPECT_EQ(posted[1], posted[0]);
        EXPECT_TRUE(outputs[1] == outputs[0]);
        EXPECT_TRUE(thumbnails[1] == thumbnails[0]);
        // a.jpg and a.png share a thumbnail under their own names; renamed, each has its own.
        EXPECT_EQ(thumbnails[0].size(), c.rename[0] == 0 ? 12u : 13u);
    }
}

// The end message's counts are the one-thread run's too.
TEST_F(BatchRunTest, CountsOfAFourThreadRunAreTheOneThreadRunsCounts) {
    WriteMixedFolder(input);
    BatchOutcome outcomes[2];
    for (const int threads : {1, 4}) {
        MessageLog own;
        job.notifyWindow = own.Handle();
        job.threads = threads;
        std::filesystem::remove_all(output);
        Run();
        ASSERT_EQ(own.Of<WM_BATCH_FINISHED>().size(), 1u);
        outcomes[threads == 1 ? 0 : 1] = own.Of<WM_BATCH_FINISHED>()[0].outcome;
    }
    EXPECT_EQ(outcomes[0], (BatchOutcome{.written = 14, .thumbnails = 14, .stopped = false, .photos = 15, .done = 15}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

TEST_F(BatchRunTest, ProgressNeverGoesBackAndEndsAt100) {
    for (int i = 0; i < 24; ++i) WriteRgbImage(input + "/p" + std::to_string(i) + ".jpg", ImageFormat::Jpeg, 64 + 40 * (i % 5), 48);
    job.threads = 4;
    std::atomic<bool> running{true};
    std::vector<int> seen;
    std::thread watcher([&] {
        while (running) {
            seen.push_back(state.progress);
            std::this_thread::yield();
        }
    });
    Run();
    running = false;
    watcher.join();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(state.progress, 100);
    EXPECT_EQ(log.Of<WM_BATCH_FINISHED>().size(), 1u);
}

// The files a run holds at once are what its budget has room for, by its estimate, once each
// thread's allocator cache is counted; the threads are as many as asked (no more than there
// are files) whatever the budget. Every case writes the same pictures.
TEST_F(BatchRunTest, TheMemoryBudgetAdmitsTheFilesItHasRoomFor) {
    constexpr int kFiles = 6;
    for (int i = 0; i < kFiles; ++i) WriteRgbImage(input + "/p" + std::to_string(i) + ".jpg", ImageFormat::Jpeg, 120, 90);
    job.percent = 400;
    BatchFileContext context;
    context.settings = BatchRunSettings::FromJob(job);
    context.outputFolder = output;
    context.thumbnailFolder = thumbs;
    const std::int64_t file = PlanBatchFile(input + "/p0.jpg", context).bytes;
    ASSERT_GT(file, PictureBytes(480, 360, 24));
    struct Case {
        const char* name;
        int threads;
        std::int64_t budget;
        int expectedThreads;
        int mostFiles;  // in flight at once
    };
    const std::int64_t caches = 4 * kBatchThreadCacheBytes;
    const Case cases[] = {
        {"each file alone past the budget", 4, 1, 4, 1},
        {"room for one", 4, caches + file, 4, 1},
        {"room for two", 4, caches + 2 * file + 1, 4, 2},
        {"room for all", 4, 100 * file + caches, 4, 4},
        {"more threads than files", 16, 100 * file + caches, kFiles, kFiles},
        {"the machine's cores", 0, 100 * file + caches, std::min(DefaultBatchThreads(), kFiles), kFiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog own;
        job.notifyWindow = own.Handle();
        job.threads = c.threads;
        job.memoryBudget = c.budget;
        std::filesystem::remove_all(output);
        Run();
        EXPECT_EQ(state.threads, c.expectedThreads);
        EXPECT_GE(state.peakFiles, 1);
        EXPECT_LE(state.peakFiles, c.mostFiles);
        EXPECT_LE(state.peakBytes, std::max(c.budget, file));
        EXPECT_EQ(own.Report().outcome.written, kFiles);
        EXPECT_TRUE(own.Report().NotWritten().empty());
        for (int i = 0; i < kFiles; ++i) EXPECT_EQ(LoadSize(output + "/p" + std::to_string(i) + ".jpg", ImageFormat::Jpeg).width, 480);
    }
}

// A large picture quickly: rows of a repeating ramp, written straight into the pixel block.
void WriteLargeJpeg(const std::string& path, int width, int height) {
    RasterImage image(width, height, 24, ImageFormat::Bmp);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.Row(y);
        for (int x = 0; x < width * 3; ++x) row[x] = static_cast<std::uint8_t>(x / 7 + y / 5);
    }
    ASSERT_TRUE(image.SaveFile(path.c_str(), ImageFormat::Jpeg));
}

#if defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 8;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif

// Stop during a four-thread run of 20-megapixel photos: the run ends within a second, files
// not started are not started, and every file it leaves is whole, with its thumbnail.
TEST_F(BatchRunTest, StopDuringAFourThreadRunEndsAtOnceWithoutAPartialFile) {
    constexpr int kFiles = 12;
    WriteLargeJpeg(root / "large.jpg", 5472, 3648);
    const std::string large = ReadFile(root / "large.jpg");
    for (int i = 0; i < kFiles; ++i) WriteFile(input + "/photo" + std::to_string(i + 10) + ".jpg", large);
    job.threads = 4;

    std::thread run([this] { Run(); });
    // Once the first file has been handed on, every thread is in the middle of one.
    const Clock::time_point waitedSince = Clock::now();
    while (state.progress <= 5 && Clock::now() - waitedSince < std::chrono::seconds(120)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const Clock::time_point asked = Clock::now();
    state.cancel = true;
    run.join();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);

    EXPECT_LT(took.count(), 1000 * kSlowdown);
    const std::vector<WM_BATCH_FINISHED> finished = log.Of<WM_BATCH_FINISHED>();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].outcome.stopped);
    const StringList written = FilesIn(output);
    EXPECT_LT(written.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(static_cast<std::size_t>(finished[0].outcome.written), written.size());
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        EXPECT_NE(name.front(), '.');  // no temporary file left behind
        RasterImage image;
        ASSERT_TRUE(image.LoadFile((output + "/" + name).c_str(), ImageFormat::Jpeg));
        EXPECT_FALSE(image.IsDamaged());
        EXPECT_EQ(image.Width(), 2736);
    }
    EXPECT_EQ(FilesIn(thumbs).size(), written.size());
    EXPECT_FALSE(state.running);
}

// A stop may come at any moment of a four-thread run. Whatever the moment, the run looks like
// one thread that went through the list and stopped: the files it wrote and the ones it named
// as failed are the first files of the list (the rest untouched), each output holds its own
// input and has its thumbnail, nothing temporary is left, progress never goes back and the
// messages come in list order, ended by one end message. Large and small pictures alternate, so
// a small file is ready to be named while the large one before it is still being read.
TEST_F(BatchRunTest, AStopAtAnyMomentLeavesTheFirstFilesOfTheListDone) {
    constexpr int kFiles = 10;
    const std::set<int> unreadable = {3, 8};
    StringList names;
    std::vector<int> widths;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        names.push_back(name);
        const int width = i % 2 == 0 ? 1600 + 16 * i : 40 + 16 * i;
        widths.push_back(width / 2);
        if (unreadable.count(i) != 0) {
            WriteFile(input + "/" + name, "not a picture\n");
        } else {
            WriteLargeJpeg(input + "/" + name, width, width * 3 / 4);
        }
    }
    job.threads = 4;
    struct Case {
        const char* rename;
        std::string (*output)(const std::string& name, int index);
    };
    const Case cases[] = {
        {"", [](const std::string& name, int) { return name; }},
        {"trip", [](const std::string&, int number) { return "trip" + FormatSequenceNumber(number) + ".jpg"; }},
    };
    for (const Case& c : cases) {
        job.useRename = 1;
        job.rename = c.rename;
        for (int k = 0; k <= kFiles; ++k) {
            SCOPED_TRACE(std::string("rename \"") + c.rename + "\", stop after " + std::to_string(k) + " files");
            std::filesystem::remove_all(output);
            std::filesystem::remove_all(thumbs);
            MessageLog own;
            job.notifyWindow = own.Handle();
            state.progress = 0;
            // The progress the run shows once k files have been handed on.
            const int handedOn = k == 0 ? 0 : std::min(99, k * 100 / kFiles);
            std::vector<int> seen;
            std::atomic<bool> running{true};
            std::thread watcher([&] {
                bool asked = false;
                while (running) {
                    const int progress = state.progress;
                    seen.push_back(progress);
                    if (!asked && progress >= handedOn && progress != 0) {
                        state.cancel = true;
                        asked = true;
                    }
                    std::this_thread::yield();
                }
            });
            Run();
            running = false;
            watcher.join();
            state.cancel = false;

            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
            EXPECT_EQ(state.progress, 100);
            const std::vector<Received>& messages = own.Delivered();
            ASSERT_FALSE(messages.empty());
            EXPECT_TRUE(Is<WM_BATCH_FINISHED>(messages.back()));
            EXPECT_EQ(own.Of<WM_BATCH_FINISHED>().size(), 1u);

            // The files done: written, or named as failed. They must be the first of the list.
            const StringList written = FilesIn(output);
            std::vector<bool> done(kFiles, false);
            int number = 0;
            for (int i = 0; i < kFiles; ++i) {
                if (unreadable.count(i) != 0) continue;
                const std::string out = c.output(names[i], number);
                if (std::find(written.begin(), written.end(), out) == written.end()) continue;
                done[i] = true;
                ++number;
                EXPECT_EQ(LoadSize(output + "/" + out, ImageFormat::Jpeg).width, widths[i]) << out;
            }
            EXPECT_EQ(static_cast<std::size_t>(number), written.size()) << "an output of no file, or a temporary";
            std::vector<std::size_t> reported;
            for (const WM_BATCH_FILE_FAILED& message : own.Of<WM_BATCH_FILE_FAILED>()) {
                const auto found = std::find(names.begin(), names.end(), message.input.substr(input.size() + 1));
                ASSERT_NE(found, names.end());
                reported.push_back(static_cast<std::size_t>(found - names.begin()));
                done[reported.back()] = true;
            }
            EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
            EXPECT_EQ(own.Delivered().size(), reported.size() + 1);
            const auto firstLeft = std::find(done.begin(), done.end(), false);
            EXPECT_TRUE(std::find(firstLeft, done.end(), true) == done.end()) << "a file done after one left";
            const std::size_t doneCount = static_cast<std::size_t>(firstLeft - done.begin());
            EXPECT_GE(doneCount, static_cast<std::size_t>(k));
            EXPECT_EQ(std::get<WM_BATCH_FINISHED>(messages.back()).outcome.stopped, doneCount < static_cast<std::size_t>(kFiles));
            EXPECT_EQ(std::get<WM_BATCH_FINISHED>(messages.back()).outcome.written, number);
            EXPECT_EQ(FilesIn(thumbs).size(), written.size());
        }
    }
}

}  // namespace
}  // namespace kelvara::test
