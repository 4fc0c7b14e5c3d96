/*
 * Tests the TIFF page loaders, writers, page enumeration and tag description. Each test builds
 * small TIFF files in a per-test TempDir and reads them back, either through the loaders or
 * through libtiff directly, then checks sizes and pixel values. Pages are described in memory as
 * TiffPage values and written with MakeTiff or HandMadeTiff. RasterImage::ColorAt counts rows from
 * the bottom, so every pixel check goes through TopDownBgr to compare rows counted from the top.
 */
#include "imaging/TiffPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/TiffTestFiles.h"
#include "imaging/TiffCodec.h"
#include "tests/support/ReplacedFileChecks.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// An 8-bit page of `samples` samples whose value is given per pixel and sample.
template <typename Sample>
TiffPage RgbPage(std::uint32_t width, std::uint32_t height, int samples, Sample sample) {
    TiffPage page;
    page.width = width;
    page.height = height;
    page.samples = static_cast<std::uint16_t>(samples);
    page.photometric = PHOTOMETRIC_RGB;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Samples are interleaved pixel by pixel and rows are appended top first, so data
            // holds width*height*samples bytes; a 4x3 page of 3 samples gives 36.
            for (int s = 0; s < samples; ++s) page.data.push_back(static_cast<char>(sample(x, y, s)));
        }
    }
    return page;
}

std::uint8_t PageValue(int page, std::uint32_t x, std::uint32_t y, int s) {
    // The value differs by page, column, row and sample, so a wrong page, offset or channel order
    // shows up. The sum wraps to 8 bits; page 1, x 4, y 1, s 2 gives 80+28+13+6 = 127.
    return static_cast<std::uint8_t>(page * 80 + x * 7 + y * 13 + s * 3);
}

// Blue, green, red of the pixel at column x, row y from the top.
std::vector<int> TopDownBgr(const RasterImage& image, int x, int y) {
    // Row y from the top is row Height()-1-y from the bottom; in a 2-row image, top row 0 reads
    // stored row 1.
    const RGBQUAD color = image.ColorAt(x, image.Height() - 1 - y);
    return {color.rgbBlue, color.rgbGreen, color.rgbRed};
}

class TiffPagesTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<TiffPage>& pages) {
        // Reusing a name overwrites the earlier file in the same fixture folder.
        const std::string path = folder_ / name;
        WriteFile(path, MakeTiff(pages));
        return path;
    }
    std::string TwoPages() {
        // The pages differ in size (4x3 against 5x2) and their values differ by 80, so a load of
        // the wrong page fails both the size and the pixel checks.
        return Write("two.tif", {RgbPage(4, 3, 3, [](auto x, auto y, int s) { return PageValue(0, x, y, s); }),
                                 RgbPage(5, 2, 3, [](auto x, auto y, int s) { return PageValue(1, x, y, s); })});
    }

    TempDir folder_;
};

TEST_F(TiffPagesTest, LoadsTheAskedPageAndNeverAnother) {
    const std::string path = TwoPages();
    RasterImage image;
    // A return of 1 is success, and index 1 is the second page.
    ASSERT_EQ(LoadTiffPage(path.c_str(), image, 1), 1);
    ASSERT_EQ(image.Width(), 5);
    ASSERT_EQ(image.Height(), 2);
    ASSERT_EQ(image.BitsPerPixel(), 24);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Samples are stored R, G, B, so the expected blue, green, red are samples 2, 1, 0.
            EXPECT_EQ(TopDownBgr(image, x, y), (std::vector<int>{PageValue(1, x, y, 2), PageValue(1, x, y, 1),
                                                                 PageValue(1, x, y, 0)}));
        }
    }

    // A page that is not there must not load page 0, which libtiff keeps selected.
    RasterImage untouched(2, 2, 8, ImageFormat::Bmp);
    FillPattern(untouched);
    // The snapshot is taken before the failing loads, so the final comparison proves they left the
    // target unchanged.
    RasterImage copy(untouched, true, true, true);
    // Index 2 is one past the last of the two pages.
    EXPECT_EQ(LoadTiffPage(path.c_str(), untouched, 2), 0);
    EXPECT_EQ(LoadTiffPage((folder_ / "missing.tif").c_str(), untouched, 0), 0);
    EXPECT_TRUE(SamePicture(copy, untouched));
}

TEST_F(TiffPagesTest, AlphaIsCompositedOnBlack) {
    struct Pixel {
        std::uint8_t color;
        std::uint8_t alpha;
        std::uint16_t kind;
        int expected;
    };
    // Unassociated alpha is blended over black: 200 at alpha 128 gives 200*128/255, about 100.4,
    // so 100. Associated colour is taken as already premultiplied and kept, so 90 stays 90.
    const Pixel pixels[] = {
        {200, 0, EXTRASAMPLE_UNASSALPHA, 0},     {255, 255, EXTRASAMPLE_UNASSALPHA, 255},
        {200, 128, EXTRASAMPLE_UNASSALPHA, 100}, {90, 128, EXTRASAMPLE_ASSOCALPHA, 90},
        {200, 0, EXTRASAMPLE_ASSOCALPHA, 0},
    };
    for (const Pixel& pixel : pixels) {
        SCOPED_TRACE("colour " + std::to_string(pixel.color) + ", alpha " + std::to_string(pixel.alpha));
        TiffPage page = RgbPage(1, 1, 4, [&](auto, auto, int s) { return s == 3 ? pixel.alpha : pixel.color; });
        page.extraSamples = {pixel.kind};
        // Every case reuses one file name, and each iteration overwrites it.
        const std::string path = Write("alpha.tif", {page});
        RasterImage image;
        ASSERT_EQ(LoadTiffPage(path.c_str(), image, 0), 1);
        EXPECT_EQ(TopDownBgr(image, 0, 0), std::vector<int>(3, pixel.expected));
    }
}

TEST_F(TiffPagesTest, SizesBeyondTheLimitsAreRefusedBeforeAllocating) {
    const std::string path = folder_ / "huge.tif";
    // 40000 x 40000 RGB: its 32-bit raster would need 6.4 GB.
    WriteFile(path, HandMadeTiff({{256, 4, 40000}, {257, 4, 40000}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2},
                                  {277, 3, 3}, {278, 4, 40000}},
                                 std::string(64, '\0')));
    RasterImage image;
    EXPECT_EQ(LoadTiffPage(path.c_str(), image, 0), 0);
    EXPECT_EQ(LoadTiffPageScaled(path.c_str(), image, 0), 0);
    // Neither loader may leave a partly allocated or partly filled image behind.
    EXPECT_FALSE(image.HasPixels());
}

TEST_F(TiffPagesTest, WriteTiff24WritesOneStripPerRowTopFirst) {
    const std::string path = folder_ / "written.tif";
    RasterImage image(3, 2, 24, ImageFormat::Bmp);
    FillPattern(image);
    // The return value is the pixel count, 3 x 2 = 6.
    ASSERT_EQ(WriteTiff24(path.c_str(), image), 6);

    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(TIFFNumberOfStrips(tiff), 2u);
    std::uint16_t value = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &value);
    EXPECT_EQ(value, COMPRESSION_PACKBITS);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &value);
    EXPECT_EQ(value, PHOTOMETRIC_RGB);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &value);
    EXPECT_EQ(value, RESUNIT_NONE);
    std::uint8_t line[9] = {};
    for (int strip = 0; strip < 2; ++strip) {
        // Each strip holds one row of 3 RGB bytes, 9 in all. Strip 0 is the top row, which is row
        // 1 of the bottom-up image, hence 1 - strip.
        ASSERT_EQ(TIFFReadEncodedStrip(tiff, static_cast<std::uint32_t>(strip), line, sizeof line), 9);
        for (int x = 0; x < 3; ++x) {
            const RGBQUAD color = image.ColorAt(x, 1 - strip);
            EXPECT_EQ(line[x * 3], color.rgbRed);
            EXPECT_EQ(line[x * 3 + 1], color.rgbGreen);
            EXPECT_EQ(line[x * 3 + 2], color.rgbBlue);
        }
    }
    TIFFClose(tiff);
}

TEST_F(TiffPagesTest, WriteTiff24FromRowsOfAnyPitchAndItsRefusals) {
    // Two rows of 2 pixels, 32 bits, 3 pixels apart, bottom row first.
    const std::uint8_t rows[] = {
        1, 2, 3, 0, 4, 5, 6, 0, 99, 99, 99, 99,   // bottom
        7, 8, 9, 0, 10, 11, 12, 0, 99, 99, 99, 99, // top
    };
    const std::string path = folder_ / "rows.tif";
    // The arguments are width 2, height 2, pitch 3 pixels and 32 bits per pixel, so rows are 12
    // bytes apart. The fourth byte of each pixel and the padding pixel are skipped, and 4 is the
    // pixel count.
    ASSERT_EQ(WriteTiff24(path.c_str(), 2, 2, 3, 32, rows), 4);
    RasterImage image;
    ASSERT_EQ(LoadTiffPage(path.c_str(), image, 0), 1);
    // The top-left pixel comes from the second stored row. Its bytes 7, 8, 9 come back as blue,
    // green, red, so byte 0 of each source pixel is blue.
    EXPECT_EQ(TopDownBgr(image, 0, 0), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(TopDownBgr(image, 1, 1), (std::vector<int>{4, 5, 6}));

    const std::string nowhere = folder_ / "no such folder/out.tif";
    EXPECT_EQ(WriteTiff24(nowhere.c_str(), 2, 2, 3, 32, rows), 0);
    // A device that takes no byte: the failure shows only when the file is flushed.
    if (FileExists("/dev/full")) {
        EXPECT_EQ(WriteTiff24("/dev/full", 2, 2, 3, 32, rows), 0);
    }
    // This is refused because 8 bits per pixel is not an accepted source depth.
    EXPECT_EQ(WriteTiff24(path.c_str(), 2, 2, 3, 8, rows), 0);
    // A pitch of 1 pixel is less than the width of 2.
    EXPECT_EQ(WriteTiff24(path.c_str(), 2, 2, 1, 32, rows), 0);
    // A zero width writes nothing.
    EXPECT_EQ(WriteTiff24(path.c_str(), 0, 2, 3, 32, rows), 0);
    // An image without pixels is refused.
    EXPECT_EQ(WriteTiff24(path.c_str(), RasterImage()), 0);
    EXPECT_EQ(WriteTiff24(nowhere.c_str(), RasterImage(2, 2, 24, ImageFormat::Bmp)), 0);
}

TEST_F(TiffPagesTest, WriteTiff24TakesPalettedImagesByTheirColours) {
    const std::string path = folder_ / "paletted.tif";
    RasterImage image(5, 3, 4, ImageFormat::Bmp);
    FillPattern(image);
    // Each 4-bit palette index is written through its palette colour as 24-bit RGB; 15 is the 5 x
    // 3 pixel count.
    ASSERT_EQ(WriteTiff24(path.c_str(), image), 15);
    RasterImage loaded;
    ASSERT_EQ(LoadTiffPage(path.c_str(), loaded, 0), 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_TRUE(SameColor(image.ColorAt(x, y), loaded.ColorAt(x, y)));
    }
}

TEST_F(TiffPagesTest, EnumeratesDescribesAndLoadsTheFirstPage) {
    TiffPage gray;
    gray.width = 6;
    gray.height = 1;
    // Only the size and one byte per pixel are set, so this page relies on TiffPage defaults; the
    // enumeration below expects 8 bits per sample for it.
    gray.data = std::string(6, '\x33');
    TiffPage lzw = RgbPage(2, 2, 3, [](auto, auto, int) { return 9; });
    lzw.compression = COMPRESSION_LZW;
    const std::string path = Write("three.tif", {RgbPage(4, 3, 3, [](auto, auto, int) { return 1; }), gray, lzw});

    std::vector<TiffPageInfo> pages;
    // The return value is the page count.
    ASSERT_EQ(EnumerateTiffPages(path.c_str(), pages), 3);
    const std::uint32_t widths[] = {4, 6, 2};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].IsValid());
        EXPECT_EQ(pages[i].pageIndex, i);
        EXPECT_EQ(pages[i].width, widths[i]);
        EXPECT_EQ(pages[i].bitsPerSample, 8u);
        EXPECT_EQ(pages[i].name, "image" + std::to_string(i));
    }

    StringList lines;
    DescribeTiffPage(path.c_str(), 2, lines);
    EXPECT_EQ(lines, (StringList{"TIFFTAG_IMAGEWIDTH = 2", "TIFFTAG_IMAGELENGTH = 2", "TIFFTAG_BITSPERSAMPLE = 8",
                                 "TIFFTAG_COMPRESSION = LZW", "TIFFTAG_PHOTOMETRIC = RGB",
                                 "TIFFTAG_SAMPLESPERPIXEL = 3"}));
    StringList none;
    // Index 3 is past the last page, so nothing is added.
    DescribeTiffPage(path.c_str(), 3, none);
    EXPECT_TRUE(none.empty());

    const auto first = LoadFirstTiffPage(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 4);
    // A missing file yields a null pointer rather than an empty image.
    EXPECT_EQ(LoadFirstTiffPage(folder_ / "missing.tif"), nullptr);
}

TEST_F(TiffPagesTest, LargePagesAreReducedToTheLongestLoadedSide) {
    TiffPage wide = RgbPage(5000, 6, 3, [](std::uint32_t x, std::uint32_t y, int s) {
        return static_cast<std::uint8_t>((x / 7 + y * 40 + s) & 0xFF);
    });
    // With 6 rows, this makes three strips, so the scaled loader must read across strip
    // boundaries.
    wide.rowsPerStrip = 2;
    const std::string path = Write("wide.tif", {wide});
    RasterImage image;
    ASSERT_EQ(LoadTiffPageScaled(path.c_str(), image, 0), 1);
    ASSERT_EQ(image.Width(), 4096);
    ASSERT_EQ(image.Height(), 5);  // 6 / (5000 / 4096), rounded
    for (int y = 0; y < 5; ++y) {
        for (const int x : {0, 1, 2047, 4095}) {
            // Each output pixel takes the source pixel at the truncated scaled position; x 4095
            // maps to 4095*5000/4096 = 4998.78, so 4998, and y 4 maps to 24/5, so 4.
            const std::uint32_t sourceX = static_cast<std::uint32_t>(std::int64_t{x} * 5000 / 4096);
            const std::uint32_t sourceY = static_cast<std::uint32_t>(y * 6 / 5);
            const int level = static_cast<int>((sourceX / 7 + sourceY * 40) & 0xFF);
            // The sample value is level + s, so blue, green, red are level+2, level+1, level, each
            // wrapped to 8 bits.
            EXPECT_EQ(TopDownBgr(image, x, y), (std::vector<int>{(level + 2) & 0xFF, (level + 1) & 0xFF, level}))
                << "x " << x << ", y " << y;
        }
    }

    // Small pages load whole; large pages that are not 8-bit RGB strips are not guessed at.
    RasterImage small;
    // Page 1 of TwoPages is 5 wide, under the limit, so it loads at full size.
    ASSERT_EQ(LoadTiffPageScaled(TwoPages().c_str(), small, 1), 1);
    EXPECT_EQ(small.Width(), 5);
    TiffPage gray;
    // At 4100 wide this page is over the limit, but it is not 8-bit RGB, so the scaled loader
    // refuses it instead of reducing it.
    gray.width = 4100;
    gray.height = 1;
    gray.data = std::string(4100, '\x10');
    RasterImage untouched;
    EXPECT_EQ(LoadTiffPageScaled(Write("gray.tif", {gray}).c_str(), untouched, 0), 0);
    EXPECT_FALSE(untouched.HasPixels());
}

TEST(TiffPagesSwapTest, SwapRedBlueExchangesBytesZeroAndTwo) {
    std::uint32_t raster[2] = {0x04030201u, 0x08070605u};
    SwapRedBlue(raster, 2, 1);
    // In each word the low byte and the third byte trade places, and the top byte stays.
    EXPECT_EQ(raster[0], 0x04010203u);
    EXPECT_EQ(raster[1], 0x08050607u);
}

// Every page writer replaces its file whole or leaves it as it was, never a page cut short
// over a photo.
TEST_F(TiffPagesTest, EveryPageWriterReplacesItsFileWholeOrNotAtAll) {
    RasterImage image(40, 30, 24, ImageFormat::Bmp);
    FillPattern(image);
    // For 40 pixels of 24 bits, a row is 120 bytes, already a multiple of 4, so these rows pass to
    // the rows writer below with a pitch of 40 pixels.
    const std::vector<std::uint8_t> rows(image.PixelBits(), image.PixelBits() + image.Header().biSizeImage);
    struct Case {
        const char* name;
        FileWriter write;
    };
    // Each writer must report all 40 x 30 = 1200 pixels for its write to count as success.
    const Case cases[] = {
        {"rows", [&](const std::string& path) { return WriteTiff24(path.c_str(), 40, 30, 40, 24, rows.data()) == 1200; }},
        {"image", [&](const std::string& path) { return WriteTiff24(path.c_str(), image) == 1200; }},
        {"codec by its saved path",
         [&](const std::string& path) {
             TiffCodec codec;
             // The codec works on the test image in place and saves to the path given just before.
             codec.AliasOf(&image);
             codec.SetSavedPath(path);
             return codec.SaveRgbByName() == 1200;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = folder_ / c.name;
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        // The check below reads photo.tif from this folder, so the helper must leave a completed
        // write there.
        ExpectReplacesWholeOrNotAtAll(folder, c.write);
        RasterImage written;
        ASSERT_EQ(LoadTiffPage((folder + "/photo.tif").c_str(), written, 0), 1);
        // One pixel off both axes is spot-checked so that a flipped or shifted result shows.
        EXPECT_EQ(TopDownBgr(written, 7, 11), TopDownBgr(image, 7, 11));
    }
}

}  // namespace
}  // namespace kelvara::test
