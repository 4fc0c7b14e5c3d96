#include "player/PhotoDecoder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(PhotoDecoder, DecodesAJpegPhoto) {
    const QImage original = QuarteredPhoto(120, 80);
    QImage photo;
    std::string error;
    ASSERT_TRUE(DecodePhoto(EncodedPhoto(original), photo, error)) << error;
    ASSERT_EQ(photo.size(), original.size());
    EXPECT_LT(MeanChannelDifference(photo, original), 6.0);
}

TEST(PhotoDecoder, RefusesADeclaredSizeAboveTheLimitBeforeDecoding) {
    // 30000 x 30000 would take 3.6 GB; the refusal must come from the header alone.
    const long peakBefore = PeakResidentKilobytes();
    QImage photo;
    std::string error;
    EXPECT_FALSE(DecodePhoto(JpegClaimingSize(30000, 30000), photo, error));
    EXPECT_EQ(error, "picture of 30000 x 30000 pixels exceeds the limit of 100000000 pixels");
    EXPECT_TRUE(photo.isNull());
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 64 * 1024);
}

TEST(PhotoDecoder, TheLimitCountsPixelsNotSides) {
    struct Case {
        int width, height;
        std::int64_t limit;
        bool decodes;
    };
    const Case cases[] = {
        {100, 50, 5000, true},   // exactly at the limit
        {100, 51, 5000, false},  // one row more
        {5000, 1, 5000, true},   // a long thin strip within the pixel count
        {1, 5001, 5000, false},
    };
    for (const Case& item : cases) {
        QImage photo;
        std::string error;
        const std::string bytes = EncodedPhoto(QuarteredPhoto(item.width, item.height), "PNG");
        EXPECT_EQ(DecodePhoto(bytes, photo, error, item.limit), item.decodes)
            << item.width << " x " << item.height << ": " << error;
        EXPECT_EQ(photo.isNull(), !item.decodes);
    }
}

TEST(PhotoDecoder, BytesThatAreNoPictureGiveAnError) {
    const std::string cases[] = {"", "slideshow", std::string("\xFF\xD8\xFF\xE0", 4),
                                 EncodedPhoto(QuarteredPhoto(64, 48)).substr(0, 200)};
    for (const std::string& bytes : cases) {
        QImage photo;
        std::string error;
        // A cut JPEG may decode partly; what matters is a clean answer either way.
        if (!DecodePhoto(bytes, photo, error)) {
            EXPECT_TRUE(photo.isNull());
            EXPECT_FALSE(error.empty());
        }
    }
    QImage photo;
    std::string error;
    EXPECT_FALSE(DecodePhoto("slideshow", photo, error));
    EXPECT_EQ(error.rfind("cannot decode picture", 0), 0u) << error;
}

}  // namespace
}  // namespace kelvara::test
