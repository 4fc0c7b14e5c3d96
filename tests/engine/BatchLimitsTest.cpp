#include "engine/BatchLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "engine/BatchMessages.h"
#include "tests/engine/BatchRunSupport.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

using test::JpegHeaderOnly;
using test::TempDir;
using test::WriteFile;

BatchTarget Resized(int width, int height) {
    return {BatchTarget::Kind::Resize, PixelSize{width, height}, static_cast<double>(width), static_cast<double>(height)};
}

TEST(BatchLimitsTest, AResizedPictureBeyondWhatItsFormatOrAnImageHoldsIsRefused) {
    struct Case {
        const char* name;
        BatchTarget target;
        int bitsPerPixel;
        ImageFormat save;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"keeps its size", BatchTarget{}, 24, ImageFormat::Jpeg, std::nullopt},
        {"an ordinary enlargement", Resized(25600, 16000), 24, ImageFormat::Jpeg, std::nullopt},
        // 51200 x 32000 x 3 bytes pass what one image may hold; one byte a pixel does not.
        {"colour beyond the bytes of an image", Resized(51200, 32000), 24, ImageFormat::Jpeg,
         "the resized picture would be 51200 x 32000 pixels, too large"},
        {"grey within them", Resized(51200, 32000), 8, ImageFormat::Png, std::nullopt},
        {"the widest JPEG", Resized(65500, 10), 24, ImageFormat::Jpeg, std::nullopt},
        {"wider than JPEG stores", Resized(65501, 10), 24, ImageFormat::Jpeg,
         "the resized picture would be 65501 x 10 pixels, too large"},
        {"as wide as PNG", Resized(65501, 10), 24, ImageFormat::Png, std::nullopt},
        {"taller than JPEG stores", Resized(10, 65535), 8, ImageFormat::Jpeg,
         "the resized picture would be 10 x 65535 pixels, too large"},
        {"as tall as BMP", Resized(10, 65535), 8, ImageFormat::Bmp, std::nullopt},
        {"beyond any image", BatchTarget{BatchTarget::Kind::TooLarge, PixelSize{}, 80000, 60000}, 1, ImageFormat::Gif,
         "the resized picture would be 80000 x 60000 pixels, too large"},
        {"beyond counting", BatchTarget{BatchTarget::Kind::TooLarge, PixelSize{}, 2.5e16, INFINITY}, 24, ImageFormat::Jpeg,
         "the resized picture would be 2.5e+16 x inf pixels, too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResizeRefusal(c.target, c.bitsPerPixel, c.save), c.expected);
    }
}

// The JPEG limit is libjpeg's own: the widest picture it writes, and one pixel more.
TEST(BatchLimitsTest, TheJpegSideLimitIsTheEncodersOwn) {
    TempDir folder;
    for (const int width : {kMaxJpegSide, kMaxJpegSide + 1}) {
        SCOPED_TRACE(width);
        RasterImage image(width, 1, 8, ImageFormat::Bmp);
        image.SetGrayRamp();
        EXPECT_EQ(image.SaveFile((folder / "wide.jpg").c_str(), ImageFormat::Jpeg), width <= kMaxJpegSide);
    }
}

BatchFileContext ContextOf(const BatchRunSettings& settings) {
    BatchFileContext context;
    context.settings = settings;
    context.outputFolder = "/out";
    context.thumbnailFolder = "/thumbs";
    return context;
}

std::int64_t Estimate(int width, int height, double percent, int decoderBytes = 0) {
    BatchRunSettings settings;
    settings.percent = percent;
    const PictureHeader header{SIZE{width, height}, 24, decoderBytes};
    return EstimateBatchFileBytes(header, BatchTargetSize(settings, width, height), *BatchFormatForPath("a.jpg"),
                                  ContextOf(settings));
}

// The estimate holds what a file holds at once: the picture read and the one made from it.
TEST(BatchLimitsTest, TheEstimateHoldsTheInputAndTheOutputPicture) {
    struct Case {
        int width, height;
        double percent;
    };
    const Case cases[] = {{2560, 1600, 1000}, {5472, 3648, 50}, {100, 100, 30000}, {12000, 8400, 90}, {7, 9, 25}};
    for (const Case& c : cases) {
        const std::int64_t output = PictureBytes(static_cast<std::int64_t>(c.width * c.percent / 100),
                                                 static_cast<std::int64_t>(c.height * c.percent / 100), 24);
        EXPECT_GE(Estimate(c.width, c.height, c.percent), PictureBytes(c.width, c.height, 24) + output)
            << c.width << " x " << c.height << " at " << c.percent << " %";
    }
    // The coefficients a progressive JPEG keeps come on top of its picture.
    EXPECT_GE(Estimate(4000, 3000, 25, 36000000), PictureBytes(4000, 3000, 24) + 36000000);
    // In the default budget twenty-megapixel photos halved go eight at a time; a photo
    // enlarged ten times goes alone.
    EXPECT_LE(8 * Estimate(5472, 3648, 50), kDefaultBatchMemoryBudget);
    EXPECT_GT(2 * Estimate(2560, 1600, 1000), kDefaultBatchMemoryBudget);
}

// What the run decides of a file before it starts it, from the header alone: a picture too
// large to make is refused unread and holds nothing.
TEST(BatchLimitsTest, APlanDecidesFromTheHeaderAlone) {
    TempDir folder;
    WriteFile(folder / "photo.jpg", JpegHeaderOnly(2560, 1600));
    WriteFile(folder / "notes.jpg", "no picture\n");
    WriteFile(folder / "notes.txt", "no picture\n");
    struct Case {
        const char* name;
        const char* file;
        double percent;
        std::int64_t machineMemory;
        std::optional<std::string> refusal;
        std::int64_t bytes;  // -1: the estimate from the header
    };
    const Case cases[] = {
        {"made", "photo.jpg", 1000, 0, std::nullopt, -1},
        {"too large", "photo.jpg", 2000, 0, "the resized picture would be 51200 x 32000 pixels, too large", 0},
        {"too large for the machine", "photo.jpg", 400, std::int64_t{64} << 20,
         "the resized picture would be 10240 x 6400 pixels, too large for this computer's memory", 0},
        {"kept, too large for the machine", "photo.jpg", 100, std::int64_t{1} << 20,
         "the picture is 2560 x 1600 pixels, too large for this computer's memory", 0},
        {"no header", "notes.jpg", 2000, 0, std::nullopt, UnknownBatchFileBytes()},
        {"not read", "notes.txt", 2000, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRunSettings settings;
        settings.percent = c.percent;
        BatchFileContext context = ContextOf(settings);
        context.machineMemory = c.machineMemory;
        const BatchFilePlan plan = PlanBatchFile(folder / c.file, context);
        EXPECT_EQ(plan.refusal, c.refusal);
        const std::int64_t expected =
            c.bytes >= 0 ? c.bytes
                         : EstimateBatchFileBytes(*ReadPictureHeader(folder / c.file, ImageFormat::Jpeg),
                                                  BatchTargetSize(settings, 2560, 1600), *BatchFormatForPath(c.file),
                                                  context);
        EXPECT_EQ(plan.bytes, expected);
    }
}

}  // namespace
}  // namespace kelvara
