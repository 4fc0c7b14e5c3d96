// Files a batch run cannot read, or whose output it cannot make: each is named with a reason a
// person understands, nothing is written for it, and the rest of the run goes on.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/BatchWorker.h"
#include "tests/engine/BatchRunSupport.h"

namespace kelvara::test {
namespace {

using Failures = std::vector<std::pair<std::string, std::string>>;  // file name, reason

Failures FailuresOf(MessageLog& log, const std::string& folder) {
    Failures failures;
    for (const WM_BATCH_FILE_FAILED& message : log.Of<WM_BATCH_FILE_FAILED>()) {
        failures.emplace_back(message.input.substr(folder.size() + 1), message.reason);
    }
    return failures;
}

// A picture too large to make is refused, never written at another size: a side beyond what
// its format stores, a picture beyond what one image may hold (decided from the header where
// it tells enough, before anything is decoded, or else from the picture as read). The other
// files are written as asked.
TEST_F(BatchRunTest, AnOutputTooLargeToMakeIsANamedFailureWithNothingWritten) {
    struct Case {
        const char* name;
        double percent;
        EffectNumber effect;
        void (*write)(const std::string& folder);
        Failures failures;
        StringList written;  // the outputs, each with its thumbnail
        PixelSize size;      // of the written output named first
    };
    const Case cases[] = {
        // The header claims a photo of 2560 x 1600 with no picture behind it: read, it would
        // fail for that; refused from the header, it never is.
        {"2000 % of a photo",
         2000,
         EffectNumber::None,
         [](const std::string& folder) {
             WriteFile(folder + "/photo.jpg", JpegHeaderOnly(2560, 1600));
             WriteRgbImage(folder + "/small.jpg", ImageFormat::Jpeg, 20, 10);
         },
         {{"photo.jpg", "the resized picture would be 51200 x 32000 pixels, too large"}},
         {"small.jpg"},
         {400, 200}},
        {"a percent beyond reason",
         99999999999,
         EffectNumber::None,
         [](const std::string& folder) { WriteFile(folder + "/photo.jpg", JpegHeaderOnly(2560, 1600)); },
         {{"photo.jpg", "the resized picture would be 2559999999974 x 1599999999984 pixels, too large"}},
         {},
         {}},
        // 65505 pixels wide: more than JPEG stores, not more than PNG does.
        {"wider than JPEG stores",
         500,
         EffectNumber::None,
         [](const std::string& folder) {
             WriteRgbImage(folder + "/strip.jpg", ImageFormat::Jpeg, 13101, 2);
             WriteRgbImage(folder + "/band.png", ImageFormat::Png, 13101, 2);
         },
         {{"strip.jpg", "the resized picture would be 65505 x 10 pixels, too large"}},
         {"band.png"},
         {65505, 10}},
        // A grey photo fits in its grey bytes; turned sepia it is a colour picture, which at
        // that size passes what one image may hold. Only the picture as read shows it.
        {"coloured beyond an image",
         18000,
         EffectNumber::Sepia,
         [](const std::string& folder) { WriteGrayJpeg(folder + "/grey.jpg", 200, 150); },
         {{"grey.jpg", "the resized picture would be 36000 x 27000 pixels, too large"}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(input);
        std::filesystem::remove_all(output);
        std::filesystem::remove_all(thumbs);
        ASSERT_TRUE(CreateFolder(input));
        c.write(input);
        MessageLog own;
        job.notifyWindow = own.Handle();
        job.percent = c.percent;
        job.fx = c.effect;

        Run();

        EXPECT_EQ(FailuresOf(own, input), c.failures);
        const BatchReport& report = own.Report();
        EXPECT_EQ(report.outcome.written, static_cast<int>(c.written.size()));
        EXPECT_TRUE(report.writeFailed.empty());
        EXPECT_EQ(FilesIn(output), c.written);
        EXPECT_EQ(FilesIn(thumbs).size(), c.written.size());
        if (c.written.empty()) continue;
        const Loaded first = LoadSize(output + "/" + c.written[0], *ImageFormatFromPath(c.written[0]));
        EXPECT_EQ(first.width, c.size.width);
        EXPECT_EQ(first.height, c.size.height);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Lets the process take at most `extra` more bytes of address space than it has now.
bool LimitAddressSpace(std::int64_t extra) {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    if (!(statm >> pages)) return false;
    const auto bytes = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + extra);
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// Memory that runs out in the middle of the resize: the file is named with the reason, and
// nothing is written for it at any size.
TEST_F(BatchRunTest, AResizeThatRunsOutOfMemoryIsANamedFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteRgbImage(input + "/photo.jpg", ImageFormat::Jpeg, 400, 300);
    job.threads = 1;
    job.percent = 5000;  // 20000 x 15000 pixels, 900 MB
    const Failures expected{{"photo.jpg", "not enough memory to resize the picture to 20000 x 15000 pixels"}};
    EXPECT_EXIT(
        {
            if (!LimitAddressSpace(std::int64_t{256} << 20)) std::exit(2);
            Run();
            const Failures failures = FailuresOf(log, input);
            for (const auto& [name, reason] : failures) std::fprintf(stderr, "%s: %s\n", name.c_str(), reason.c_str());
            const bool named = failures == expected && FilesIn(output).empty();
            // The child ends without destructors: its own scratch folder goes by hand.
            std::filesystem::remove_all(root.Path());
            std::exit(named ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// The JPEG with its frame header claiming samples of 12 bits, which the decoder refuses.
std::string TwelveBitPrecision(std::string jpeg) {
    const std::size_t frame = jpeg.find("\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    if (frame != std::string::npos) jpeg[frame + 4] = 12;
    return jpeg;
}

// Why a file could not be read, in plain words where the file shows it, the decoder's own
// words otherwise.
TEST_F(BatchRunTest, UnreadableFilesAreNamedWithAReasonAPersonUnderstands) {
    WriteRgbImage(root / "whole.png", ImageFormat::Png, 40, 30);
    const std::string png = ReadFile(root / "whole.png");
    WriteRgbImage(root / "whole.jpg", ImageFormat::Jpeg, 40, 30);
    const std::string jpeg = ReadFile(root / "whole.jpg");
    struct Case {
        const char* file;
        std::string bytes;
        const char* reason;  // null: the decoder's own text for the file
    };
    const Case cases[] = {
        {"empty.jpg", "", "empty file"},
        {"notes.jpg", "just some text\n", "not a picture"},
        {"notes.tif", "neither TIFF nor BMP", "not a picture"},
        {"signature.png", png.substr(0, 8), "cut short"},
        {"header.png", png.substr(0, 20), "cut short"},
        {"before data.png", png.substr(0, 33), "cut short"},
        {"segment.jpg", jpeg.substr(0, 30), "cut short"},
        {"frame only.jpg", JpegFrameOnly(40, 30), "cut short"},
        {"tiff header.tif", std::string("II*\0\x08\0\0\0", 8), "cut short"},
        {"png named.jpg", png, nullptr},
        {"twelve bits.jpg", TwelveBitPrecision(jpeg), nullptr},
    };
    Failures expected;
    for (const Case& c : cases) {
        const std::string path = input + "/" + c.file;
        WriteFile(path, c.bytes);
        std::string reason = c.reason != nullptr ? c.reason : "";
        if (c.reason == nullptr) {
            RasterImage probe;
            EXPECT_FALSE(probe.LoadFile(path.c_str(), ImageFormat::Jpeg)) << c.file;
            reason = probe.ErrorText();
            EXPECT_FALSE(reason.empty()) << c.file;
        }
        expected.emplace_back(c.file, reason);
    }
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return LessFoldedThenBytes(a.first, b.first); });
    Run();
    EXPECT_EQ(FailuresOf(log, input), expected);
    EXPECT_TRUE(FilesIn(output).empty());
    EXPECT_TRUE(FilesIn(thumbs).empty());
}

}  // namespace
}  // namespace kelvara::test
