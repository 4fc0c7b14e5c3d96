#include "engine/PictureSize.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/TestSupport.h"
#include "utilities/TextFiles.h"

namespace kelvara {
namespace {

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

// The one JPEG size reader of the program, as the thumbnail browser calls it: on a file it
// has opened, from where the file stands, the markers walked by their rules.
TEST(PictureSizeTest, TheJpegMarkerWalkFromAnOpenFile) {
    const std::string soi("\xFF\xD8", 2);
    const std::string comment("\xFF\xFE\x00\x05" "abc", 7);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<SIZE> expected;
    };
    const Case cases[] = {
        {"baseline", soi + Frame(0xC0, 300, 200), SIZE{300, 200}},
        {"progressive after a comment", soi + comment + Frame(0xC2, 65535, 1), SIZE{65535, 1}},
        {"fill bytes before a marker", soi + "\xFF\xFF\xFF" + Frame(0xC1, 7, 9).substr(1), SIZE{7, 9}},
        {"markers without a length", soi + std::string("\xFF\x01\xFF\xD3", 4) + Frame(0xC0, 8, 8), SIZE{8, 8}},
        {"tables are no frame", soi + std::string("\xFF\xC4\x00\x02", 4) + Frame(0xC0, 5, 6), SIZE{5, 6}},
        {"a height left to a later marker", soi + Frame(0xC0, 100, 0), std::nullopt},
        {"a scan before any frame", soi + std::string("\xFF\xDA\x00\x02", 4) + Frame(0xC0, 5, 6), std::nullopt},
        {"a length below its own size", soi + std::string("\xFF\xE0\x00\x01", 4) + Frame(0xC0, 5, 6), std::nullopt},
        {"cut inside a segment", soi + comment.substr(0, 5), std::nullopt},
        {"cut inside the frame", soi + Frame(0xC0, 300, 200).substr(0, 7), std::nullopt},
        {"no start of image", Frame(0xC0, 300, 200), std::nullopt},
        {"bytes between markers", soi + "x" + Frame(0xC0, 300, 200), std::nullopt},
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

}  // namespace
}  // namespace kelvara
