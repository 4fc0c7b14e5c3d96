/*
 * Tests PhotoRecord, which pairs a photo with split red, green and blue planes, colour factors,
 * sharpen and brightness counts and a contrast value. Most tests blend a watermark image or a text
 * coverage mask into small filled photos, then check pixel by pixel the left-out key colour,
 * opacity scaling, clipping to photo and destination, and palette or grey-level photos whose
 * results must stay on existing entries and off the transparent one. Other tests cover copying,
 * loading, resampling and accumulated adjustments. They also cover drawing onto a white surface,
 * where Draw paints from the planes, so SplitChannels must run first.
 */
#include "engine/PhotoRecord.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "platform/qt/Drawing.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/RgbTestImages.h"

namespace kelvara {
namespace {

using test::Bgr;

// Pure green (0, 255, 0) is the key colour every BlendImage call here passes; mark pixels of
// exactly this colour are left out, while (0, 254, 0), one step away, is drawn.
constexpr COLORREF kKey = MakeColorRef(0, 255, 0);

// Allocates a 24-bit photo of the given size and fills it with one colour, the start of most
// targets, marks and masks below.
void MakeFilled(PhotoImage& image, int width, int height, RGBQUAD colour) {
    ASSERT_NE(image.Allocate(width, height, 24, ImageFormat::Bmp), nullptr);
    test::FillRgb(image, colour);
}

// Converts a COLORREF to the RGBQUAD form ColorAt returns, so expected colours can be written as
// MakeColorRef(red, green, blue).
RGBQUAD Colour(COLORREF color) { return RasterImage::ColorRefToQuad(color); }

// A 2 x 2 watermark image: the key colour, the key one step off, and two plain colours
// (row 0 is the bottom row).
void MakeMark(PhotoRecord& mark) {
    // Mark pixel (x, y) lands on target pixel (dest.left + x, dest.top + y), so with a destination
    // at (1, 1) the key pixel falls on (1, 1) and the (10, 20, 255) pixel on (2, 2).
    ASSERT_NE(mark.photo.Allocate(2, 2, 24, ImageFormat::Bmp), nullptr);
    mark.photo.SetColorRefAt(0, 0, kKey);
    mark.photo.SetColorRefAt(1, 0, MakeColorRef(0, 254, 0));
    mark.photo.SetColorRefAt(0, 1, MakeColorRef(200, 50, 0));
    mark.photo.SetColorRefAt(1, 1, MakeColorRef(10, 20, 255));
}

// The neutral starting values later tests build on: factors of 1, zero counts, contrast 100, an
// empty path and no pixels.
TEST(PhotoRecord, AFreshRecordHasNeutralAdjustments) {
    const PhotoRecord record;
    EXPECT_EQ(record.redFactor, 1.0);
    EXPECT_EQ(record.greenFactor, 1.0);
    EXPECT_EQ(record.blueFactor, 1.0);
    EXPECT_EQ(record.sharpenCount, 0);
    EXPECT_EQ(record.brightnessCount, 0);
    EXPECT_EQ(record.contrast, 100.0);
    EXPECT_TRUE(record.path.empty());
    EXPECT_FALSE(record.photo.HasPixels());
}

TEST(PhotoRecord, OpacityBecomesAlphaWithinRange) {
    // Opacity is a percentage scaled to 0..255 and truncated: 50 gives 50 * 255 / 100 = 127.5,
    // kept as 127, and 99 gives 252.45, kept as 252; values outside 0..100 clamp, and INT_MAX must
    // still come out as 255.
    const std::pair<int, int> cases[] = {{-10, 0}, {0, 0}, {50, 127}, {99, 252}, {100, 255}, {150, 255}, {INT_MAX, 255}};
    for (const auto& [opacity, alpha] : cases) EXPECT_EQ(AlphaFromOpacity(opacity), alpha) << opacity;
}

TEST(PhotoRecordBlendImage, KeyColourExactlyIsLeftOutAtEveryOpacity) {
    struct Case {
        int alpha;
        RGBQUAD offKey, plain;  // what the one-step-off key pixel and the (200, 50, 0) pixel become
    };
    const RGBQUAD grey = test::Gray(100);
    // The 127 row traced for the one-step-off pixel: green 100 + (254 - 100) * 127 / 255 = 176.7,
    // kept as 176; red and blue 100 - 100 * 127 / 255 = 50.2, kept as 50.
    const Case cases[] = {
        {0, grey, grey},
        {-40, grey, grey},  // clamped to 0
        {255, Colour(MakeColorRef(0, 254, 0)), Colour(MakeColorRef(200, 50, 0))},
        {900, Colour(MakeColorRef(0, 254, 0)), Colour(MakeColorRef(200, 50, 0))},  // clamped to 255
        // a = 127 / 255: 100 + (over - 100) * a, truncated.
        {127, Colour(MakeColorRef(50, 176, 50)), Colour(MakeColorRef(149, 75, 50))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("alpha " + std::to_string(c.alpha));
        PhotoRecord target, mark;
        MakeFilled(target.photo, 4, 3, grey);
        MakeMark(mark);
        // The 2 x 2 mark covers target pixels (1, 1) to (2, 2); (0, 0) and (3, 2) lie outside it
        // and must stay grey at every alpha, and the key pixel stays grey even at full opacity.
        target.BlendImage(mark, kKey, c.alpha, RECT{1, 1, 3, 3});
        EXPECT_TRUE(test::SameColor(target.photo.ColorAt(1, 1), grey)) << "the key pixel";
        EXPECT_TRUE(test::SameColor(target.photo.ColorAt(2, 1), c.offKey)) << test::Describe(target.photo.ColorAt(2, 1));
        EXPECT_TRUE(test::SameColor(target.photo.ColorAt(1, 2), c.plain)) << test::Describe(target.photo.ColorAt(1, 2));
        EXPECT_TRUE(test::SameColor(target.photo.ColorAt(0, 0), grey));
        EXPECT_TRUE(test::SameColor(target.photo.ColorAt(3, 2), grey));
    }
}

TEST(PhotoRecordBlendImage, OnlyTheMarkThatLandsOnThePhotoIsDrawn) {
    struct Case {
        const char* name;
        RECT dest;
        int x, y;  // where mark pixel (1, 1) lands, when it does
    };
    // The mark is drawn at its own size from the destination's corner, clipped to the photo and to
    // the destination: {-1, -1, 1, 1} puts mark pixel (1, 1) on (0, 0) and the other three off the
    // photo, while {3, 2, 5, 4} lands only the key pixel, at (3, 2).
    const Case cases[] = {
        {"hanging off the bottom left", RECT{-1, -1, 1, 1}, 0, 0},
        {"hanging off the top right", RECT{3, 2, 5, 4}, -1, -1},
        {"wider than the mark", RECT{0, 0, 40, 40}, 1, 1},
        {"narrower than the mark", RECT{2, 0, 3, 1}, -1, -1},
        {"far outside", RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, -1, -1},
        {"inverted", RECT{3, 3, 0, 0}, -1, -1},
    };
    const RGBQUAD grey = test::Gray(100);
    const RGBQUAD markColour = Colour(MakeColorRef(10, 20, 255));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoRecord target, mark;
        MakeFilled(target.photo, 4, 3, grey);
        MakeMark(mark);
        target.BlendImage(mark, kKey, 255, c.dest);
        // Counts every pixel that is no longer grey, so a stray write anywhere on the 4 x 3 photo
        // fails the case.
        int changed = 0;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const RGBQUAD colour = target.photo.ColorAt(x, y);
                if (!test::SameColor(colour, grey)) ++changed;
                if (x == c.x && y == c.y) {
                    EXPECT_TRUE(test::SameColor(colour, markColour)) << x << ", " << y;
                }
            }
        }
        // The narrow destination still shows the mark's bottom-left (key) pixel: nothing.
        const int expected = c.x < 0 ? 0 : (c.x == 0 ? 1 : 3);
        // Three changed pixels when the whole mark lands (four less the key), one when only mark
        // pixel (1, 1) lands, none otherwise.
        EXPECT_EQ(changed, expected);
    }
}

TEST(PhotoRecordBlendMask, CoverageBlendsTheTextColourIn) {
    const COLORREF text = MakeColorRef(250, 200, 0);
    struct Case {
        std::uint8_t coverage;
        int alpha;
        RGBQUAD expected;
    };
    // Bgr takes blue, green, red, so the photo is red 120, green 80, blue 40 against text 250,
    // 200, 0. The half-cover row: red 120 + 130 * 128 / 255 = 185.25, kept as 185; blue 40 - 40 *
    // 128 / 255 = 19.9, kept as 19, so results truncate rather than round.
    const RGBQUAD photo = Bgr(40, 80, 120);
    const Case cases[] = {
        {0, 255, photo},                                // black: untouched
        {255, 0, photo},                                // opacity 0
        {255, 255, Colour(text)},                       // full cover at opacity 100: the text colour
        {255, 127, Bgr(20, 139, 184)},                  // 120 + 130 a, 80 + 120 a, 40 - 40 a
        {1, 255, Bgr(39, 80, 120)},                     // a barely covered edge stays near the photo
        {128, 255, Bgr(19, 140, 185)},                  // half cover, full opacity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("coverage " + std::to_string(c.coverage) + ", alpha " + std::to_string(c.alpha));
        PhotoRecord target, mask;
        MakeFilled(target.photo, 3, 3, photo);
        // The 1 x 1 mask's grey level is the coverage at destination pixel (1, 1); pixel (0, 0)
        // lies outside the destination and must keep the photo colour.
        MakeFilled(mask.photo, 1, 1, test::Gray(c.coverage));
        target.BlendMask(mask, text, c.alpha, RECT{1, 1, 2, 2});
        EXPECT_TRUE(test::SameColor(target.photo.ColorAt(1, 1), c.expected)) << test::Describe(target.photo.ColorAt(1, 1));
        EXPECT_TRUE(test::SameColor(target.photo.ColorAt(0, 0), photo));
    }
}

TEST(PhotoRecordBlendMask, TextInThePhotosOwnColourLeavesItUnchanged) {
    PhotoRecord target, mask;
    MakeFilled(target.photo, 2, 2, test::Gray(255));
    MakeFilled(mask.photo, 2, 2, test::Gray(37));
    // With text equal to the photo colour every blend step is zero, so any coverage and opacity
    // must leave the white photo exactly white.
    target.BlendMask(mask, MakeColorRef(255, 255, 255), 200, RECT{0, 0, 2, 2});
    EXPECT_TRUE(test::UniformWithin(target.photo, test::Gray(255)));
}

TEST(PhotoRecordBlend, APalettedPhotoTakesItsNearestEntriesAndKeepsItsPalette) {
    PhotoRecord target, mark;
    // The 8-bit photo holds palette indices; after the blend each pixel must point at the existing
    // entry nearest its blended colour, (210, 30, 30) to entry 2 and (250, 250, 250) to white
    // entry 1, and no entry may change.
    ASSERT_NE(target.photo.Allocate(3, 1, 8, ImageFormat::Gif), nullptr);
    target.photo.SetPaletteRgba(0, 0, 0, 0, 0);
    target.photo.SetPaletteRgba(1, 255, 255, 255, 0);
    target.photo.SetPaletteRgba(2, 200, 40, 40, 0);
    MakeFilled(mark.photo, 3, 1, Colour(MakeColorRef(210, 30, 30)));
    mark.photo.SetColorRefAt(2, 0, MakeColorRef(250, 250, 250));
    // Taken from the target before the blend, this image keeps the original palette for the
    // comparison at the end.
    RasterImage palette(target.photo, true, false, false);
    target.BlendImage(mark, kKey, 255, RECT{0, 0, 3, 1});
    EXPECT_EQ(target.photo.IndexAt(0, 0), 2);
    EXPECT_EQ(target.photo.IndexAt(2, 0), 1);
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(test::SameColor(target.photo.GetPaletteQuad(i), palette.GetPaletteQuad(i)));
    }
}

TEST(PhotoRecordBlend, AVisiblePixelNeverTurnsIntoTheTransparentEntry) {
    PhotoRecord target, mark;
    ASSERT_NE(target.photo.Allocate(2, 1, 8, ImageFormat::Gif), nullptr);
    // Every entry starts white, then entry 0 becomes black and transparent and entry 1 dark grey,
    // so grey 5 is nearest entry 0; pixel (0, 0) must skip it and take entry 1, while the pixel
    // already holding the transparent index keeps it.
    for (int i = 0; i < 256; ++i) target.photo.SetPaletteRgba(static_cast<std::uint8_t>(i), 255, 255, 255, 0);
    target.photo.SetPaletteRgba(0, 0, 0, 0, 0);  // transparent
    target.photo.SetPaletteRgba(1, 60, 60, 60, 0);
    target.photo.SetTransparentIndex(0);
    target.photo.SetIndexAt(0, 0, 2);
    target.photo.SetIndexAt(1, 0, 0);
    MakeFilled(mark.photo, 2, 1, test::Gray(5));
    target.BlendImage(mark, kKey, 255, RECT{0, 0, 2, 1});
    EXPECT_EQ(target.photo.IndexAt(0, 0), 1);
    EXPECT_EQ(target.photo.IndexAt(1, 0), 0);
}

// A grey-level photo (the identity ramp) is blended as levels; under a shuffled ramp the same
// photo goes through the palette search. Both must end with the same levels, for colour marks
// and text colours whose blend is not grey.
TEST(PhotoRecordBlend, GreyLevelPhotosTakeWhatTheirPaletteGives) {
    // A fixed seed gives the same levels, mark colours and coverages on each run, so a failure can
    // be reproduced.
    std::mt19937 random(31);
    std::vector<std::uint8_t> levels(9 * 7);
    for (std::uint8_t& level : levels) level = static_cast<std::uint8_t>(random() % 256);
    // Levels are stored row by row, 9 to a row, matching the 9 x 7 targets.
    auto levelAt = [&](int x, int y) { return levels[static_cast<std::size_t>(y) * 9 + x]; };
    PhotoRecord mark;  // random colours, every fifth pixel the key colour
    ASSERT_NE(mark.photo.Allocate(6, 5, 24, ImageFormat::Bmp), nullptr);
    test::FillRgb(mark.photo, [&](int x, int y) {
        // (x + 6 * y) % 5 counts pixels along the rows of the 6-wide mark, so every fifth one is
        // the key colour and each image blend has pixels to leave out.
        return (x + 6 * y) % 5 == 0 ? Colour(kKey)
                                    : Bgr(static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                          static_cast<std::uint8_t>(random()));
    });
    PhotoRecord mask;  // coverage levels, black (untouched) at every fourth pixel
    ASSERT_NE(mask.photo.Allocate(6, 5, 24, ImageFormat::Bmp), nullptr);
    test::FillRgb(mask.photo, [&](int x, int y) {
        return (x + y) % 4 == 0 ? test::Gray(0) : test::Gray(static_cast<std::uint8_t>(random()));
    });
    struct Case {
        const char* name;
        bool image;
        int alpha;
        RECT dest;
    };
    // The destinations reach past edges of the 9 x 7 photo; {-2, 4, 4, 9} starts two columns left
    // of it and runs two rows past its last row, so clipping is checked on both blend paths.
    const Case cases[] = {
        {"image, opaque", true, 255, RECT{1, 1, 7, 6}},
        {"image, half, cut at the left and top", true, 127, RECT{-2, 4, 4, 9}},
        {"image, faint, cut at the right and bottom", true, 30, RECT{5, -2, 11, 3}},
        {"text, opaque", false, 255, RECT{0, 0, 6, 5}},
        {"text, half, cut at the right and top", false, 127, RECT{6, 3, 12, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoRecord gray, shuffled;
        ASSERT_NE(gray.photo.Allocate(9, 7, 8, ImageFormat::Jpeg), nullptr);
        test::FillGrayPaletted(gray.photo, levelAt);
        ASSERT_NE(shuffled.photo.Allocate(9, 7, 8, ImageFormat::Jpeg), nullptr);
        test::FillShuffledGray(shuffled.photo, levelAt, 3);
        // The identity-ramp target must be recognised as grey levels before the blend, or both
        // targets would take the palette search and the comparison would prove nothing.
        ASSERT_TRUE(gray.photo.HoldsGrayLevels());
        // Both targets get the same mark or mask, text colour, alpha and destination; only the way
        // their palettes map index to level differs.
        for (PhotoRecord* target : {&gray, &shuffled}) {
            if (c.image) {
                target->BlendImage(mark, kKey, c.alpha, c.dest);
            } else {
                target->BlendMask(mask, MakeColorRef(250, 120, 10), c.alpha, c.dest);
            }
        }
        // The grey-level target must still hold grey levels afterwards, and the shuffled one must
        // show the same level at each pixel although its indices differ.
        EXPECT_TRUE(gray.photo.HoldsGrayLevels());
        EXPECT_TRUE(test::SameGrayLevels(shuffled.photo, gray.photo));
    }
}

TEST(PhotoRecordBlend, AVisiblePixelOfAGreyLevelPhotoNeverTurnsIntoTheTransparentLevel) {
    PhotoRecord target, mark;
    ASSERT_NE(target.photo.Allocate(2, 1, 8, ImageFormat::Gif), nullptr);
    // After SetGrayRamp the test treats index i as grey level i; with index 100 transparent, the
    // pixel already at 100 must keep it while the blended pixel moves to a visible level.
    target.photo.SetGrayRamp();
    target.photo.SetTransparentIndex(100);
    target.photo.SetIndexAt(0, 0, 50);
    target.photo.SetIndexAt(1, 0, 100);
    MakeFilled(mark.photo, 2, 1, Bgr(101, 100, 100));  // nearest level 100, next nearest 101
    target.BlendImage(mark, kKey, 255, RECT{0, 0, 2, 1});
    EXPECT_EQ(target.photo.IndexAt(0, 0), 101);
    EXPECT_EQ(target.photo.IndexAt(1, 0), 100);
}

TEST(PhotoRecordBlend, ThePlanesFollowTheBlend) {
    PhotoRecord target, mark;
    MakeFilled(target.photo, 2, 2, Bgr(1, 2, 3));
    // SplitChannels fills the planes from the photo; the blend must write through to them, so at
    // (1, 0) they take the mark's 10, 20, 30 while (0, 0) keeps red 3, and the red plane's palette
    // maps index 200 to (200, 0, 0).
    target.SplitChannels();
    MakeFilled(mark.photo, 1, 1, Bgr(30, 20, 10));
    target.BlendImage(mark, kKey, 255, RECT{1, 0, 2, 1});
    ASSERT_EQ(target.redPlane.Width(), 2);
    EXPECT_EQ(target.redPlane.IndexAt(1, 0), 10);
    EXPECT_EQ(target.greenPlane.IndexAt(1, 0), 20);
    EXPECT_EQ(target.bluePlane.IndexAt(1, 0), 30);
    EXPECT_EQ(target.redPlane.IndexAt(0, 0), 3);
    EXPECT_TRUE(test::SameColor(target.redPlane.GetPaletteQuad(200), test::Rgb(200, 0, 0)));
}

TEST(PhotoRecord, CopyFromTakesThePlanesAsTheyAre) {
    PhotoRecord source;
    MakeFilled(source.photo, 3, 2, Bgr(9, 8, 7));
    source.SplitChannels();
    // Refilling after SplitChannels leaves the planes with the old colour, so the copy shows photo
    // red 70 but plane red 7: CopyFrom takes the planes as stored instead of splitting again.
    test::FillRgb(source.photo, Bgr(90, 80, 70));  // changed after the split
    source.path = "/out/a.jpg";
    source.redFactor = 0.5;
    source.sharpenCount = 3;
    source.contrast = 120.0;
    PhotoRecord copy;
    EXPECT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(copy.photo.ColorAt(0, 0).rgbRed, 70);
    EXPECT_EQ(copy.redPlane.IndexAt(0, 0), 7);
    EXPECT_EQ(copy.path, "/out/a.jpg");
    EXPECT_EQ(copy.redFactor, 0.5);
    EXPECT_EQ(copy.sharpenCount, 3);
    EXPECT_EQ(copy.contrast, 120.0);
    // Copying a record onto itself must also report success.
    EXPECT_TRUE(copy.CopyFrom(copy));
}

TEST(PhotoRecord, CopyingAnRgbaPhotoKeepsItsColourType) {
    PhotoRecord source;
    MakeFilled(source.photo, 2, 2, Bgr(1, 2, 3));
    // CreateAlphaPlane turns the photo into colour plus alpha; the copy must keep both the plane
    // and the RgbAlpha colour type.
    ASSERT_TRUE(source.photo.CreateAlphaPlane());
    PhotoRecord copy;
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_TRUE(copy.photo.HasAlphaPlane());
    EXPECT_EQ(copy.photo.GetColorType(), ColorType::RgbAlpha);
}

TEST(PhotoRecord, LoadResampleAndEmptyPaths) {
    PhotoRecord record;
    record.path = "old";
    // An empty path fails and clears the stored path, while a missing file fails but keeps the
    // path it was given.
    EXPECT_FALSE(record.LoadFromPath(""));
    EXPECT_TRUE(record.path.empty());
    EXPECT_FALSE(record.LoadFromPath("/no/such/folder/photo.jpg"));
    EXPECT_EQ(record.path, "/no/such/folder/photo.jpg");

    MakeFilled(record.photo, 4, 2, Bgr(1, 2, 3));
    // A zero width is refused and leaves the photo alone; width 2 halves the 4 x 2 photo and the
    // height follows the ratio, 2 * 2 / 4 = 1.
    EXPECT_FALSE(record.ResampleToWidth(0));
    EXPECT_EQ(record.photo.Width(), 4);
    EXPECT_TRUE(record.ResampleToWidth(2));
    EXPECT_EQ(record.photo.Width(), 2);
    EXPECT_EQ(record.photo.Height(), 1);
}

// Drawing onto a white 60 x 40 surface.
class PhotoRecordDraw : public ::testing::Test {
protected:
    // The surface starts white, so any pixel not equal to kWhite was painted by the test.
    void SetUp() override {
        surface_ = CreateCompatibleBitmap(dc_, 60, 40);
        dc_.SelectBitmap(&surface_);
        dc_.FillRect(RECT{0, 0, 60, 40}, kWhite);
    }
    void TearDown() override { dc_.SelectBitmap(nullptr); }

    // The painted (not white) area's bounding box.
    RECT PaintedBox() const {
        // Starts inverted, INT_MAX left and top and INT_MIN right and bottom, so an untouched
        // surface returns left INT_MAX; right and bottom end one past the last painted pixel.
        RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                if (dc_.GetPixel(x, y) == kWhite) continue;
                box = RECT{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
            }
        }
        return box;
    }

    // 0xFFFFFF as a COLORREF is white, the colour SetUp fills with and PaintedBox skips.
    static constexpr COLORREF kWhite = 0xFFFFFF;
    DeviceContext dc_;
    BitmapHandle surface_;
};

TEST_F(PhotoRecordDraw, NaturalSizeAtTheDestinationsCorner) {
    PhotoRecord record;
    MakeFilled(record.photo, 3, 2, Bgr(30, 20, 10));
    record.photo.SetColorRefAt(0, 1, MakeColorRef(200, 100, 50));  // top-left of the picture
    // Fitting off, centring on: nothing appears until SplitChannels has run, which shows Draw
    // paints from the planes rather than the photo.
    record.Draw(&dc_, RECT{10, 20, 200, 200}, false, true);
    EXPECT_EQ(PaintedBox().left, INT_MAX) << "nothing before the planes are split";

    record.SplitChannels();
    // At natural size the 3 x 2 picture fills (10, 20) to (13, 22), staying at the destination's
    // corner although centring was asked; the photo's top row, row 1, lands on surface row 20.
    record.Draw(&dc_, RECT{10, 20, 200, 200}, false, true);
    const RECT box = PaintedBox();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 13);
    EXPECT_EQ(box.bottom, 22);
    EXPECT_EQ(dc_.GetPixel(10, 20), MakeColorRef(200, 100, 50));
    EXPECT_EQ(dc_.GetPixel(12, 21), MakeColorRef(10, 20, 30));
}

TEST_F(PhotoRecordDraw, FittedAndCentredInTheDestination) {
    struct Case {
        RECT dest;
        bool centre;
        RECT expected;
    };
    // A fitted 40 x 40 photo stays square: into 20 x 10 it becomes 10 x 10, centred at x 5 to 15,
    // or left at 30 when centre is false; into 8 x 30 it becomes 8 x 8, centred at y (30 - 8) / 2
    // = 11.
    const Case cases[] = {
        {RECT{0, 0, 20, 10}, true, RECT{5, 0, 15, 10}},
        {RECT{30, 20, 50, 30}, true, RECT{35, 20, 45, 30}},
        {RECT{30, 20, 50, 30}, false, RECT{30, 20, 40, 30}},
        {RECT{0, 0, 8, 30}, true, RECT{0, 11, 8, 19}},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not per case, so each case clears the surface itself.
        dc_.FillRect(RECT{0, 0, 60, 40}, kWhite);
        PhotoRecord record;
        MakeFilled(record.photo, 40, 40, Bgr(30, 20, 10));
        record.SplitChannels();
        record.Draw(&dc_, c.dest, true, c.centre);
        const RECT box = PaintedBox();
        EXPECT_EQ(box.left, c.expected.left);
        EXPECT_EQ(box.top, c.expected.top);
        EXPECT_EQ(box.right, c.expected.right);
        EXPECT_EQ(box.bottom, c.expected.bottom);
        EXPECT_EQ(dc_.GetPixel(c.expected.left, c.expected.top), MakeColorRef(10, 20, 30));
        // FitRect must give the same rectangle Draw painted, checked by its left and bottom edges.
        const RECT fitted = record.FitRect(c.dest, c.centre);
        EXPECT_EQ(fitted.left, c.expected.left);
        EXPECT_EQ(fitted.bottom, c.expected.bottom);
    }
}

TEST_F(PhotoRecordDraw, DrawFittedShowsThePhotoItself) {
    PhotoRecord record;
    MakeFilled(record.photo, 4, 2, Bgr(30, 20, 10));
    // DrawFitted paints without SplitChannels; the 2:1 photo in an 8 x 8 area becomes 8 x 4 and
    // its box ends at row 4, so it is not centred vertically.
    record.DrawFitted(&dc_, RECT{0, 0, 8, 8});
    const RECT box = PaintedBox();
    EXPECT_EQ(box.right, 8);
    EXPECT_EQ(box.bottom, 4);
    EXPECT_EQ(dc_.GetPixel(7, 3), MakeColorRef(10, 20, 30));
    const PhotoRecord empty;
    // With no pixels FitRect keeps the destination's right edge of 3 instead of scaling.
    EXPECT_EQ(empty.FitRect(RECT{1, 2, 3, 4}, true).right, 3);
}

TEST(PhotoRecord, AdjustmentsAccumulate) {
    PhotoRecord record;
    MakeFilled(record.photo, 3, 3, test::Gray(100));
    // Arguments run red, green and blue factors, then brightness, sharpen count and contrast.
    record.ApplyAdjustments(1.0, 0.5, 1.0, 10, 0, 100.0);
    EXPECT_EQ(record.greenFactor, 0.5);
    EXPECT_EQ(record.brightnessCount, 10);
    // Green 100 * 0.5 + 10; the others 100 + 10.
    EXPECT_TRUE(test::UniformWithin(record.photo, Bgr(110, 60, 110)));
    // The second call multiplies the stored green factor, 0.5 * 0.5 = 0.25, takes the sharpen
    // count from 0 to 2 and the contrast to 150.
    record.ApplyAdjustments(1.0, 0.5, 1.0, 0, 2, 150.0);
    EXPECT_EQ(record.greenFactor, 0.25);
    EXPECT_EQ(record.sharpenCount, 2);
    EXPECT_EQ(record.contrast, 150.0);
    // A negative step is accepted and lowers the count from 2 to 1.
    record.ApplySharpen(-1);
    EXPECT_EQ(record.sharpenCount, 1);
}

}  // namespace
}  // namespace kelvara
