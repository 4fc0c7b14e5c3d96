/*
 * Tests watermark placement, image watermarks and text watermarks on small generated photos.
 * WatermarkRect places a box of the mark's size on the photo using three horizontal and three
 * vertical positions, and rows count from the bottom. ApplyWatermark writes a stamped copy of the
 * source into the target, while StampWatermark changes a record in place and rebuilds its colour
 * planes only when asked. Most checks build the exact expected picture pixel by pixel and compare
 * it with SamePixels, and the text checks use the drawing layer's own rendering as the reference
 * coverage.
 */
#include "engine/Watermark.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/qt/Drawing.h"
#include "platform/qt/Font.h"

namespace kelvara {
namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
// These values stand for the three positions along each axis. Values outside 0 to 2 are used to
// test the fallback.
constexpr int kLeft = 0, kCenter = 1, kRight = 2;
constexpr int kTop = 0, kMiddle = 1, kBottom = 2;

// A single fixed time, so that any tag expansion draws the same text on every run.
std::tm FixedTime() {
    std::tm time{};
    time.tm_year = 2005 - 1900;
    time.tm_mon = 6;
    time.tm_mday = 3;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    return time;
}

LOGFONT ArialBold(int pixelHeight) {
    LOGFONT logFont;
    // A negative LOGFONT height asks for a character height in pixels rather than a cell height.
    logFont.lfHeight = -pixelHeight;
    logFont.lfWeight = FW_BOLD;
    std::strcpy(logFont.lfFaceName, "Arial");
    return logFont;
}

// Only the fields listed here are set, and every other setting keeps the default of
// WatermarkSettings.
WatermarkSettings TextSettings(const std::string& text, COLORREF colour, int opacity, int horizontal, int vertical) {
    WatermarkSettings settings;
    settings.kind = WatermarkKind::Text;
    settings.text = text;
    settings.SetFont(ArialBold(24));
    settings.fontColor = colour;
    settings.opacity = opacity;
    settings.horizontal = horizontal;
    settings.vertical = vertical;
    return settings;
}

void MakeFilled(PhotoRecord& record, int width, int height, COLORREF colour) {
    ASSERT_TRUE(record.photo.CreateFilled(width, height, colour, 24));
}

// Every pixel of both pictures, as colours; names the first that differs.
testing::AssertionResult SamePixels(const RasterImage& actual, const RasterImage& expected) {
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
        return testing::AssertionFailure() << "size " << actual.Width() << " x " << actual.Height() << ", expected "
                                           << expected.Width() << " x " << expected.Height();
    }
    for (int y = 0; y < actual.Height(); ++y) {
        for (int x = 0; x < actual.Width(); ++x) {
            // Both images are compared as plain colours, so two images of different depths match
            // when their resolved colours are equal.
            const COLORREF got = RasterImage::QuadToColorRef(actual.ColorAt(x, y));
            const COLORREF want = RasterImage::QuadToColorRef(expected.ColorAt(x, y));
            if (got != want) {
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                                                   << ", expected " << want;
            }
        }
    }
    return testing::AssertionSuccess();
}

// The rectangle is half-open: right and bottom are excluded, as with RECT widths.
bool Inside(const RECT& rect, int x, int y) { return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom; }

// ---- Geometry ----------------------------------------------------------------------------

TEST(WatermarkGeometry, NinePositionsAndOutOfRangeValues) {
    // A 30 x 11 watermark on a 101 x 60 photo; rows count from the bottom.
    const struct {
        int horizontal;
        int vertical;
        int x;
        int y;
    } cases[] = {
        {kLeft, kTop, 0, 49},     {kCenter, kTop, 35, 49},     {kRight, kTop, 71, 49},
        {kLeft, kMiddle, 0, 25},  {kCenter, kMiddle, 35, 25},  {kRight, kMiddle, 71, 25},
        {kLeft, kBottom, 0, 0},   {kCenter, kBottom, 35, 0},   {kRight, kBottom, 71, 0},
        {3, 3, 0, 0},             {-1, -1, 0, 0},              {7, 1, 0, 25},
    };
    for (const auto& item : cases) {
        // With a 101 x 60 photo and a 30 x 11 mark, centre gives 101 / 2 - 30 / 2 = 35 and right
        // gives 101 - 30 = 71. Top gives 60 - 11 = 49 and middle gives 30 - 5 = 25. An
        // out-of-range value falls back to left or bottom, that is 0, for its own axis only, so 7
        // / 1 still sits in the middle row.
        const RECT rect = WatermarkRect(item.horizontal, item.vertical, 101, 60, 30, 11);
        EXPECT_EQ(rect.left, item.x) << item.horizontal << "/" << item.vertical;
        EXPECT_EQ(rect.top, item.y) << item.horizontal << "/" << item.vertical;
        EXPECT_EQ(rect.Width(), 30);
        EXPECT_EQ(rect.Height(), 11);
    }
}

TEST(WatermarkGeometry, LargerThanThePhotoReachesBeyondEveryEdgeItIsPlacedAgainst) {
    // Each half truncated toward zero: 10 / 2 - 25 / 2 = 5 - 12.
    EXPECT_EQ(WatermarkRect(kCenter, kMiddle, 10, 9, 25, 20).left, -7);
    EXPECT_EQ(WatermarkRect(kCenter, kMiddle, 10, 9, 25, 20).top, 4 - 10);
    // Right and top place the far edge on the photo's edge: 10 - 25 = -15 and 9 - 20 = -11.
    EXPECT_EQ(WatermarkRect(kRight, kTop, 10, 9, 25, 20).left, -15);
    EXPECT_EQ(WatermarkRect(kRight, kTop, 10, 9, 25, 20).top, -11);
    // Left and bottom start at 0, so the right edge is the mark's full width.
    EXPECT_EQ(WatermarkRect(kLeft, kBottom, 10, 9, 25, 20).right, 25);
}

// ---- Image watermarks --------------------------------------------------------------------

constexpr COLORREF kGrey = MakeColorRef(100, 100, 100);
// The key colour is matched exactly. The pixel that differs by one step in red is drawn like any
// other pixel.
constexpr COLORREF kKey = MakeColorRef(255, 0, 255);

// An image watermark keyed by kKey; the caller gives it its picture.
WatermarkSettings ImageSettings(int opacity, int horizontal, int vertical) {
    WatermarkSettings settings;
    settings.kind = WatermarkKind::Image;
    settings.transColor = kKey;
    settings.opacity = opacity;
    settings.horizontal = horizontal;
    settings.vertical = vertical;
    return settings;
}

// A 3 x 2 mark: bottom row key colour, one step off the key, red; top row green, blue, white.
void MakeMark(WatermarkSettings& settings) {
    PhotoImage& mark = settings.image.photo;
    ASSERT_TRUE(mark.CreateFilled(3, 2, kKey, 24));
    // Only pixel (0, 0) keeps the key colour, so only that pixel lets the photo show through at
    // every opacity.
    mark.SetColorRefAt(1, 0, MakeColorRef(254, 0, 255));
    mark.SetColorRefAt(2, 0, MakeColorRef(255, 0, 0));
    mark.SetColorRefAt(0, 1, MakeColorRef(0, 255, 0));
    mark.SetColorRefAt(1, 1, MakeColorRef(0, 0, 255));
    mark.SetColorRefAt(2, 1, kWhite);
}

// On a 6 x 4 photo a 3 x 2 mark at right and top starts at (6 - 3, 4 - 2) = (3, 2). Opacity is
// clamped to 0..100 and turned into an alpha of 255 * opacity / 100, and the blends are truncated.
// For example, at alpha 127 the off-key red 254 over grey 100 gives 100 + 154 * 127 / 255 = 176.7,
// which becomes 176.
TEST(WatermarkImage, OpacityKeyColourAndPlacement) {
    const struct {
        int opacity;
        COLORREF offKey;  // at the pixel one step off the key colour
        COLORREF red;     // at the red pixel
        COLORREF white;   // at the white pixel
    } cases[] = {
        {100, MakeColorRef(254, 0, 255), MakeColorRef(255, 0, 0), kWhite},
        {150, MakeColorRef(254, 0, 255), MakeColorRef(255, 0, 0), kWhite},  // taken as 100
        {0, kGrey, kGrey, kGrey},
        {-5, kGrey, kGrey, kGrey},  // taken as 0
        // alpha 127: 100 + 155 * 127 / 255 = 177.2, 100 - 100 * 127 / 255 = 50.2
        {50, MakeColorRef(176, 50, 177), MakeColorRef(177, 50, 50), MakeColorRef(177, 177, 177)},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(testing::Message() << "opacity " << item.opacity);
        WatermarkSettings settings = ImageSettings(item.opacity, kRight, kTop);
        MakeMark(settings);
        PhotoRecord source;
        MakeFilled(source, 6, 4, kGrey);
        source.path = "/out/photo.jpg";
        PhotoRecord target;
        // The target starts empty, and ApplyWatermark gives it the photo, the path and the planes.
        ApplyWatermark(source, target, settings, FixedTime());

        // The mark's bottom-left pixel lands on (3, 2): its top row on the photo's top row.
        PhotoImage expected;
        ASSERT_TRUE(expected.CreateFilled(6, 4, kGrey, 24));
        expected.SetColorRefAt(4, 2, item.offKey);
        expected.SetColorRefAt(5, 2, item.red);
        expected.SetColorRefAt(5, 3, item.white);
        // The opacity 0 and -5 cases have no entries here, so at those opacities the whole top row
        // stays grey.
        if (item.opacity >= 100) {
            expected.SetColorRefAt(3, 3, MakeColorRef(0, 255, 0));
            expected.SetColorRefAt(4, 3, MakeColorRef(0, 0, 255));
        } else if (item.opacity == 50) {
            expected.SetColorRefAt(3, 3, MakeColorRef(50, 177, 50));
            expected.SetColorRefAt(4, 3, MakeColorRef(50, 50, 177));
        }
        EXPECT_TRUE(SamePixels(target.photo, expected));
        PhotoImage original;
        ASSERT_TRUE(original.CreateFilled(6, 4, kGrey, 24));
        EXPECT_TRUE(SamePixels(source.photo, original)) << "the source is never changed";
        EXPECT_EQ(target.path, "/out/photo.jpg");
        // The planes are rebuilt from the stamped photo, so their size follows the target photo.
        EXPECT_EQ(target.redPlane.Width(), 6) << "the planes follow the stamped photo";
    }
}

TEST(WatermarkImage, LargerThanThePhotoIsCutAtEveryEdge) {
    // A 5 x 5 mark whose pixel (i, j) has red 40 i and green 40 j, on a 3 x 3 photo.
    WatermarkSettings settings = ImageSettings(100, kLeft, kBottom);
    ASSERT_TRUE(settings.image.photo.CreateFilled(5, 5, kBlack, 24));
    for (int j = 0; j < 5; ++j) {
        // Every pixel has a different colour and none equals the key colour, so each photo pixel
        // shows which mark pixel landed on it.
        for (int i = 0; i < 5; ++i) settings.image.photo.SetColorRefAt(i, j, MakeColorRef(40 * i, 40 * j, 7));
    }
    const struct {
        int horizontal;
        int vertical;
        int shiftX;  // photo pixel (x, y) shows mark pixel (x + shiftX, y + shiftY)
        int shiftY;
    } cases[] = {
        {kCenter, kMiddle, 1, 1}, {kLeft, kTop, 0, 2}, {kRight, kBottom, 2, 0}, {kRight, kTop, 2, 2},
    };
    for (const auto& item : cases) {
        settings.horizontal = item.horizontal;
        settings.vertical = item.vertical;
        PhotoRecord source;
        MakeFilled(source, 3, 3, kGrey);
        PhotoRecord target;
        ApplyWatermark(source, target, settings, FixedTime());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(target.photo.ColorRefAt(x, y), MakeColorRef(40 * (x + item.shiftX), 40 * (y + item.shiftY), 7))
                    << item.horizontal << "/" << item.vertical << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(WatermarkImage, PalettedPhotosTakeTheNearestEntry) {
    WatermarkSettings settings = ImageSettings(100, kLeft, kBottom);
    ASSERT_TRUE(settings.image.photo.CreateFilled(2, 1, kWhite, 24));
    settings.image.photo.SetColorRefAt(1, 0, MakeColorRef(200, 0, 0));

    PhotoRecord source;
    // Every pixel uses index 50 of a grey ramp. Pixels the 2 x 1 mark does not cover must keep
    // that index.
    ASSERT_NE(source.photo.Allocate(4, 2, 8, ImageFormat::Gif), nullptr);
    source.photo.SetGrayRamp();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) source.photo.SetIndexAt(x, y, 50);
    }
    PhotoRecord target;
    // The blended colour is mapped back to the nearest palette entry instead of promoting the
    // photo to 24 bits.
    ApplyWatermark(source, target, settings, FixedTime());
    ASSERT_EQ(target.photo.BitsPerPixel(), 8) << "the photo keeps its depth and palette";
    EXPECT_EQ(target.photo.IndexAt(0, 0), 255);
    // The grey nearest to (200, 0, 0): (v - 200)^2 + 2 v^2 is smallest at v = 67.
    EXPECT_EQ(target.photo.IndexAt(1, 0), 67);
    EXPECT_EQ(target.photo.IndexAt(2, 0), 50);
    EXPECT_EQ(target.photo.IndexAt(0, 1), 50);
}

TEST(WatermarkImage, VisiblePixelsOfAPalettedPhotoNeverTurnTransparent) {
    // A GIF-like photo whose transparent entry 0 is white, with the near-white entry 2; its
    // left column is transparent, the rest black (entry 1).
    PhotoRecord source;
    ASSERT_NE(source.photo.Allocate(3, 2, 8, ImageFormat::Gif), nullptr);
    // The alpha of 0 in all three entries is given the same way, so only the transparent index
    // separates entry 0 from the others.
    source.photo.SetPaletteRgba(0, 255, 255, 255, 0);
    source.photo.SetPaletteRgba(1, 0, 0, 0, 0);
    source.photo.SetPaletteRgba(2, 250, 250, 250, 0);
    source.photo.SetTransparentIndex(0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) source.photo.SetIndexAt(x, y, x == 0 ? 0 : 1);
    }
    WatermarkSettings settings = ImageSettings(100, kLeft, kBottom);
    ASSERT_TRUE(settings.image.photo.CreateFilled(3, 1, kWhite, 24));
    PhotoRecord target;
    // The white mark covers the bottom row. Entry 0 would match white exactly, but it is the
    // transparent entry, so covered black pixels take entry 2. The pixel that was already
    // transparent may keep entry 0.
    ApplyWatermark(source, target, settings, FixedTime());
    EXPECT_EQ(target.photo.IndexAt(0, 0), 0) << "a transparent pixel may stay transparent";
    EXPECT_EQ(target.photo.IndexAt(1, 0), 2);
    EXPECT_EQ(target.photo.IndexAt(2, 0), 2);
    EXPECT_EQ(target.photo.IndexAt(1, 1), 1);
    EXPECT_EQ(target.photo.TransparentIndex(), 0);
}

TEST(WatermarkImage, NoWatermarkKindOrNoImageGivesThePlainCopy) {
    // Each kind value here, together with the empty mark image, must give the plain copy. The text
    // is set to show that text alone does not trigger a stamp.
    for (const int kind : {0, 2, 7, -1}) {
        WatermarkSettings settings;
        settings.kind = static_cast<WatermarkKind>(kind);  // kind 0 with an empty image
        settings.text = "text";
        settings.opacity = 100;
        PhotoRecord source;
        MakeFilled(source, 5, 5, kGrey);
        source.path = "/out/a.jpg";
        PhotoRecord target;
        // The target already holds a larger white photo, so the comparison also proves that the
        // copy replaces it whole, size included.
        MakeFilled(target, 9, 9, kWhite);
        ApplyWatermark(source, target, settings, FixedTime());
        EXPECT_TRUE(SamePixels(target.photo, source.photo)) << "kind " << kind;
        EXPECT_EQ(target.path, "/out/a.jpg");
    }
}

// ---- Text watermarks ---------------------------------------------------------------------

// The text as the drawing layer draws it without mnemonic prefixes, white on black: the
// coverage a stamp in white at full opacity onto black must reproduce exactly.
void RenderReference(const std::string& text, const Font& font, PhotoImage& image) {
    DeviceContext context;
    context.SelectFont(&font);
    RECT rect{};
    // DT_CALCRECT only measures and gives the rectangle that the second call draws into. With
    // DT_NOPREFIX, every '&' is drawn as typed.
    context.DrawText(text, rect, DT_CALCRECT | DT_NOPREFIX);
    BitmapHandle bitmap = CreateCompatibleBitmap(context, rect.Width(), rect.Height());
    ASSERT_FALSE(bitmap.IsNull());
    context.SelectBitmap(&bitmap);
    context.SetTextColor(kWhite);
    context.SetBkMode(TRANSPARENT);
    context.DrawText(text, rect, DT_NOPREFIX);
    // The bitmap and font are deselected before the bitmap is read into the image.
    context.SelectBitmap(nullptr);
    context.SelectFont(nullptr);
    image.FromBitmapHandle(&bitmap);
}

// The whole text stamped white at full opacity onto a black photo of exactly its size.
void StampWhole(const std::string& text, PhotoRecord& target) {
    const WatermarkSettings settings = TextSettings(text, kWhite, 100, kLeft, kBottom);
    // The photo is exactly the size of the measured text, so left and bottom placement covers it
    // edge to edge. White drawn at full opacity onto black then leaves the coverage itself.
    const SIZE extent = MeasureWatermarkText(text, *settings.font);
    PhotoRecord source;
    MakeFilled(source, extent.cx, extent.cy, kBlack);
    ApplyWatermark(source, target, settings, FixedTime());
}

TEST(WatermarkText, InkOnlyInsideTheMeasuredRectangleAtEveryPosition) {
    const std::string text = "Kelvara\n(c) 2005";
    const Font font = Font::FromLogFont(ArialBold(24));
    const SIZE extent = MeasureWatermarkText(text, font);
    ASSERT_GT(extent.cx, 40);
    // The text has two lines, so the extent must be twice the font height.
    ASSERT_EQ(extent.cy, 2 * font.Height()) << "two lines";
    for (int horizontal : {kLeft, kCenter, kRight}) {
        for (int vertical : {kTop, kMiddle, kBottom}) {
            SCOPED_TRACE(testing::Message() << horizontal << "/" << vertical);
            PhotoRecord source;
            MakeFilled(source, 160, 90, kBlack);
            PhotoRecord target;
            ApplyWatermark(source, target, TextSettings(text, kWhite, 100, horizontal, vertical), FixedTime());
            const RECT rect = WatermarkRect(horizontal, vertical, 160, 90, extent.cx, extent.cy);
            int inked = 0;
            for (int y = 0; y < 90; ++y) {
                for (int x = 0; x < 160; ++x) {
                    if (target.photo.ColorRefAt(x, y) == kBlack) continue;
                    ++inked;
                    // Ink outside the rectangle would mean drawing and measuring disagree, or the
                    // placement is wrong, at that position.
                    ASSERT_TRUE(Inside(rect, x, y)) << "ink at (" << x << ", " << y << ")";
                }
            }
            // Requiring over 100 inked pixels keeps the test from passing when nothing is drawn at
            // all.
            EXPECT_GT(inked, 100);
        }
    }
}

TEST(WatermarkText, WhiteAtFullOpacityOnBlackIsTheCoverageAndDoubleAmpersandDrawsOne) {
    const Font font = Font::FromLogFont(ArialBold(24));
    const struct {
        const char* text;
        const char* drawn;
    } cases[] = {
        {"Kelvara", "Kelvara"},
        {"Tom && Jerry", "Tom & Jerry"},
        {"&&", "&"},
    };
    for (const auto& item : cases) {
        PhotoRecord stamped;
        StampWhole(item.text, stamped);
        PhotoImage reference;
        RenderReference(item.drawn, font, reference);
        EXPECT_TRUE(SamePixels(stamped.photo, reference)) << item.text;
    }
}

TEST(WatermarkText, TextLargerThanThePhotoIsTheMatchingPartOfTheWholeText) {
    const std::string text = "Watermark larger";
    PhotoRecord whole;
    StampWhole(text, whole);
    const int width = whole.photo.Width();
    const int height = whole.photo.Height();
    const struct {
        int photoWidth;
        int photoHeight;
    } sizes[] = {{40, 12}, {width + 30, 9}, {25, height + 20}, {width, height}};
    for (const auto& size : sizes) {
        for (int horizontal : {kLeft, kCenter, kRight}) {
            for (int vertical : {kTop, kMiddle, kBottom}) {
                SCOPED_TRACE(testing::Message() << size.photoWidth << " x " << size.photoHeight << " at " << horizontal
                                                << "/" << vertical);
                PhotoRecord source;
                MakeFilled(source, size.photoWidth, size.photoHeight, kBlack);
                PhotoRecord target;
                ApplyWatermark(source, target, TextSettings(text, kWhite, 100, horizontal, vertical), FixedTime());
                const RECT rect =
                    WatermarkRect(horizontal, vertical, size.photoWidth, size.photoHeight, width, height);
                PhotoImage expected;
                ASSERT_TRUE(expected.CreateFilled(size.photoWidth, size.photoHeight, kBlack, 24));
                for (int y = 0; y < size.photoHeight; ++y) {
                    for (int x = 0; x < size.photoWidth; ++x) {
                        // Each pixel inside the placed rectangle must equal the whole stamp's
                        // pixel at the same offset. The left or top offset can be negative, which
                        // clips the text.
                        if (Inside(rect, x, y)) expected.SetColorAt(x, y, whole.photo.ColorAt(x - rect.left, y - rect.top));
                    }
                }
                ASSERT_TRUE(SamePixels(target.photo, expected));
            }
        }
    }
}

// Blending a colour with itself gives that colour for every coverage, so any change would mean
// that the edges are not blended between the two colours.
TEST(WatermarkText, TextInThePhotosOwnColourLeavesItUnchanged) {
    // Anti-aliased edges must fade into the photo, not darken it.
    for (const COLORREF colour : {kWhite, MakeColorRef(90, 160, 30), kBlack}) {
        for (const int opacity : {100, 50, 10}) {
            PhotoRecord source;
            MakeFilled(source, 120, 40, colour);
            PhotoRecord target;
            ApplyWatermark(source, target, TextSettings("Halo & <c>", colour, opacity, kCenter, kMiddle), FixedTime());
            EXPECT_TRUE(SamePixels(target.photo, source.photo)) << std::hex << colour << std::dec << " at " << opacity;
        }
    }
}

TEST(WatermarkText, EdgesBlendBetweenPhotoAndText) {
    PhotoRecord source;
    MakeFilled(source, 120, 40, kWhite);
    PhotoRecord target;
    ApplyWatermark(source, target, TextSettings("Kelvara", kBlack, 100, kLeft, kTop), FixedTime());
    PhotoRecord coverage;
    StampWhole("Kelvara", coverage);
    // Black text over white at full opacity: each channel is 255 minus the coverage.
    int edges = 0;
    for (int y = 0; y < coverage.photo.Height(); ++y) {
        for (int x = 0; x < coverage.photo.Width(); ++x) {
            const int g = coverage.photo.ColorAt(x, y).rgbRed;
            if (g != 0 && g != 255) ++edges;
            // Kelvara at left and top lies in the top rows. With rows counted from the bottom,
            // coverage row y sits at photo row 40 - height + y.
            const int photoY = 40 - coverage.photo.Height() + y;
            EXPECT_EQ(target.photo.ColorAt(x, photoY).rgbGreen, 255 - g) << "(" << x << ", " << photoY << ")";
        }
    }
    // At least one partly covered pixel is required, so the 255 - g check really tests blending
    // and not only full ink and no ink.
    EXPECT_GT(edges, 0) << "the font is anti-aliased";
}

TEST(WatermarkText, OpacityZeroAndEmptyTextChangeNothing) {
    // Opacity -40 is clamped to 0 like opacity 0, and an empty text draws nothing at full opacity.
    for (const auto& [text, opacity] : {std::pair{"Kelvara", 0}, std::pair{"Kelvara", -40}, std::pair{"", 100}}) {
        PhotoRecord source;
        MakeFilled(source, 100, 30, kGrey);
        PhotoRecord target;
        ApplyWatermark(source, target, TextSettings(text, kWhite, opacity, kLeft, kTop), FixedTime());
        EXPECT_TRUE(SamePixels(target.photo, source.photo)) << "'" << text << "' at " << opacity;
    }
}

TEST(WatermarkText, TagsAreExpandedWithTheSourcePathAndTheGivenTime) {
    PhotoRecord source;
    MakeFilled(source, 200, 40, kBlack);
    source.path = "/photos/out/AB_01.jpg";
    PhotoRecord tagged;
    ApplyWatermark(source, tagged, TextSettings("<fn> <year> <fdate>", kWhite, 100, kLeft, kTop), FixedTime());
    PhotoRecord literal;
    // "<fdate>" is not a known tag, so it stays as typed in both versions, and the two stamps must
    // match pixel for pixel.
    ApplyWatermark(source, literal, TextSettings("AB_01.jpg 2005 <fdate>", kWhite, 100, kLeft, kTop), FixedTime());
    PhotoRecord otherYear;
    std::tm later = FixedTime();
    later.tm_year += 1;
    // Only the year changes, so any difference comes from the time passed in.
    ApplyWatermark(source, otherYear, TextSettings("<fn> <year> <fdate>", kWhite, 100, kLeft, kTop), later);
    EXPECT_TRUE(SamePixels(tagged.photo, literal.photo));
    EXPECT_FALSE(SamePixels(tagged.photo, otherYear.photo));
}

TEST(WatermarkText, WithoutAFontTheDefaultOneDraws) {
    WatermarkSettings settings = TextSettings("Kelvara", kWhite, 100, kLeft, kTop);
    // Without a font, a default is used and the text still shows.
    settings.font.reset();
    PhotoRecord source;
    MakeFilled(source, 100, 30, kBlack);
    PhotoRecord target;
    ApplyWatermark(source, target, settings, FixedTime());
    EXPECT_FALSE(SamePixels(target.photo, source.photo));
}

TEST(WatermarkText, PalettedGreyPhotoTakesTheGreyLevelsOfTheBlend) {
    const WatermarkSettings settings = TextSettings("Kelvara", kWhite, 100, kRight, kBottom);
    PhotoRecord colour;
    MakeFilled(colour, 110, 30, kBlack);
    PhotoRecord grey;
    ASSERT_NE(grey.photo.Allocate(110, 30, 8, ImageFormat::Bmp), nullptr);
    grey.photo.SetGrayRamp();
    // Index 0 of the grey ramp is black, so both photos start with the same colours.
    grey.photo.FillPixelBytes(0);

    PhotoRecord colourStamped;
    ApplyWatermark(colour, colourStamped, settings, FixedTime());
    PhotoRecord greyStamped;
    ApplyWatermark(grey, greyStamped, settings, FixedTime());
    ASSERT_EQ(greyStamped.photo.BitsPerPixel(), 8);
    // White text on black blends only to greys, and each grey is a ramp entry, so the paletted
    // result resolves to the same colours as the 24-bit one.
    EXPECT_TRUE(SamePixels(greyStamped.photo, colourStamped.photo));
}

// ---- Stamping in place ---------------------------------------------------------------------

TEST(WatermarkStamp, InPlaceGivesTheStampedCopyAndRebuildsThePlanesOnlyWhenAsked) {
    WatermarkSettings image = ImageSettings(60, kCenter, kMiddle);
    MakeMark(image);
    const struct {
        const char* name;
        WatermarkSettings settings;
    } cases[] = {
        {"text", TextSettings("<fn> &&", MakeColorRef(250, 200, 10), 70, kRight, kBottom)},
        {"image", image},
    };
    for (const auto& item : cases) {
        for (const PlaneUpdate planes : {PlaneUpdate::Rebuild, PlaneUpdate::Leave}) {
            SCOPED_TRACE(testing::Message() << item.name << (planes == PlaneUpdate::Rebuild ? " rebuild" : " leave"));
            PhotoRecord source;
            MakeFilled(source, 150, 40, kGrey);
            source.path = "/out/holiday.jpg";
            // The planes are split before stamping, so the Leave case can be checked against
            // planes that still show the unstamped photo.
            ASSERT_TRUE(source.SplitChannels());
            PhotoRecord copied;
            ApplyWatermark(source, copied, item.settings, FixedTime());
            ASSERT_FALSE(SamePixels(copied.photo, source.photo)) << "the watermark shows";

            PhotoRecord record;
            ASSERT_TRUE(record.CopyFrom(source));
            // Stamping in place must give the same pixels and path as ApplyWatermark into a
            // separate record.
            StampWatermark(record, item.settings, FixedTime(), planes);
            EXPECT_TRUE(SamePixels(record.photo, copied.photo));
            EXPECT_EQ(record.path, "/out/holiday.jpg");
            // Left alone, the planes still show the photo as it was before the stamp.
            const PhotoRecord& planesLike = planes == PlaneUpdate::Rebuild ? copied : source;
            EXPECT_TRUE(SamePixels(record.redPlane, planesLike.redPlane));
            EXPECT_TRUE(SamePixels(record.greenPlane, planesLike.greenPlane));
            EXPECT_TRUE(SamePixels(record.bluePlane, planesLike.bluePlane));
        }
    }
}

}  // namespace
}  // namespace kelvara
