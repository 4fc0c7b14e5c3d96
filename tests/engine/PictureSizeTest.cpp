#include "engine/PictureSize.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tests/engine/BatchRunSupport.h"
#include "tests/support/OddPictures.h"
#include "tests/support/TestSupport.h"
#include "utilities/TextFiles.h"

namespace kelvara {
namespace {

using test::JpegColourFrame;
using test::PngStart;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string Encoded(const std::string& folder, ImageFormat format, int width, int height, int bpp = 24) {
    RasterImage image(width, height, bpp, ImageFormat::Bmp);
    if (bpp == 8) image.SetGrayRamp();
    const std::string path = folder + "/picture";
    EXPECT_TRUE(image.SaveFile(path.c_str(), format));
    return ReadFile(path);
}

// A BMP stored top down: the same header with the height negated.
std::string TopDown(std::string bmp) {
    const std::int32_t height = -static_cast<std::int32_t>(static_cast<unsigned char>(bmp[22]) |
                                                           (static_cast<unsigned char>(bmp[23]) << 8));
    for (int i = 0; i < 4; ++i) bmp[22 + i] = static_cast<char>((static_cast<std::uint32_t>(height) >> (8 * i)) & 0xFF);
    return bmp;
}

// A JPEG whose frame header comes after a long application segment, as in camera files.
std::string AfterAnApplicationSegment(const std::string& jpeg) {
    std::string segment = "\xFF\xE1\x10\x02";
    segment += std::string(0x1000, 'x');
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// A GIF whose logical screen is 1 x 1 and whose first image is 300 x 200, as the decoder
// makes it; `whole` false ends it before that image, and the decoder makes nothing.
std::string GifLargerThanItsScreen(bool whole) {
    const std::string screen("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
    const std::string image("\x2C\x00\x00\x00\x00\x2C\x01\xC8\x00\x00\x02\x01\x00\x00\x3B", 15);
    return whole ? screen + image : screen;
}

TEST(PictureSizeTest, TheHeaderGivesTheSizeWithoutDecoding) {
    TempDir folder;
    const std::string jpeg = Encoded(folder.Path(), ImageFormat::Jpeg, 123, 45);
    const std::string bmp = Encoded(folder.Path(), ImageFormat::Bmp, 7, 300);
    struct Case {
        const char* name;
        ImageFormat format;
        std::string bytes;
        std::optional<SIZE> expected;
    };
    const Case cases[] = {
        {"JPEG", ImageFormat::Jpeg, jpeg, SIZE{123, 45}},
        {"JPEG after a long segment", ImageFormat::Jpeg, AfterAnApplicationSegment(jpeg), SIZE{123, 45}},
        {"JPEG without a frame", ImageFormat::Jpeg, jpeg.substr(0, 20), std::nullopt},
        {"PNG", ImageFormat::Png, Encoded(folder.Path(), ImageFormat::Png, 640, 1), SIZE{640, 1}},
        {"GIF", ImageFormat::Gif, Encoded(folder.Path(), ImageFormat::Gif, 33, 44, 8), SIZE{33, 44}},
        {"GIF image beyond its screen", ImageFormat::Gif, GifLargerThanItsScreen(true), SIZE{300, 200}},
        {"GIF ending before its image", ImageFormat::Gif, GifLargerThanItsScreen(false), std::nullopt},
        {"BMP", ImageFormat::Bmp, bmp, SIZE{7, 300}},
        {"BMP top down", ImageFormat::Bmp, TopDown(bmp), SIZE{7, 300}},
        {"TIFF", ImageFormat::Tiff, Encoded(folder.Path(), ImageFormat::Tiff, 50, 60), SIZE{50, 60}},
        {"a PNG read as JPEG", ImageFormat::Jpeg, Encoded(folder.Path(), ImageFormat::Png, 5, 5), std::nullopt},
        {"text named BMP", ImageFormat::Bmp, "BM but nothing more", std::nullopt},
        {"empty", ImageFormat::Gif, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "file";
        WriteFile(path, c.bytes);
        const std::optional<SIZE> size = ReadPictureSize(path, c.format);
        ASSERT_EQ(size.has_value(), c.expected.has_value());
        if (!size) continue;
        EXPECT_EQ(size->cx, c.expected->cx);
        EXPECT_EQ(size->cy, c.expected->cy);
    }
    // Only regular files are read: a FIFO would block.
    ASSERT_EQ(::mkfifo((folder / "fifo.jpg").c_str(), 0600), 0);
    EXPECT_FALSE(ReadPictureSize(folder / "fifo.jpg", ImageFormat::Jpeg));
    EXPECT_FALSE(ReadPictureSize(folder / "missing.jpg", ImageFormat::Jpeg));
}

// A frame header of a 1-component picture: SOFn, length 11, precision 8, height, width.
std::string Frame(int marker, int width, int height) {
    const char bytes[] = {'\xFF', static_cast<char>(marker), 0, 11, 8,
                          static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                          static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), 1, 1, 0x11, 0};
    return std::string(bytes, sizeof bytes);
}

// The header of a scan of the one component of Frame.
const std::string kGreyScan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);

// The one JPEG size reader of the program, as the thumbnail browser calls it: on a file it
// has opened, from where the file stands, libjpeg's header step up to the first scan, as
// lenient as its decode (a stray byte between markers is passed over).
TEST(PictureSizeTest, TheJpegHeaderFromAnOpenFile) {
    const std::string soi("\xFF\xD8", 2);
    const std::string comment("\xFF\xFE\x00\x05" "abc", 7);
    const std::string& scan = kGreyScan;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<SIZE> expected;
    };
    const Case cases[] = {
        {"baseline", soi + Frame(0xC0, 300, 200) + scan, SIZE{300, 200}},
        {"progressive after a comment", soi + comment + Frame(0xC2, 65500, 1) + scan, SIZE{65500, 1}},
        {"wider than libjpeg reads", soi + Frame(0xC0, 65501, 1) + scan, std::nullopt},
        {"fill bytes before a marker", soi + "\xFF\xFF\xFF" + Frame(0xC1, 7, 9).substr(1) + scan, SIZE{7, 9}},
        {"markers without a length", soi + std::string("\xFF\x01\xFF\xD3", 4) + Frame(0xC0, 8, 8) + scan, SIZE{8, 8}},
        {"tables are no frame", soi + std::string("\xFF\xC4\x00\x02", 4) + Frame(0xC0, 5, 6) + scan, SIZE{5, 6}},
        {"a stray byte between markers", soi + "x" + Frame(0xC0, 300, 200) + scan, SIZE{300, 200}},
        {"a height left to a later marker", soi + Frame(0xC0, 100, 0) + scan, std::nullopt},
        {"a scan before any frame", soi + scan + Frame(0xC0, 5, 6) + scan, std::nullopt},
        {"a frame without a scan", soi + Frame(0xC0, 5, 6), std::nullopt},
        {"cut inside a segment", soi + comment.substr(0, 5), std::nullopt},
        {"cut inside the frame", soi + Frame(0xC0, 300, 200).substr(0, 7), std::nullopt},
        {"no start of image", Frame(0xC0, 300, 200) + scan, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Other bytes before the picture: the reader starts where the file stands.
        const std::string before = "leading bytes";
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
        ASSERT_NE(file, nullptr);
        const std::string bytes = before + c.bytes;
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
        ASSERT_EQ(std::fseek(file.get(), static_cast<long>(before.size()), SEEK_SET), 0);
        const std::optional<SIZE> size = ReadJpegPictureSize(file.get());
        ASSERT_EQ(size.has_value(), c.expected.has_value());
        if (!size) continue;
        EXPECT_EQ(size->cx, c.expected->cx);
        EXPECT_EQ(size->cy, c.expected->cy);
    }
}

// The header tells the depth the decoder allocates, and what the decoder holds beside the
// picture: a JPEG of several scans (progressive, or sequential with a scan per component)
// every coefficient (64 of two bytes per 8 x 8 block, the blocks padded to whole units of
// their sampling), a PNG, interlaced or not, a row as libpng delivers it (8 bits, three
// samples once a 16-bit RGBA file is composited), a top-down BMP its flipped copy.
// Scan headers for JpegColourFrame: of all three components, of the first alone.
const std::string kColourScan("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14);
const std::string kLumaScan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);

TEST(PictureSizeTest, TheHeaderTellsTheDepthAndTheDecodersOwnMemory) {
    TempDir folder;
    const std::string soi("\xFF\xD8", 2);
    struct Case {
        const char* name;
        ImageFormat format;
        std::string bytes;
        int bitsPerPixel;
        std::int64_t decoderBytes;
    };
    const Case cases[] = {
        {"colour JPEG", ImageFormat::Jpeg, Encoded(folder.Path(), ImageFormat::Jpeg, 16, 8), 24, 0},
        {"grey JPEG", ImageFormat::Jpeg, Encoded(folder.Path(), ImageFormat::Jpeg, 16, 8, 8), 8, 0},
        // Luma 500 x 375 blocks, padded to 500 x 376; each chroma 250 x 188.
        {"progressive 4:2:0", ImageFormat::Jpeg, soi + JpegColourFrame(0xC2, 4000, 3000) + kColourScan, 24,
         (500 * 376 + 2 * 250 * 188) * 128},
        {"sequential, a scan per component", ImageFormat::Jpeg, soi + JpegColourFrame(0xC0, 4000, 3000) + kLumaScan,
         24, (500 * 376 + 2 * 250 * 188) * 128},
        {"sequential, one scan", ImageFormat::Jpeg, soi + JpegColourFrame(0xC0, 4000, 3000) + kColourScan, 24, 0},
        {"progressive grey", ImageFormat::Jpeg, soi + Frame(0xC2, 17, 9) + kGreyScan, 8, 3 * 2 * 128},
        {"colour PNG", ImageFormat::Png, Encoded(folder.Path(), ImageFormat::Png, 16, 8), 24, 16 * 3 * 3 + 10},
        {"grey PNG", ImageFormat::Png, Encoded(folder.Path(), ImageFormat::Png, 16, 8, 8), 8, 16 * 3 + 10},
        // Interlaced files are read pass by pass into the picture: rows, never a second picture.
        {"interlaced 16-bit PNG", ImageFormat::Png, PngStart(100, 30, 16, 6, 1), 24, 100 * 3 * 3 + 10},
        {"interlaced paletted PNG", ImageFormat::Png, PngStart(100, 30, 4, 3, 1), 4, 50 * 3 + 10},
        {"colour BMP", ImageFormat::Bmp, Encoded(folder.Path(), ImageFormat::Bmp, 16, 8), 24, 0},
        {"paletted BMP", ImageFormat::Bmp, Encoded(folder.Path(), ImageFormat::Bmp, 16, 8, 8), 8, 0},
        {"top-down BMP", ImageFormat::Bmp, TopDown(Encoded(folder.Path(), ImageFormat::Bmp, 16, 8)), 24,
         16 * 3 * 8 + 40 + 256 * 4},
        {"GIF", ImageFormat::Gif, Encoded(folder.Path(), ImageFormat::Gif, 16, 8, 8), 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "file", c.bytes);
        const std::optional<ImageHeader> header = ReadPictureHeader(folder / "file", c.format);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(header->decoderBytes, c.decoderBytes);
    }
}

std::string Cut(const std::string& bytes, std::size_t keep) { return bytes.substr(0, keep); }

// A picture's file that ends before its data is told apart from a whole one, and from one
// whose bytes break the format's rules.
TEST(PictureSizeTest, AFileEndingBeforeItsPictureDataIsCutShort) {
    TempDir folder;
    const std::string jpeg = Encoded(folder.Path(), ImageFormat::Jpeg, 40, 30);
    const std::string png = Encoded(folder.Path(), ImageFormat::Png, 40, 30);
    const std::string gif = Encoded(folder.Path(), ImageFormat::Gif, 40, 30, 8);
    const std::string bmp = Encoded(folder.Path(), ImageFormat::Bmp, 40, 30);
    const std::string tiff = Encoded(folder.Path(), ImageFormat::Tiff, 40, 30);
    const std::string soi("\xFF\xD8", 2);
    struct Case {
        const char* name;
        ImageFormat format;
        std::string bytes;
        bool cutShort;
    };
    const Case cases[] = {
        {"whole JPEG", ImageFormat::Jpeg, jpeg, false},
        {"JPEG cut in its pixel data", ImageFormat::Jpeg, Cut(jpeg, jpeg.size() - 20), false},
        {"JPEG cut inside a segment", ImageFormat::Jpeg, Cut(jpeg, 30), true},
        {"JPEG with a frame and no scan", ImageFormat::Jpeg, soi + JpegColourFrame(0xC0, 40, 30), true},
        {"JPEG whose first segment passes its end", ImageFormat::Jpeg, "\xFF\xD8\xFF\xE0 this is no JPEG", true},
        {"JPEG ended before its scan", ImageFormat::Jpeg, soi + JpegColourFrame(0xC0, 40, 30) + "\xFF\xD9", false},
        // libjpeg passes over a stray byte, as it does when it decodes: this one ends before its scan.
        {"JPEG with bytes between markers", ImageFormat::Jpeg, soi + "x" + JpegColourFrame(0xC0, 40, 30), true},
        {"JPEG whose frame is too short to be one", ImageFormat::Jpeg,
         soi + std::string("\xFF\xC0\x00\x02", 4) + std::string(20, '\x08'), false},
        {"whole PNG", ImageFormat::Png, png, false},
        {"PNG signature alone", ImageFormat::Png, Cut(png, 8), true},
        {"PNG header cut", ImageFormat::Png, Cut(png, 20), true},
        {"PNG without image data", ImageFormat::Png, PngStart(40, 30, 8, 2, 0, false), true},
        {"whole GIF", ImageFormat::Gif, gif, false},
        {"GIF screen and colours alone", ImageFormat::Gif, Cut(gif, 13 + 3 * 256), true},
        {"whole BMP", ImageFormat::Bmp, bmp, false},
        {"BMP headers alone", ImageFormat::Bmp, Cut(bmp, 54), true},
        {"BMP info header cut", ImageFormat::Bmp, Cut(bmp, 30), true},
        {"whole TIFF", ImageFormat::Tiff, tiff, false},
        {"TIFF header alone", ImageFormat::Tiff, Cut(tiff, 8), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "file", c.bytes);
        EXPECT_EQ(EndsBeforePictureData(folder / "file", c.format), c.cutShort);
    }
    EXPECT_FALSE(EndsBeforePictureData(folder / "missing", ImageFormat::Jpeg));
}

}  // namespace
}  // namespace kelvara
