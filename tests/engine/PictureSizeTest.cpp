#include "engine/PictureSize.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
}  // namespace kelvara
