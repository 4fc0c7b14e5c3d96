/*
 * Tests the player's frame drawing. FitPhotoRect fits a photo into the frame with its proportions
 * kept and its margins split evenly. RenderFrame draws the photo scaled into that rectangle, on
 * black. ScaleSmooth must match Qt's smooth scaling pixel for pixel. Images pass through
 * FromQImage and ToQImage, and LargestChannelDifference of 0 means they are identical.
 */
#include "player/FrameRenderer.h"

#include <gtest/gtest.h>

#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

TEST(FrameRenderer, FitsThePhotoCentredWithItsProportions) {
    struct Case {
        const char* name;
        PlayerSize photo, frame;
        PlayerRect fitted;
    };
    // Worked example: 400x200 in 800x600 scales by min(2, 3) = 2 to 800x400, leaving (600 - 400) /
    // 2 = 100 rows above. 4000x3000 in 640x360 scales by 0.12 to 480x360, at x = 80. 10000x1 would
    // shrink to under a pixel but keeps 1, at y = (600 - 1) / 2 = 299. In a frame 801 wide, the
    // margin of 100.5 rounds down to 100.
    const Case cases[] = {
        {"wider than the frame", {400, 200}, {800, 600}, {0, 100, 800, 400}},
        {"taller than the frame", {300, 600}, {800, 600}, {250, 0, 300, 600}},
        {"same proportions, enlarged", {40, 30}, {800, 600}, {0, 0, 800, 600}},
        {"large photo reduced", {4000, 3000}, {640, 360}, {80, 0, 480, 360}},
        {"thin line keeps one pixel", {10000, 1}, {800, 600}, {0, 299, 800, 1}},
        {"odd margins round down on the left", {100, 100}, {801, 600}, {100, 0, 600, 600}},
        {"empty photo", {0, 0}, {800, 600}, {}},
        {"empty frame", {100, 100}, {0, 600}, {}},
    };
    for (const Case& item : cases) EXPECT_EQ(FitPhotoRect(item.photo, item.frame), item.fitted) << item.name;
}

TEST(FrameRenderer, TheFrameIsThePhotoOnBlack) {
    const QImage photo = QuarteredPhoto(400, 200);
    const QImage frame = ToQImage(RenderFrame(FromQImage(photo), {800, 600}));
    ASSERT_EQ(frame.size(), QSize(800, 600));
    // These are the 100-row bars left above and below the 800x400 photo.
    const QImage bars[] = {frame.copy(0, 0, 800, 100), frame.copy(0, 500, 800, 100)};
    for (const QImage& bar : bars) {
        QImage black(bar.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        EXPECT_EQ(LargestChannelDifference(bar, black), 0);
    }
    // The photo area must equal Qt's own smooth scaling exactly, not merely closely.
    const QImage expected = photo.scaled(800, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(LargestChannelDifference(frame.copy(0, 100, 800, 400), expected), 0);
}

// The frames keep the pixels Qt drew them with, shrunk, grown or both at once.
TEST(FrameRenderer, ScalesAsQtsSmoothScaling) {
    const QImage photo = DetailedPhoto(97, 61).convertToFormat(QImage::Format_RGB32);
    const struct {
        const char* name;
        QSize size;
    } cases[] = {
        {"halved", {48, 30}},
        {"to a fifth", {19, 12}},
        {"doubled", {194, 122}},
        {"grown by odd steps", {250, 131}},
        {"wider, shorter", {150, 40}},
        {"narrower, taller", {50, 90}},
        {"one pixel", {1, 1}},
        {"one row", {300, 1}},
    };
    for (const auto& item : cases) {
        const QImage ours = ToQImage(ScaleSmooth(FromQImage(photo), ToPlayerSize(item.size)));
        const QImage qts = photo.scaled(item.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ASSERT_EQ(ours.size(), item.size) << item.name;
        EXPECT_EQ(LargestChannelDifference(ours, qts), 0) << item.name;
    }
    // A null photo, or a target with a zero side, gives a null image rather than an empty frame.
    EXPECT_TRUE(ScaleSmooth(PlayerImage(), {10, 10}).IsNull());
    EXPECT_TRUE(ScaleSmooth(FromQImage(photo), {0, 10}).IsNull());
}

TEST(FrameRenderer, NoPhotoGivesABlackFrame) {
    // With no photo the whole 64x48 frame must be black.
    const QImage frame = ToQImage(RenderFrame(PlayerImage(), {64, 48}));
    QImage black(64, 48, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(LargestChannelDifference(frame, black), 0);
}

}  // namespace
}  // namespace kelvara::test
