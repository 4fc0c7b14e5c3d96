#include "player/PhotoSequence.h"

#include <gtest/gtest.h>

#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

// Photos of distinct widths, so the current one tells which it is; `broken` indexes hold bytes
// that do not decode.
MemoryPackageResources PhotosOfWidths(const std::vector<int>& widths, const std::vector<int>& broken = {}) {
    MemoryPackageResources resources;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const bool isBroken = std::find(broken.begin(), broken.end(), static_cast<int>(i)) != broken.end();
        resources.Set(static_cast<std::uint16_t>(500 + i),
                      isBroken ? std::string("not a picture") : EncodedPhoto(QuarteredPhoto(widths[i], 10)));
    }
    return resources;
}

TEST(PhotoSequence, StepsBothWaysAndWrapsRound) {
    const MemoryPackageResources resources = PhotosOfWidths({10, 20, 30});
    PhotoSequence photos(resources, 3);
    EXPECT_EQ(photos.CurrentIndex(), -1);
    ASSERT_TRUE(photos.First());
    EXPECT_EQ(photos.Current().width(), 10);
    const int forward[] = {20, 30, 10};
    for (const int width : forward) {
        ASSERT_TRUE(photos.Step(1));
        EXPECT_EQ(photos.Current().width(), width);
    }
    ASSERT_TRUE(photos.Step(-1));
    EXPECT_EQ(photos.Current().width(), 30);
    EXPECT_EQ(photos.CurrentIndex(), 2);
}

TEST(PhotoSequence, PhotosThatDoNotDecodeAreLeftOut) {
    const MemoryPackageResources resources = PhotosOfWidths({10, 20, 30, 40}, {0, 2});
    PhotoSequence photos(resources, 4);
    ASSERT_TRUE(photos.First());
    EXPECT_EQ(photos.Current().width(), 20);
    ASSERT_TRUE(photos.Step(1));
    EXPECT_EQ(photos.Current().width(), 40);
    ASSERT_TRUE(photos.Step(1));
    EXPECT_EQ(photos.Current().width(), 20);
    ASSERT_TRUE(photos.Step(-1));
    EXPECT_EQ(photos.Current().width(), 40);
}

TEST(PhotoSequence, APhotoAboveThePixelLimitIsLeftOut) {
    const MemoryPackageResources resources = PhotosOfWidths({200, 20});
    PhotoSequence photos(resources, 2, QSize(), 1000);
    ASSERT_TRUE(photos.First());
    EXPECT_EQ(photos.Current().width(), 20);
}

TEST(PhotoSequence, NothingToShowWhenNoPhotoDecodes) {
    const MemoryPackageResources broken = PhotosOfWidths({10, 20}, {0, 1});
    PhotoSequence photos(broken, 2);
    EXPECT_FALSE(photos.First());
    EXPECT_FALSE(photos.Step(1));
    EXPECT_TRUE(photos.Current().isNull());
    EXPECT_EQ(photos.CurrentIndex(), -1);

    const MemoryPackageResources none;
    PhotoSequence empty(none, 0);
    EXPECT_FALSE(empty.First());
    EXPECT_FALSE(empty.Step(-1));
}

TEST(PhotoSequence, ASinglePhotoStaysWhereItIs) {
    const MemoryPackageResources resources = PhotosOfWidths({10});
    PhotoSequence photos(resources, 1);
    ASSERT_TRUE(photos.First());
    ASSERT_TRUE(photos.Step(1));
    EXPECT_EQ(photos.CurrentIndex(), 0);
    EXPECT_EQ(photos.Current().width(), 10);
}

}  // namespace
}  // namespace kelvara::test
