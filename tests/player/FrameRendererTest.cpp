#include "player/FrameRenderer.h"

#include <gtest/gtest.h>

#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

TEST(FrameRenderer, FitsThePhotoCentredWithItsProportions) {
    struct Case {
        const char* name;
        QSize photo, frame;
        QRect fitted;
    };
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
    const QImage frame = RenderFrame(photo, {800, 600});
    ASSERT_EQ(frame.size(), QSize(800, 600));
    const QImage bars[] = {frame.copy(0, 0, 800, 100), frame.copy(0, 500, 800, 100)};
    for (const QImage& bar : bars) {
        QImage black(bar.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        EXPECT_EQ(LargestChannelDifference(bar, black), 0);
    }
    const QImage expected = photo.scaled(800, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(LargestChannelDifference(frame.copy(0, 100, 800, 400), expected), 0);
}

TEST(FrameRenderer, NoPhotoGivesABlackFrame) {
    const QImage frame = RenderFrame(QImage(), {64, 48});
    QImage black(64, 48, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(LargestChannelDifference(frame, black), 0);
}

}  // namespace
}  // namespace kelvara::test
