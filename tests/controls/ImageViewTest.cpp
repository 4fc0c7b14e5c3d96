/*
 * Tests the fitted-rectangle helper and the image view that uses it. A table of photo and client
 * sizes checks that the photo keeps its aspect ratio, is optionally centred, and collapses to an
 * empty rectangle when either size is zero. The view tests render through a device context and
 * compare pixels. They cover the empty view's message, that resizing rebuilds the display copy
 * from an unscaled source, and that a zero-size client gives an empty display.
 */
#include "controls/ImageView.h"

#include "platform/ui/SystemColors.h"
#include "platform/ui/WindowPaint.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(FitPhotoRect, FitsTheAspectIntoTheClientArea) {
    struct Case {
        std::int64_t width, height;
        int clientWidth, clientHeight;
        bool centre;
        RECT expected;
    };
    // Worked case: 400x100 into 200x200 is limited by width, so the height is 100*200/400 = 50;
    // centred, the top is (200-50)/2 = 75 and the bottom 125. The large case is also
    // width-limited, since 1.5 > 100000/70000, and gives 100000*20000/30000 = 66666 after
    // truncation.
    const Case cases[] = {
        {400, 100, 200, 200, false, {0, 0, 200, 50}},        // wide: the full width
        {100, 400, 200, 200, false, {0, 0, 50, 200}},        // tall: the full height
        {300, 200, 300, 200, false, {0, 0, 300, 200}},       // exact
        {100, 100, 300, 200, false, {0, 0, 200, 200}},       // square in a wide area
        {400, 100, 200, 200, true, {0, 75, 200, 125}},       // centred vertically
        {100, 400, 200, 200, true, {75, 0, 125, 200}},       // centred horizontally
        {0, 100, 200, 200, false, {0, 0, 0, 0}},             // no photo
        {400, 100, 0, 0, false, {0, 0, 0, 0}},               // no client area yet
        {30000, 20000, 100000, 70000, false, {0, 0, 100000, 66666}},  // beyond 32-bit products
        {110, 100, 100, 100, false, {0, 0, 100, 90}},         // the overflow correction
    };
    // Besides the exact rectangle, every case must stay inside the client area.
    for (const Case& c : cases) {
        const RECT fitted = FitPhotoRect(c.width, c.height, c.clientWidth, c.clientHeight, c.centre);
        EXPECT_EQ(fitted.left, c.expected.left) << c.width << "x" << c.height << " in " << c.clientWidth;
        EXPECT_EQ(fitted.top, c.expected.top) << c.width << "x" << c.height << " in " << c.clientWidth;
        EXPECT_EQ(fitted.right, c.expected.right) << c.width << "x" << c.height << " in " << c.clientWidth;
        EXPECT_EQ(fitted.bottom, c.expected.bottom) << c.width << "x" << c.height << " in " << c.clientWidth;
        // The max with zero keeps the bound meaningful if a case ever gives a negative client
        // size.
        EXPECT_LE(fitted.Width(), std::max(c.clientWidth, 0));
        EXPECT_LE(fitted.Height(), std::max(c.clientHeight, 0));
    }
}

// A photo with four coloured quarters, so scaling errors show.
void MakeQuarters(PhotoRecord& record, int width, int height) {
    // ASSERT in a void helper only returns from the helper, so the calling test goes on with
    // whatever was drawn.
    ASSERT_NE(record.photo.Allocate(width, height, 24, ImageFormat::Bmp), nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            // In storage order this gives red top-left, blue top-right, yellow bottom-left and
            // green bottom-right as displayed.
            const bool top = y >= height / 2;  // rows count from the bottom
            record.photo.SetColorRefAt(x, y, right ? (top ? MakeColorRef(0, 0, 255) : MakeColorRef(0, 255, 0))
                                                   : (top ? MakeColorRef(255, 0, 0) : MakeColorRef(255, 255, 0)));
        }
    }
}

QImage Render(ImageView& view) {
    // The background is filled with the window colour first, so anything the view leaves unpainted
    // compares equal to that colour.
    return RenderThroughDeviceContext(view, GetSysColor(COLOR_WINDOW), [&](DeviceContext& dc) { view.OnDraw(dc); });
}

TEST(ImageView, EmptyViewSaysSoInItsTopLeftCorner) {
    ImageView view;
    view.resize(240, 160);
    const QImage picture = Render(view);
    const QRgb background = SysQColor(COLOR_WINDOW).rgb();
    bool inkTopLeft = false;
    for (int y = 0; y < 20; ++y) {
        // Some ink must appear in the 100x20 top-left strip, and everything from row 40 down must
        // be plain background.
        for (int x = 0; x < 100; ++x) inkTopLeft = inkTopLeft || picture.pixel(x, y) != background;
    }
    EXPECT_TRUE(inkTopLeft);
    for (int y = 40; y < 160; ++y) {
        for (int x = 0; x < 240; ++x) ASSERT_EQ(picture.pixel(x, y), background) << x << "," << y;
    }
}

TEST(ImageView, ShrinkThenEnlargeRendersTheFirstResultAgain) {
    PhotoRecord record;
    MakeQuarters(record, 640, 480);
    ImageView view;
    view.resize(320, 240);
    view.show();
    view.SetImage(record);
    // 640x480 fits 320x240 exactly, so the display copy is half size.
    EXPECT_EQ(view.Display().photo.Width(), 320);
    const QImage first = Render(view);
    view.resize(40, 30);
    EXPECT_EQ(view.Display().photo.Width(), 40);
    view.resize(320, 240);
    // The second render matches the first only if the display is rebuilt from the 640-wide source,
    // not enlarged from the 40x30 copy.
    EXPECT_EQ(Render(view), first);
    EXPECT_EQ(view.Source().photo.Width(), 640);  // the source is never scaled
    // Quarters where the fitted photo puts them: top-left red, bottom-right green.
    EXPECT_EQ(first.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(first.pixel(310, 230) & 0xFFFFFF, 0x00FF00u);
}

TEST(ImageView, NoClientAreaGivesAnEmptyDisplayNotTheUnscaledPhoto) {
    PhotoRecord record;
    MakeQuarters(record, 64, 48);
    ImageView view;
    view.resize(0, 0);
    view.show();
    view.SetImage(record);
    // Zero width shows the display stays empty instead of falling back to the 64x48 original.
    EXPECT_EQ(view.Display().photo.Width(), 0);
    view.resize(32, 24);
    EXPECT_EQ(view.Display().photo.Width(), 32);
    EXPECT_EQ(view.Display().photo.Height(), 24);
}

}  // namespace
}  // namespace kelvara
