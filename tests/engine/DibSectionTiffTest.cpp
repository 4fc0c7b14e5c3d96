// TIFF pages in and out of DIB sections: the section's padded rows, its bottom-up storage and
// its depth against what libtiff reads and writes.
#include "engine/DibSectionTiff.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/imaging/TiffTestFiles.h"
#include "engine/BatchWorker.h"
#include "tests/support/ReplacedFileChecks.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// Each sample is built from page, position and channel; page 1 adds 80 so the pages differ, and
// the sum wraps modulo 256 in the cast. Page 1 at (4, 2), sample 2: 80 + 28 + 26 + 6 = 140.
std::uint8_t PageValue(int page, std::uint32_t x, std::uint32_t y, int sample) {
    return static_cast<std::uint8_t>(page * 80 + x * 7 + y * 13 + sample * 3);
}

// An 8-bit RGB page whose samples follow PageValue.
TiffPage RgbPage(int pageNumber, std::uint32_t width, std::uint32_t height) {
    // Rows run top first, three interleaved bytes per pixel in R, G, B order, with no padding.
    TiffPage page;
    page.width = width;
    page.height = height;
    page.samples = 3;
    page.photometric = PHOTOMETRIC_RGB;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int s = 0; s < 3; ++s) page.data.push_back(static_cast<char>(PageValue(pageNumber, x, y, s)));
        }
    }
    return page;
}

// Same sentinel as in the section tests: 0xFFFFFFFF stays when GetPixel writes nothing.
COLORREF PixelOf(const DibSection& section, int x, int y) {
    COLORREF color = 0xFFFFFFFF;
    section.GetPixel(x, y, color);
    return color;
}

class DibSectionTiffTest : public ::testing::Test {
protected:
    // Pages of 5 x 3 (a row pitch of 8 pixels) and 4 x 2 (no padding).
    std::string TwoPages() {
        const std::string path = folder_ / "two.tif";
        // Both pages go into one file, page 0 first, so loads can pick either by index.
        WriteFile(path, MakeTiff(std::vector<TiffPage>{RgbPage(0, 5, 3), RgbPage(1, 4, 2)}));
        return path;
    }

    // Each test gets its own temporary folder for the files it writes.
    TempDir folder_;
};

TEST_F(DibSectionTiffTest, LoadsTheAskedPageIntoPaddedRows) {
    const std::string path = TwoPages();
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        DibSection section;
        // LoadTiffPage returns 1 on success; the page index counts from 0.
        ASSERT_EQ(LoadTiffPage(path.c_str(), section, static_cast<std::uint16_t>(page)), 1);
        ASSERT_EQ(section.BitCount(), 24);
        ASSERT_EQ(section.Width(), page == 0 ? 5 : 4);
        ASSERT_EQ(section.Height(), page == 0 ? 3 : 2);
        for (int y = 0; y < section.Height(); ++y) {
            for (int x = 0; x < section.Width(); ++x) {
                const auto ux = static_cast<std::uint32_t>(x);
                const auto uy = static_cast<std::uint32_t>(y);
                // Expected values use the file's top-first row y for the section's y, so a pass
                // shows the bottom-up storage is read upright.
                EXPECT_EQ(PixelOf(section, x, y), MakeColorRef(PageValue(page, ux, uy, 0), PageValue(page, ux, uy, 1),
                                                               PageValue(page, ux, uy, 2)))
                    << x << ", " << y;
            }
        }
    }
    DibSection scaled;
    ASSERT_EQ(LoadTiffPageScaled(path.c_str(), scaled, 0), 1);
    // The scaled load of this small page keeps its bottom-right pixel (4, 2) at the file's value.
    EXPECT_EQ(PixelOf(scaled, 4, 2), MakeColorRef(PageValue(0, 4, 2, 0), PageValue(0, 4, 2, 1), PageValue(0, 4, 2, 2)));
}

TEST_F(DibSectionTiffTest, AMissingPageOrFileLeavesTheSectionAsItWas) {
    const std::string path = TwoPages();
    DibSection section;
    section.Create(2, 2, 24);
    section.SetPixel(1, 1, MakeColorRef(9, 8, 7));
    // Only pages 0 and 1 exist, so page 2 fails with 0; like the missing file, it must leave the 2
    // x 2 section and its pixel alone.
    EXPECT_EQ(LoadTiffPage(path.c_str(), section, 2), 0);
    EXPECT_EQ(LoadTiffPageScaled(path.c_str(), section, 2), 0);
    EXPECT_EQ(LoadTiffPage((folder_ / "missing.tif").c_str(), section, 0), 0);
    ASSERT_EQ(section.Width(), 2);
    EXPECT_EQ(PixelOf(section, 1, 1), MakeColorRef(9, 8, 7));

    // The helper returns null for a missing file and otherwise a new section holding page 0.
    EXPECT_EQ(LoadFirstTiffPageSection(folder_ / "missing.tif"), nullptr);
    const std::unique_ptr<DibSection> first = LoadFirstTiffPageSection(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 5);
    EXPECT_EQ(PixelOf(*first, 0, 0), MakeColorRef(PageValue(0, 0, 0, 0), PageValue(0, 0, 0, 1), PageValue(0, 0, 0, 2)));
}

// The section's rows are padded to 4 pixels and stored bottom-up; the file's rows are neither.
TEST_F(DibSectionTiffTest, WritesTheVisibleRowsTopFirstAtEitherDepth) {
    // Both depths go through the same writer, which writes three samples per pixel either way.
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        DibSection section;
        section.Create(3, 2, bits);
        ASSERT_TRUE(section.IsValid());
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                section.SetPixel(x, y, MakeColorRef(static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(20 + y),
                                                    static_cast<std::uint8_t>(30 + x * y)));
            }
        }
        const std::string path = folder_ / "written.tif";
        // The return value is the number of pixels written: 3 * 2 = 6.
        ASSERT_EQ(WriteTiff24(path.c_str(), section), 6);

        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        std::uint16_t samples = 0;
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        EXPECT_EQ(samples, 3);
        // One file row is 3 pixels * 3 samples = 9 bytes, with no padding.
        std::uint8_t line[9] = {};
        for (int row = 0; row < 2; ++row) {
            // TIFFReadScanline returns 1 for a row read; file row 0 must be the section's top row
            // y 0, with samples in R, G, B order.
            ASSERT_EQ(TIFFReadScanline(tiff, line, static_cast<std::uint32_t>(row), 0), 1);
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(line[x * 3], 10 + x);
                EXPECT_EQ(line[x * 3 + 1], 20 + row);
                EXPECT_EQ(line[x * 3 + 2], 30 + x * row);
            }
        }
        TIFFClose(tiff);

        DibSection loaded;
        ASSERT_EQ(LoadTiffPage(path.c_str(), loaded, 0), 1);
        // Reading the file back gives the same colour as the section at (2, 1).
        EXPECT_EQ(PixelOf(loaded, 2, 1), PixelOf(section, 2, 1));
    }
}

TEST_F(DibSectionTiffTest, SectionsWithoutColourPixelsAreNotWritten) {
    const std::string path = folder_ / "refused.tif";
    DibSection empty;
    // An empty section is refused with 0.
    EXPECT_EQ(WriteTiff24(path.c_str(), empty), 0);
    DibSection grey;
    grey.Create(4, 4, 8);
    ASSERT_TRUE(grey.IsValid());
    // 8-bit pixels are refused too, and neither refusal creates the file.
    EXPECT_EQ(WriteTiff24(path.c_str(), grey), 0);
    EXPECT_FALSE(FileExists(path));
}

// The section's page writer and the batch run's TIFF output replace their file whole or
// leave it as it was.
TEST_F(DibSectionTiffTest, PageWritersReplaceTheirFileWholeOrNotAtAll) {
    DibSection section;
    section.Create(40, 30, 24);
    ASSERT_TRUE(section.IsValid());
    // The section and the raster image receive the same colours, so both writers produce the same
    // 40 x 30 picture.
    RasterImage image(40, 30, 24, ImageFormat::Bmp);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const COLORREF colour = MakeColorRef(static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8),
                                                 static_cast<std::uint8_t>(x * y));
            section.SetPixel(x, y, colour);
            image.SetColorRefAt(x, y, colour);
        }
    }
    struct Case {
        const char* name;
        FileWriter write;
    };
    // A writer counts as successful only when it reports all 40 * 30 = 1200 pixels.
    const Case cases[] = {
        {"section", [&](const std::string& path) { return WriteTiff24(path.c_str(), section) == 1200; }},
        {"batch output", [&](const std::string& path) { return WriteImageAsTiff(path, image) == 1200; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = folder_ / c.name;
        // Each writer gets its own subfolder, so the files of one case cannot affect the other.
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ExpectReplacesWholeOrNotAtAll(folder, c.write);
    }
}

}  // namespace
}  // namespace kelvara::test
