/*
 * Checks that ImageFormatFromSignature names a format from a buffer's leading bytes alone, and
 * gives no value for empty, short, unknown or near-miss input. It also checks that
 * ImageFormatOfFile judges a file by its contents whatever its name, and gives no value for files
 * it cannot read as an image.
 */
#include "imaging/FormatSignature.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/RasterImage.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

// Passes the string's full size, so embedded zero bytes in the signatures count as part of the
// input.
std::optional<ImageFormat> FormatOf(const std::string& bytes) {
    return ImageFormatFromSignature(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(FormatSignatureTest, TheFirstBytesNameTheFormat) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<ImageFormat> format;
    };
    // The near misses (a signature cut short, an unknown GIF version, a cursor, an unknown PCX
    // depth, a JPEG start without its marker) must all give no format, so recognition rests on
    // more than the first byte or two.
    const Case cases[] = {
        {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, ImageFormat::Jpeg},
        {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, ImageFormat::Png},
        {"gif87", "GIF87a\x10\0"s, ImageFormat::Gif},
        {"gif89", "GIF89a"s, ImageFormat::Gif},
        {"bmp", "BM\x36\0\0\0"s, ImageFormat::Bmp},
        {"tiff little-endian", "II*\0\x08\0\0\0"s, ImageFormat::Tiff},
        {"tiff big-endian", "MM\0*\0\0\0\x08"s, ImageFormat::Tiff},
        {"ico", "\0\0\1\0\1\0"s, ImageFormat::Ico},
        {"pcx", "\x0A\x05\x01\x08"s, ImageFormat::Pcx},
        {"empty", ""s, std::nullopt},
        {"text", "no picture\n"s, std::nullopt},
        {"png cut inside its signature", "\x89PNG\r"s, std::nullopt},
        {"gif of an unknown version", "GIF90a"s, std::nullopt},
        {"cursor, not an icon", "\0\0\2\0\1\0"s, std::nullopt},
        {"pcx of an unknown depth", "\x0A\x05\x01\x03"s, std::nullopt},
        {"jpeg start without a marker", "\xFF\xD8\0"s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatOf(c.bytes), c.format);
    }
    // A null buffer gives no format even when the stated length is 8.
    EXPECT_EQ(ImageFormatFromSignature(nullptr, 8), std::nullopt);
}

TEST(FormatSignatureTest, AFileIsJudgedByItsBytesNotItsName) {
    const test::TempDir folder;
    const auto write = [&](const char* name, const std::string& bytes) {
        test::WriteFile(folder / name, bytes);
        return folder / name;
    };
    // Each file's extension names another format than its contents, and the result follows the
    // bytes. An empty file, a missing file and a folder all give no format.
    EXPECT_EQ(ImageFormatOfFile(write("photo.jpg", std::string("\x89PNG\r\n\x1A\n", 8))), ImageFormat::Png);
    EXPECT_EQ(ImageFormatOfFile(write("photo.png", "\xFF\xD8\xFF\xDB")), ImageFormat::Jpeg);
    EXPECT_EQ(ImageFormatOfFile(write("empty.jpg", "")), std::nullopt);
    EXPECT_EQ(ImageFormatOfFile(folder / "missing.jpg"), std::nullopt);
    EXPECT_EQ(ImageFormatOfFile(folder.Path()), std::nullopt);  // a folder is no file
}

}  // namespace
}  // namespace kelvara
