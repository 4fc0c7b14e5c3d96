// Files a batch run cannot read: each is named with a reason a person understands, nothing is
// written for it, and the rest of the run goes on.
#include <gtest/gtest.h>

#include <algorithm>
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
    for (const Received& message : log.Of(WM_BATCH_FILE_FAILED)) {
        failures.emplace_back(message.texts.at(0).substr(folder.size() + 1), message.texts.at(1));
    }
    return failures;
}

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
        {"frame only.jpg", JpegHeaderOnly(40, 30), "cut short"},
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
