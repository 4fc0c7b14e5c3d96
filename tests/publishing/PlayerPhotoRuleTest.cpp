/*
 * Checks CheckPlayerPhoto, which reads a JPEG from a byte source and returns a verdict and a
 * reason, judged against limits on file bytes, pixels and the buffer that a picture in several
 * scans needs. The first test takes each limit to its bound and one past it, using libjpeg-made
 * files of one frame. The second test leaves the limits at their defaults and uses a large grey
 * frame. The cases also fix an order: too many pixels is reported even when the buffer bound is
 * broken as well.
 */
#include "publishing/container/PlayerPhotoRule.h"

#include <gtest/gtest.h>

#include "publishing/container/ResourceContainer.h"
#include "tests/publishing/JpegTestPhotos.h"

namespace kelvara::test {
namespace {

TEST(PlayerPhotoRule, TheSizeThePixelsAndTheBufferOfSeveralScansDecide) {
    // 160 x 96 in 4:2:0: 10 x 6 units of six blocks, 46,080 bytes of coefficients; in 4:4:4
    // 20 x 12 blocks of three components, 92,160 bytes.
    const QImage picture = QuarteredPhoto(160, 96);
    const std::string baseline = LibjpegPhoto(picture, JpegScans::Baseline);
    const std::string progressive = LibjpegPhoto(picture, JpegScans::Progressive);
    const std::string perComponent = LibjpegPhoto(picture, JpegScans::ComponentPerScan, 1);
    // Limits are file bytes, pixels, then buffered coefficient bytes; 92,160 is exactly what the
    // 4:4:4 file needs, so each of the three files passes these limits.
    const PlayerPhotoLimits roomy{1 << 20, 160 * 96, 92160};
    const struct {
        const char* name;
        std::string bytes;
        PlayerPhotoLimits limits;
        PlayerPhotoVerdict verdict;
        // Compared as a prefix, so an empty string accepts any reason.
        std::string error;  // how the reason starts
    } cases[] = {
        {"one scan", baseline, roomy, PlayerPhotoVerdict::Shown, ""},
        {"one scan needs no buffer", baseline, PlayerPhotoLimits{1 << 20, 160 * 96, 0}, PlayerPhotoVerdict::Shown, ""},
        {"progressive within the bound", progressive, PlayerPhotoLimits{1 << 20, 160 * 96, 46080}, PlayerPhotoVerdict::Shown, ""},
        {"progressive above the bound", progressive, PlayerPhotoLimits{1 << 20, 160 * 96, 46079},
         PlayerPhotoVerdict::TooManyBufferedCoefficients, ""},
        {"a scan per component at the bound", perComponent, roomy, PlayerPhotoVerdict::Shown, ""},
        {"a scan per component above it", perComponent, PlayerPhotoLimits{1 << 20, 160 * 96, 92159},
         PlayerPhotoVerdict::TooManyBufferedCoefficients, ""},
        {"one pixel too many", baseline, PlayerPhotoLimits{1 << 20, 160 * 96 - 1, 92160}, PlayerPhotoVerdict::TooManyPixels,
         "picture of 160 x 96 pixels exceeds the limit of 15359 pixels"},
        {"pixels are judged before scans", progressive, PlayerPhotoLimits{1 << 20, 100, 0}, PlayerPhotoVerdict::TooManyPixels, ""},
        {"one byte too many", baseline, PlayerPhotoLimits{baseline.size() - 1, 160 * 96, 92160}, PlayerPhotoVerdict::TooManyBytes,
         "JPEG file of " + std::to_string(baseline.size()) + " bytes is larger than the " +
             std::to_string(baseline.size() - 1) + " bytes allowed"},
        {"no JPEG", "GIF89a", roomy, PlayerPhotoVerdict::NotJpeg,
         "cannot decode picture: not a JPEG file, or one cut before its picture"},
        {"cut before its scan", baseline.substr(0, baseline.find("\xFF\xDA")), roomy, PlayerPhotoVerdict::NotJpeg, ""},
    };
    for (const auto& item : cases) {
        const PlayerPhotoCheck check = CheckPlayerPhoto(MemoryByteSource(item.bytes), item.limits);
        EXPECT_EQ(check.verdict, item.verdict) << item.name << ": " << check.error;
        // A reason is given exactly when the picture is not shown.
        EXPECT_EQ(check.error.empty(), item.verdict == PlayerPhotoVerdict::Shown) << item.name;
        // rfind from position 0 can match only at the start, so this checks that the reason begins
        // with the expected text.
        EXPECT_EQ(check.error.rfind(item.error, 0), 0u) << item.name << ": " << check.error;
    }
}

TEST(PlayerPhotoRule, ThePlayersOwnBoundsRefuseALargeProgressivePhotoAndPassItsOneScanTwin) {
    // 8000 x 6000 grey buffers 750,000 blocks, 91 MB: above the player's 64 MB. The same frame
    // as one scan needs no buffer. Flat grey blocks keep the files small.
    const PlayerPhotoCheck progressive = CheckPlayerPhoto(MemoryByteSource(FlatGreyJpeg(8000, 6000, true)));
    EXPECT_EQ(progressive.verdict, PlayerPhotoVerdict::TooManyBufferedCoefficients) << progressive.error;
    EXPECT_EQ(progressive.error, "picture of 8000 x 6000 pixels in several scans would need 91 MB to decode, more than the 64 MB allowed");
    const PlayerPhotoCheck baseline = CheckPlayerPhoto(MemoryByteSource(FlatGreyJpeg(8000, 6000)));
    EXPECT_EQ(baseline.verdict, PlayerPhotoVerdict::Shown) << baseline.error;
    // A shown picture also reports its layout, here the full width.
    EXPECT_EQ(baseline.layout.width, 8000);
}

}  // namespace
}  // namespace kelvara::test
