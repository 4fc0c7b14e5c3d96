/*
 * Checks the drawing helpers behind ImageButton without a widget: PlaceImage's layout of picture
 * and caption, ShiftColor, KeyedPicture, CreateGrayIcon and the classic outline routines. The
 * outline checks paint onto a 6 x 5 grey QImage through Outline, which turns every pixel into a
 * letter. Each expected result therefore reads as a small picture made of rows.
 */
#include "controls/ImageButtonDrawing.h"

#include "platform/ui/SystemColors.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kelvara {
namespace {

struct PlacementCase {
    const char* name;
    int alignment;
    bool hasCaption;
    RECT item;
    QSize image;
    bool pressed;
    QPoint expectedImage;
    RECT expectedCaption;
};

TEST(PlaceImageTest, FollowsTheTableForEveryAlignment) {
    // With a 100 x 40 item and a 16 x 16 picture, the picture keeps a 3-pixel margin from the side
    // it is aligned to and is centred on the other axis. Left gives x 3 and y (40 - 16) / 2 = 12,
    // right gives x 100 - 3 - 16 = 81, and above gives x 42 and y 3.
    const RECT item{0, 0, 100, 40};
    const QSize image(16, 16);
    // The caption takes the rest of the item. It starts at 3 + 16 = 19 beside a left picture and
    // ends at 81, inset 3 on the left, beside a right one. Below a picture it starts at the
    // picture's height (16, or 50 for the tall one), not after the margin. Without a caption the
    // picture is centred and the caption is the whole item. Centring truncates ((101 - 16) / 2 =
    // 42) and goes negative ((10 - 16) / 2 = -3). Pressing moves only the picture, one pixel right
    // and down.
    const PlacementCase cases[] = {
        {"left of caption", kImageLeft, true, item, image, false, {3, 12}, {19, 0, 100, 40}},
        {"above caption", kImageAbove, true, item, image, false, {42, 3}, {0, 16, 100, 40}},
        {"right of caption", kImageRight, true, item, image, false, {81, 12}, {3, 0, 81, 40}},
        {"left, no caption", kImageLeft, false, item, image, false, {42, 12}, item},
        {"above, no caption", kImageAbove, false, item, image, false, {42, 12}, item},
        {"right, no caption", kImageRight, false, item, image, false, {42, 12}, item},
        {"pressed moves the picture only", kImageLeft, true, item, image, true, {4, 13}, {19, 0, 100, 40}},
        {"odd room truncates", kImageLeft, false, {0, 0, 101, 41}, image, false, {42, 12}, {0, 0, 101, 41}},
        {"picture wider than the button", kImageLeft, false, {0, 0, 10, 10}, image, false, {-3, -3}, {0, 0, 10, 10}},
        {"tall picture above caption", kImageAbove, true, {0, 0, 60, 80}, QSize(20, 50), false, {20, 3}, {0, 50, 60, 80}},
    };
    for (const PlacementCase& test : cases) {
        const ImagePlacement placed = PlaceImage(test.alignment, test.hasCaption, test.item, test.image, test.pressed);
        EXPECT_EQ(placed.image, test.expectedImage) << test.name;
        EXPECT_EQ(placed.caption.left, test.expectedCaption.left) << test.name;
        EXPECT_EQ(placed.caption.top, test.expectedCaption.top) << test.name;
        EXPECT_EQ(placed.caption.right, test.expectedCaption.right) << test.name;
        EXPECT_EQ(placed.caption.bottom, test.expectedCaption.bottom) << test.name;
    }
}

TEST(ShiftColorTest, MovesAllChannelsByTheAmountTheTightestAllows) {
    struct Case {
        const char* name;
        COLORREF color;
        int shift;
        COLORREF expected;
    } cases[] = {
        {"one channel near the top", MakeColorRef(240, 230, 220), 30, MakeColorRef(255, 245, 235)},
        {"face grey lightened", MakeColorRef(240, 240, 240), 30, MakeColorRef(255, 255, 255)},
        {"room for the whole shift", MakeColorRef(100, 150, 200), 30, MakeColorRef(130, 180, 230)},
        {"white stays", MakeColorRef(255, 255, 255), 30, MakeColorRef(255, 255, 255)},
        {"darker, one channel near zero", MakeColorRef(10, 20, 30), -30, MakeColorRef(0, 10, 20)},
        {"black stays", MakeColorRef(0, 0, 0), -30, MakeColorRef(0, 0, 0)},
        {"zero shift", MakeColorRef(1, 2, 3), 0, MakeColorRef(1, 2, 3)},
        {"largest shift", MakeColorRef(0, 0, 0), 255, MakeColorRef(255, 255, 255)},
        {"largest negative shift", MakeColorRef(255, 128, 255), -255, MakeColorRef(127, 0, 127)},
    };
    // Every channel moves by the same amount, the one the channel with least room allows. (240,
    // 230, 220) + 30 leaves red room for 15, giving (255, 245, 235); (255, 128, 255) - 255 is held
    // to -128 by green, giving (127, 0, 127). White + 30 and black - 30 have no room and stay.
    for (const Case& test : cases) EXPECT_EQ(ShiftColor(test.color, test.shift), test.expected) << test.name;
}

TEST(KeyedPictureTest, OnlyTheKeyColourBecomesTransparent) {
    QImage source(3, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 255, 255));
    source.setPixel(1, 0, qRgb(254, 255, 255));
    source.setPixel(2, 0, qRgb(255, 0, 0));
    const QImage white = KeyedPicture(source, MakeColorRef(255, 255, 255));
    EXPECT_EQ(qAlpha(white.pixel(0, 0)), 0);
    // Only an exact match with the key becomes transparent; a pixel one step off the key keeps its
    // colour.
    EXPECT_EQ(white.pixel(1, 0), qRgb(254, 255, 255));
    EXPECT_EQ(white.pixel(2, 0), qRgb(255, 0, 0));
    const QImage red = KeyedPicture(source, MakeColorRef(255, 0, 0));
    EXPECT_EQ(red.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(red.pixel(2, 0)), 0);
    EXPECT_TRUE(KeyedPicture(QImage(), 0).isNull());
}

TEST(CreateGrayIconTest, GreysEveryPixelButBlackAndKeepsTheAlpha) {
    QImage icon(3, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(0, 0, 0, 255));
    icon.setPixel(1, 0, qRgba(200, 100, 50, 255));
    icon.setPixel(2, 0, qRgba(0, 255, 0, 0));
    const QImage gray = CreateGrayIcon(icon);
    // Pure black keeps its colour; every other pixel becomes the grey 0.299 R + 0.587 G + 0.114 B,
    // truncated.
    EXPECT_EQ(gray.pixel(0, 0), qRgba(0, 0, 0, 255));
    const int level = static_cast<int>(0.299 * 200 + 0.587 * 100 + 0.114 * 50);  // 124
    EXPECT_EQ(gray.pixel(1, 0), qRgba(level, level, level, 255));
    // A fully transparent pixel stays fully transparent whatever its colour.
    EXPECT_EQ(qAlpha(gray.pixel(2, 0)), 0);
}

// What each classic outline leaves on a 6 x 5 grey square: '.' untouched, letters the colours.
QStringList Outline(const std::function<void(QPainter&, const RECT&)>& draw,
                    const std::map<QRgb, char>& letters) {
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    {
        // The painter lives in its own block so it has ended before the pixels are read back.
        QPainter painter(&image);
        draw(painter, RECT{0, 0, 6, 5});
    }
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x) {
            const auto found = letters.find(image.pixel(x, y));
            // Unmapped pixels read '.' if still the background grey and '?' otherwise, so a stray
            // colour fails the comparison.
            row += found == letters.end() ? (image.pixel(x, y) == qRgb(128, 128, 128) ? '.' : '?') : found->second;
        }
        rows << row;
    }
    return rows;
}

TEST(ClassicOutlineTest, FramesAndEdgesCoverTheRightPixels) {
    const QRgb light = qRgb(255, 255, 255);
    const QRgb dark = qRgb(0, 0, 0);
    const std::map<QRgb, char> letters = {{light, 'L'}, {dark, 'D'}};
    // RECT right and bottom are exclusive: the 6 x 5 rect covers columns 0 to 5 and rows 0 to 4,
    // and FrameRect marks every border pixel of it.
    EXPECT_EQ(Outline([&](QPainter& p, const RECT& r) { FrameRect(p, r, QColor(dark)); }, letters),
              QStringList({"DDDDDD", "D....D", "D....D", "D....D", "DDDDDD"}));
    // Draw3dRect gives the top row and left column the first colour except at their far ends.
    // Those ends take the second colour, along with the right column and bottom row.
    EXPECT_EQ(Outline([&](QPainter& p, const RECT& r) { Draw3dRect(p, r, QColor(light), QColor(dark)); }, letters),
              QStringList({"LLLLLD", "L....D", "L....D", "L....D", "DDDDDD"}));
    // The focus frame inverts every other pixel: grey 128 becomes 127.
    EXPECT_EQ(Outline([](QPainter& p, const RECT& r) { DrawFocusRect(p, r); }, {{qRgb(127, 127, 127), 'x'}}),
              QStringList({"x.x.x.", ".....x", "x.....", ".....x", "x.x.x."}));
    // The raised edge: highlight (H) and light (M) top and left, dark shadow (K) and shadow (S)
    // bottom and right, each line stopping one pixel short of its end point.
    const std::map<QRgb, char> system = {{SysQColor(COLOR_BTNHIGHLIGHT).rgb(), 'H'},
                                         {SysQColor(COLOR_3DLIGHT).rgb(), 'M'},
                                         {SysQColor(COLOR_3DDKSHADOW).rgb(), 'K'},
                                         {SysQColor(COLOR_BTNSHADOW).rgb(), 'S'}};
    // Letters are keyed by colour, so a style where two of these colours are equal would merge
    // entries and make the pattern ambiguous.
    ASSERT_EQ(system.size(), 4u) << "the style's edge colours must differ for this check";
    EXPECT_EQ(Outline([](QPainter& p, const RECT& r) { DrawRaisedEdge(p, r); }, system),
              QStringList({"HHHHHK", "HMMMSK", "HM..SK", "HSSSSK", "KKKKKK"}));
}

}  // namespace
}  // namespace kelvara
