/*
 * Tests PhotoImage, the photo wrapper over RasterImage: choosing a decoder from the file name with
 * a BMP fallback, resampling, sharpen kernels, black-and-white, quarter-turn counting, the cached
 * device bitmap, drawing, saving by extension and per-channel colour arithmetic. Test pictures are
 * generated with known pattern colours and, where files are needed, written to a temporary folder
 * and read back. Many cases work through exact numbers, so a change in rounding or clamping in the
 * library shows up as a failed comparison.
 */
#include "engine/PhotoImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/qt/Drawing.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/RgbTestImages.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

using test::Bgr;
using test::FillRgb;

// A 24-bit picture filled with the shared test pattern, so two calls with the same size give
// identical pixels.
void MakeRgb(RasterImage& image, int width, int height) {
    ASSERT_NE(image.Allocate(width, height, 24, ImageFormat::Bmp), nullptr);
    FillRgb(image, [](int x, int y) { return test::PatternColor(x, y); });
}

// The bytes of a small pattern picture encoded in the format.
std::string EncodedPattern(ImageFormat format) {
    test::TempDir folder;
    RasterImage image;
    MakeRgb(image, 8, 6);
    const std::string path = folder / "pattern";
    EXPECT_TRUE(image.SaveFile(path.c_str(), format));
    return test::ReadFile(path);
}

void WriteAt(const std::string& path, const std::string& bytes) {
    // Creates missing folders first, so paths such as my.png/photo.jpg can be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteFile(path, bytes);
}

// Only the final component of the path is examined: dots in folder names are ignored, a name that
// is only a dot plus extension or ends in a bare dot has no format, and .dib counts as BMP.
TEST(ImageFormatFromPath, FinalExtensionOfTheFileNameIgnoringCase) {
    struct Case {
        const char* path;
        std::optional<ImageFormat> format;
    };
    const Case cases[] = {
        {"photo.jpg", ImageFormat::Jpeg},
        {"/photos/UPPER.JPEG", ImageFormat::Jpeg},
        {"scan.Bmp", ImageFormat::Bmp},
        {"old.dib", ImageFormat::Bmp},
        {"logo.PNG", ImageFormat::Png},
        {"anim.gif", ImageFormat::Gif},
        {"page.tif", ImageFormat::Tiff},
        {"page.TIFF", ImageFormat::Tiff},
        {"my.png/photo.jpg", ImageFormat::Jpeg},
        {"/home/me/holiday.2005/beach.gif", ImageFormat::Gif},
        {"my.folder/photo", std::nullopt},
        {"photo.jpg.txt", std::nullopt},
        {"photo.jpgx", std::nullopt},
        {"/photos/.png", std::nullopt},
        {"photo.", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageFormatFromPath(c.path), c.format) << c.path;
    }
}

// Files are named with one format and filled with another: BMP data loads under any name through
// the retry, but JPEG data under a .bmp name fails.
TEST(PhotoImageLoad, ByTheFileNamesExtensionWithTheBmpRetry) {
    struct Case {
        const char* name;
        const char* path;
        ImageFormat content;
        bool loads;
    };
    const Case cases[] = {
        {"upper-case .JPEG", "UPPER.JPEG", ImageFormat::Jpeg, true},
        {"upper-case .TIF holding TIFF", "SCAN.TIF", ImageFormat::Tiff, true},
        {"a folder named like a PNG", "my.png/photo.jpg", ImageFormat::Jpeg, true},
        {"a dotted folder, no extension: JPEG", "my.folder/photo", ImageFormat::Jpeg, true},
        {"a .tif holding BMP data", "out/photo.tif", ImageFormat::Bmp, true},
        {"a .jpg holding BMP data", "bitmap.jpg", ImageFormat::Bmp, true},
        {"a .bmp holding JPEG data", "wrong.bmp", ImageFormat::Jpeg, false},
    };
    RasterImage expected;
    MakeRgb(expected, 8, 6);
    test::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.path;
        WriteAt(path, EncodedPattern(c.content));
        PhotoImage photo;
        ASSERT_EQ(photo.Load(path, PhotoImage::ByExtension), c.loads);
        if (!c.loads) {
            // The failed load must leave the fresh photo empty.
            EXPECT_EQ(photo.Height(), 0);
            continue;
        }
        ASSERT_EQ(photo.Width(), 8);
        ASSERT_EQ(photo.Height(), 6);
        // BMP data (read through the retry) comes back exactly.
        if (c.content == ImageFormat::Bmp) {
            EXPECT_TRUE(test::SamePicture(expected, photo));
        }
    }
}

TEST(PhotoImageLoad, ExplicitFormatsAndUnknownHow) {
    test::TempDir folder;
    const std::string path = folder / "picture.bmp";
    test::WriteFile(path, EncodedPattern(ImageFormat::Bmp));
    PhotoImage photo;
    // Load methods 5 and -1 are unknown and fail without loading pixels.
    EXPECT_FALSE(photo.Load(path, 5));
    EXPECT_FALSE(photo.Load(path, -1));
    EXPECT_FALSE(photo.HasPixels());
    EXPECT_TRUE(photo.LoadAsBmp(path));
    // A JPEG request on BMP data still succeeds through the retry.
    PhotoImage retried;
    EXPECT_TRUE(retried.LoadAsJpeg(path));
    EXPECT_TRUE(test::SamePicture(photo, retried));
}

// After a good load, a failed one must leave the earlier 8 x 6 pixels in place. The error text
// must be the JPEG decoder's own, as reported by a direct RasterImage load, and not one from the
// BMP retry.
TEST(PhotoImageLoad, AFailedLoadKeepsThePixelsAndTheFirstDecodersError) {
    test::TempDir folder;
    const std::string good = folder / "good.bmp";
    const std::string broken = folder / "broken.jpg";
    test::WriteFile(good, EncodedPattern(ImageFormat::Bmp));
    test::WriteFile(broken, std::string("\xFF\xD8\xFF\xE0 not really a JPEG", 22));
    PhotoImage photo;
    ASSERT_TRUE(photo.Load(good, PhotoImage::ByExtension));
    EXPECT_FALSE(photo.Load(broken, PhotoImage::ByExtension));
    EXPECT_EQ(photo.Width(), 8);
    EXPECT_EQ(photo.Height(), 6);
    RasterImage direct;
    EXPECT_FALSE(direct.LoadFile(broken.c_str(), ImageFormat::Jpeg));
    EXPECT_STRNE(direct.ErrorText(), "");
    EXPECT_STREQ(photo.ErrorText(), direct.ErrorText());
}

// From 400 x 300: a width of 100 alone gives 300 * 100 / 400 = 75 rows, and a height of 100 alone
// gives 400 * 100 / 300 = 133 columns. Two sizes are used as given, and 0 x 0 returns false and
// leaves the size unchanged.
TEST(PhotoImage, ResampleKeepsTheAspectRatio) {
    struct Case {
        int width, height;
        bool resized;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {100, 0, true, 100, 75},
        {0, 100, true, 133, 100},
        {50, 60, true, 50, 60},
        {0, 0, false, 400, 300},
    };
    for (const Case& c : cases) {
        PhotoImage photo;
        ASSERT_NE(photo.Allocate(400, 300, 24, ImageFormat::Jpeg), nullptr);
        EXPECT_EQ(photo.ResampleKeepAspect(c.width, c.height, false), c.resized) << c.width << " x " << c.height;
        EXPECT_EQ(photo.Width(), c.expectedWidth);
        EXPECT_EQ(photo.Height(), c.expectedHeight);
    }
    PhotoImage empty;
    // An image without pixels cannot be resampled.
    EXPECT_FALSE(empty.ResampleKeepAspect(100, 0, true));
}

// A 3 x 3 picture, black but for a white centre, through each kernel.
TEST(PhotoImage, SharpenModesOnASinglePoint) {
    struct Case {
        int mode;
        std::uint8_t centre, neighbour;
    };
    // With the 255 centre alone: the plain blur spreads it as 255 / 9 = 28 onto both pixels, and
    // the soft blur weights the centre 8 / 16 (127) and a neighbour 1 / 16 (15). The sharpen
    // clamps to 255 and 0, and unknown mode 3 gives the same result as mode 2.
    const Case cases[] = {
        {0, 255 / 9, 255 / 9},    // plain blur
        {1, 255 * 8 / 16, 255 / 16},  // soft blur
        {2, 255, 0},              // sharpen: clamped both ways
        {3, 255, 0},              // no such mode
    };
    for (const Case& c : cases) {
        PhotoImage photo;
        ASSERT_NE(photo.Allocate(3, 3, 24, ImageFormat::Bmp), nullptr);
        FillRgb(photo, [](int x, int y) { return test::Gray(x == 1 && y == 1 ? 255 : 0); });
        photo.Sharpen(c.mode);
        // Only green is checked; the picture is grey, so all three channels carry the same value.
        EXPECT_EQ(photo.ColorAt(1, 1).rgbGreen, c.centre) << "mode " << c.mode;
        EXPECT_EQ(photo.ColorAt(0, 1).rgbGreen, c.neighbour) << "mode " << c.mode;
    }
}

TEST(PhotoImage, SharpenKeepsAUniformPicture) {
    PhotoImage photo;
    ASSERT_NE(photo.Allocate(7, 5, 24, ImageFormat::Bmp), nullptr);
    FillRgb(photo, Bgr(40, 120, 200));
    photo.Sharpen(2);
    // A flat picture has no edges, so mode 2 must leave every pixel at its starting colour.
    EXPECT_TRUE(test::UniformWithin(photo, Bgr(40, 120, 200)));
}

TEST(PhotoImage, BlackAndWhiteOnlyInModeZero) {
    PhotoImage photo;
    MakeRgb(photo, 4, 3);
    photo.SetDpiX(300);
    // Mode 1 is refused and must leave the picture at 24 bits.
    EXPECT_FALSE(photo.ToBlackAndWhite(1));
    EXPECT_EQ(photo.BitsPerPixel(), 24);
    EXPECT_TRUE(photo.ToBlackAndWhite(0));
    EXPECT_EQ(photo.BitsPerPixel(), 8);
    EXPECT_TRUE(photo.HasGrayPalette());
    // The DPI set before conversion survives it.
    EXPECT_EQ(photo.DpiX(), 300);
}

TEST(PhotoImage, QuarterTurnsAreCountedAndReset) {
    PhotoImage photo;
    MakeRgb(photo, 4, 3);
    RasterImage halfTurn;
    // The reference half-turn is taken from the untouched picture before any Rotate call.
    ASSERT_TRUE(photo.RotateHalfTurn(&halfTurn));
    photo.Rotate(0);
    photo.Rotate(0);
    photo.Rotate(0);
    photo.Rotate(1);
    // Three turns one way and one back leave a net count of 2, and the pixels must match the
    // half-turn reference.
    EXPECT_EQ(photo.QuarterTurns(), 2);
    EXPECT_TRUE(test::SamePicture(halfTurn, photo));

    PhotoImage turned;
    MakeRgb(turned, 4, 3);
    RasterImage left;
    ASSERT_TRUE(turned.RotateLeft90(&left));
    // -5 is one full turn plus one more quarter turn, so the picture matches a single
    // RotateLeft90, while the counter keeps -5.
    turned.RotateQuarterTurns(-5);
    EXPECT_EQ(turned.QuarterTurns(), -5);
    EXPECT_TRUE(test::SamePicture(left, turned));

    test::TempDir folder;
    const std::string path = folder / "p.bmp";
    test::WriteFile(path, EncodedPattern(ImageFormat::Bmp));
    // Loading a file resets the turn counter to 0.
    ASSERT_TRUE(turned.Load(path, PhotoImage::ByExtension));
    EXPECT_EQ(turned.QuarterTurns(), 0);
}

// Each operation in the table changes pixels, so each must drop the device bitmap built by
// GetDeviceBitmap.
TEST(PhotoImage, EveryPixelChangeDropsTheCachedBitmap) {
    const std::pair<const char*, std::function<void(PhotoImage&)>> operations[] = {
        {"Sharpen", [](PhotoImage& p) { p.Sharpen(2); }},
        {"ToBlackAndWhite", [](PhotoImage& p) { p.ToBlackAndWhite(0); }},
        {"SetContrast", [](PhotoImage& p) { p.SetContrast(110); }},
        {"ResampleKeepAspect", [](PhotoImage& p) { p.ResampleKeepAspect(2, 0, false); }},
        {"Rotate", [](PhotoImage& p) { p.Rotate(0); }},
        {"Flip", [](PhotoImage& p) { p.Flip(true); }},
        {"Crop", [](PhotoImage& p) { p.Crop(0, 2, 2, 0); }},
        {"Colorize", [](PhotoImage& p) { p.Colorize(MakeColorRef(20, 60, 10), true); }},
        {"AddColor", [](PhotoImage& p) { p.AddColor(MakeColorRef(1, 2, 3), true); }},
        {"Fill", [](PhotoImage& p) { p.Fill(0); }},
        {"CopyFrom", [](PhotoImage& p) {
             RasterImage other(2, 2, 24, ImageFormat::Bmp);
             p.CopyFrom(other);
         }},
    };
    for (const auto& [name, operation] : operations) {
        PhotoImage photo;
        MakeRgb(photo, 4, 3);
        DeviceContext dc;
        ASSERT_NE(photo.GetDeviceBitmap(&dc), nullptr) << name;
        // Confirms the cache was built from this 4 x 3 picture before the operation runs.
        ASSERT_EQ(photo.CachedBitmap()->Width(), 4);
        operation(photo);
        EXPECT_EQ(photo.CachedBitmap(), nullptr) << name;
    }
}

TEST(PhotoImage, ReloadThroughTheDeviceBitmapKeepsThePicture) {
    PhotoImage photo;
    MakeRgb(photo, 5, 4);
    RasterImage original(photo, true, false, false);
    // The pixels go through a device bitmap and back, and must come out identical; an empty photo
    // has nothing to reload.
    EXPECT_TRUE(photo.ReloadThroughDeviceBitmap());
    EXPECT_TRUE(test::SamePicture(original, photo));
    PhotoImage empty;
    EXPECT_FALSE(empty.ReloadThroughDeviceBitmap());
}

TEST(PhotoImage, DrawAtPutsThePictureAtTheOrigin) {
    PhotoImage photo;
    MakeRgb(photo, 3, 2);
    DeviceContext dc;
    BitmapHandle surface = CreateCompatibleBitmap(dc, 6, 5);
    dc.SelectBitmap(&surface);
    dc.SetWindowOrg(0, 0);
    // Right and bottom below left and top mean the picture's own 3 x 2 size is used, and it lands
    // at the origin rather than at 40, 40.
    photo.DrawAt(&dc, RECT{40, 40, 30, 30});  // negative size: the picture's own
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // The device's top row is the picture's last row.
            EXPECT_EQ(dc.GetPixel(x, y), RasterImage::QuadToColorRef(photo.ColorAt(x, 1 - y))) << x << ", " << y;
        }
    }
    // Just right of and just below the picture, the new bitmap stays black.
    EXPECT_EQ(dc.GetPixel(3, 0), 0u);
    EXPECT_EQ(dc.GetPixel(0, 2), 0u);
    dc.SelectBitmap(nullptr);
}

TEST(PhotoImage, SaveByExtensionWritesDeepGifsAsJpegBesideThem) {
    test::TempDir folder;
    PhotoImage photo;
    MakeRgb(photo, 4, 4);
    std::filesystem::create_directories(folder / "my.folder");
    // A 24-bit picture cannot be stored as GIF here, so a JPEG is written under the same name in
    // the same folder; only the file's extension changes, not the dotted folder's.
    EXPECT_TRUE(photo.SaveByExtension(folder / "my.folder/out.gif", PhotoImage::ByExtension));
    EXPECT_TRUE(test::FileExists(folder / "my.folder/out.jpg"));
    EXPECT_FALSE(test::FileExists(folder / "my.jpg"));

    // The extension check ignores case, and BMP output reloads pixel for pixel.
    EXPECT_TRUE(photo.SaveByExtension(folder / "plain.BMP", PhotoImage::ByExtension));
    RasterImage bmp;
    EXPECT_TRUE(bmp.LoadFile((folder / "plain.BMP").c_str(), ImageFormat::Bmp));
    EXPECT_TRUE(test::SamePicture(photo, bmp));

    EXPECT_FALSE(photo.SaveByExtension("", PhotoImage::ByExtension));
    // An empty path and the unknown how value 9 both fail.
    EXPECT_FALSE(photo.SaveByExtension(folder / "x.jpg", 9));
}

TEST(PhotoImage, PaletteAdjustmentsClampEachChannel) {
    PhotoImage photo;
    ASSERT_NE(photo.Allocate(2, 2, 8, ImageFormat::Bmp), nullptr);
    photo.SetPaletteRgba(0, 100, 100, 100, 0);
    photo.SetPaletteRgba(1, 200, 10, 250, 0);

    // Entry 0: 100 * 2 = 200, 100 * 0.5 = 50, and 100 * -1 clamps to 0. Entry 1: 200 * 2 = 400
    // clamps to 255, 10 * 0.5 = 5, 250 * -1 clamps to 0.
    photo.ScalePaletteRgb(2.0, 0.5, -1.0);
    EXPECT_TRUE(test::SameColor(photo.GetPaletteQuad(0), test::Rgb(200, 50, 0)));
    EXPECT_TRUE(test::SameColor(photo.GetPaletteQuad(1), test::Rgb(255, 5, 0)));

    // Entry 0 becomes 200 + 100 = 300, clamped to 255; 50 - 300, clamped to 0; and 0 + 7 = 7.
    photo.OffsetPalette(100, -300, 7);
    EXPECT_TRUE(test::SameColor(photo.GetPaletteQuad(0), test::Rgb(255, 0, 7)));

    // The amounts come in the order red, blue, green.
    photo.SetPaletteRgba(0, 100, 100, 100, 0);
    // Red 100 - 10 = 90, blue 100 - 20 = 80 and green 100 - 30 = 70, giving the red, green, blue
    // triple 90, 70, 80.
    photo.DarkenPalette(10, 20, 30);
    EXPECT_TRUE(test::SameColor(photo.GetPaletteQuad(0), test::Rgb(90, 70, 80)));
}

TEST(PhotoImage, AddColorClampsOrWraps) {
    for (const bool clamp : {true, false}) {
        PhotoImage photo;
        ASSERT_TRUE(photo.CreateFilled(3, 2, MakeColorRef(250, 10, 0), 24));
        EXPECT_EQ(photo.ColorRefAt(2, 1), MakeColorRef(250, 10, 0));
        photo.AddColor(MakeColorRef(10, 10, 10), clamp);
        // Red 250 + 10 = 260 is clamped to 255, or wraps to 260 - 256 = 4; green and blue simply
        // add.
        EXPECT_EQ(photo.ColorRefAt(1, 1), clamp ? MakeColorRef(255, 20, 10) : MakeColorRef(4, 20, 10));
    }
    PhotoImage tooLarge;
    // A zero width cannot be created.
    EXPECT_FALSE(tooLarge.CreateFilled(0, 5, 0, 24));
}

TEST(PhotoImage, ScaleChannelsTruncatesIntoAByte) {
    PhotoImage photo;
    ASSERT_TRUE(photo.CreateFilled(2, 2, MakeColorRef(100, 200, 50), 24));
    photo.ScaleChannels(1.5, 2.0, 0.55);
    // 100 * 1.5 = 150, 200 * 2 = 400 capped at 255, and 50 * 0.55 = 27.5 truncated to 27.
    EXPECT_EQ(photo.ColorRefAt(0, 0), MakeColorRef(150, 255, 27));
}

TEST(PhotoImage, ColourFieldAndLightnessRamp) {
    PhotoImage field;
    // An 8 x 4 field whose top row is black.
    ASSERT_TRUE(field.MakeColorField(8, 4));
    EXPECT_EQ(field.BitsPerPixel(), 24);
    EXPECT_EQ(field.ColorRefAt(5, 0), 0u);  // lightness 0 is black whatever the hue
    const COLORREF hsl = field.HslColorAt(0, 2);  // hue 0 is red
    // In column 0 the HSL value's first channel is 0 and its second is above 200.
    EXPECT_EQ(RedOf(hsl), 0);
    EXPECT_GT(GreenOf(hsl), 200);

    PhotoImage ramp;
    // A 3 x 5 ramp starting from black, row 0 black.
    ASSERT_TRUE(ramp.MakeLightnessRamp(MakeColorRef(0, 0, 0), 3, 5));
    EXPECT_EQ(ramp.ColorRefAt(0, 0), 0u);
    EXPECT_EQ(ramp.ColorRefAt(2, 4), MakeColorRef(204, 204, 204));  // lightness 4 * 255 / 5
    // A height of 0 fails and leaves the earlier 5-row ramp in place.
    EXPECT_FALSE(ramp.MakeLightnessRamp(0, 3, 0));
    EXPECT_EQ(ramp.Height(), 5);
}

}  // namespace
}  // namespace kelvara
