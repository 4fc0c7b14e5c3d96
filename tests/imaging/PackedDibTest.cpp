// Packed device-independent bitmaps in and out of images, and filling the pixel bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"
#include "tests/imaging/ImagePatterns.h"

namespace kelvara::test {
namespace {

// Builds a bottom-up header (positive height) with one plane and the given width, depth and
// compression, as the blocks below need.
BITMAPINFOHEADER InfoHeader(int width, int height, int bpp, std::uint32_t compression = BI_RGB) {
    BITMAPINFOHEADER header;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bpp);
    header.biCompression = compression;
    return header;
}

// Header, then whatever follows it (masks or palette), then the pixel rows.
std::string Pack(const BITMAPINFOHEADER& header, const std::vector<std::uint8_t>& between,
                 const std::vector<std::uint8_t>& rows) {
    // The header's raw bytes start the block, so biSize is the first field a reader finds,
    // followed directly by the masks or palette and then the rows.
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    block.append(between.begin(), between.end());
    block.append(rows.begin(), rows.end());
    return block;
}

// Hands the string to FromGlobalDib as bytes with a 64-bit length and returns whether it accepted
// them.
bool Load(RasterImage& image, const std::string& block) {
    return image.FromGlobalDib(reinterpret_cast<const std::uint8_t*>(block.data()),
                               static_cast<std::int64_t>(block.size()));
}

// Writes each value little-endian, four bytes apiece; for example, 0x00102030 becomes 30 20 10 00,
// which read as an RGBQUAD is blue 0x30, green 0x20, red 0x10.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t value : values) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}

// A width of 7 makes every depth need row padding; for example, 24 bits gives 21 bytes padded to
// 24, and 1 bit gives one byte padded to 4. So the block size must agree with DibBytes, and
// padding must not disturb the pixels.
TEST(PackedDibTest, ImagesSurviveTheRoundTripWithTheirResolution) {
    for (const int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        RasterImage image(7, 3, bpp, ImageFormat::Jpeg);
        FillPattern(image);
        image.SetDpiX(300);
        image.SetDpiY(96);
        const std::string block = image.ToGlobalDib();
        ASSERT_EQ(static_cast<std::int64_t>(block.size()), image.DibBytes());

        RasterImage back;
        ASSERT_TRUE(Load(back, block));
        EXPECT_TRUE(SamePicture(image, back));
        // A picture loaded from a block is expected to report Bmp, whatever format it had before,
        // while its resolution comes back through the header.
        EXPECT_EQ(back.Format(), ImageFormat::Bmp);
        EXPECT_EQ(back.DpiX(), 300);
        EXPECT_EQ(back.DpiY(), 96);
    }
    // An image without pixels yields an empty block rather than a header alone.
    EXPECT_TRUE(RasterImage().ToGlobalDib().empty());
}

TEST(PackedDibTest, DeeperAndShorterPalettedBlocksAreConverted) {
    struct Case {
        const char* name;
        std::string block;
        RGBQUAD left;
        RGBQUAD right;
        int bpp;
    };
    // Two pixels per block; rows padded to four bytes.
    const Case cases[] = {
        {"32-bit", Pack(InfoHeader(2, 1, 32), {}, {1, 2, 3, 0xAA, 4, 5, 6, 0xBB}), Rgb(3, 2, 1), Rgb(6, 5, 4), 24},
        {"5-6-5 bit fields", Pack(InfoHeader(2, 1, 16, BI_BITFIELDS), Words({0xF800, 0x07E0, 0x001F}), {0xFF, 0xFF, 0x00, 0xF8, 0, 0}),
         Rgb(248, 252, 248), Rgb(248, 0, 0), 24},
        {"uncompressed 16-bit is 5-5-5", Pack(InfoHeader(2, 1, 16), {}, {0x00, 0x7C, 0x1F, 0x00, 0, 0}), Rgb(248, 0, 0),
         Rgb(0, 0, 248), 24},
        {"8-bit with two palette entries",
         [] {
             // biClrUsed of 2 means only two palette entries follow the header. The row holds
             // indices 1 and 0 plus two padding bytes, so the left pixel takes the second entry.
             BITMAPINFOHEADER header = InfoHeader(2, 1, 8);
             header.biClrUsed = 2;
             return Pack(header, Words({0x00102030, 0x00405060}), {1, 0, 0, 0});
         }(),
         Rgb(0x40, 0x50, 0x60), Rgb(0x10, 0x20, 0x30), 8},
    };
    // Blocks deeper than 24 bits or using 16-bit fields are expected to load as 24 bits. For
    // example, 5-6-5 0xFFFF gives red 31 << 3 = 248, green 63 << 2 = 252 and blue 248, while the
    // paletted block stays at 8 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image;
        ASSERT_TRUE(Load(image, c.block));
        ASSERT_EQ(image.BitsPerPixel(), c.bpp);
        EXPECT_TRUE(SameColor(image.ColorAt(0, 0), c.left)) << Describe(image.ColorAt(0, 0));
        EXPECT_TRUE(SameColor(image.ColorAt(1, 0), c.right)) << Describe(image.ColorAt(1, 0));
    }
}

TEST(PackedDibTest, DamagedBlocksAreRefusedAndTheImageKept) {
    // A 3 x 2 picture at 24 bits has 9-byte rows padded to 12, so its 24 row bytes exactly fill
    // the block.
    const std::string good = Pack(InfoHeader(3, 2, 24), {}, std::vector<std::uint8_t>(24, 0x55));
    // Copies the header out with memcpy, lets the case change it, then copies it back, so each
    // damaged block differs from the good one in a single field.
    const auto withHeader = [&](const std::function<void(BITMAPINFOHEADER&)>& change) {
        std::string block = good;
        BITMAPINFOHEADER header;
        std::memcpy(&header, block.data(), sizeof header);
        change(header);
        std::memcpy(block.data(), &header, sizeof header);
        return block;
    };
    struct Case {
        const char* name;
        std::string block;
    };
    const Case cases[] = {
        {"shorter than a header", good.substr(0, 39)},
        {"one row byte missing", good.substr(0, good.size() - 1)},
        {"header size below 40", withHeader([](BITMAPINFOHEADER& h) { h.biSize = 12; })},
        {"header size past the block", withHeader([](BITMAPINFOHEADER& h) { h.biSize = 1000; })},
        {"zero width", withHeader([](BITMAPINFOHEADER& h) { h.biWidth = 0; })},
        {"top-down rows", withHeader([](BITMAPINFOHEADER& h) { h.biHeight = -2; })},
        {"huge size", withHeader([](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = 65535; })},
        {"size past the largest image", withHeader([](BITMAPINFOHEADER& h) { h.biWidth = 1 << 30; })},
        {"unknown depth", withHeader([](BITMAPINFOHEADER& h) { h.biBitCount = 7; })},
        {"run-length rows", withHeader([](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; })},
        {"bit fields on 24 bits", withHeader([](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; })},
        {"palette larger than the depth allows",
         withHeader([](BITMAPINFOHEADER& h) {
             // One bit per pixel allows at most two palette entries, so three must be refused.
             h.biBitCount = 1;
             h.biClrUsed = 3;
         })},
        {"colour table past the block", withHeader([](BITMAPINFOHEADER& h) { h.biClrUsed = 0x40000000; })},
        {"masks past the block", Pack(InfoHeader(1, 1, 16, BI_BITFIELDS), {0xFF, 0xFF}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each refusal must leave the target's pixels and format as they were and set some error
        // text.
        RasterImage image(2, 2, 8, ImageFormat::Png);
        FillPattern(image);
        RasterImage before(image, true, false, false);
        EXPECT_FALSE(Load(image, c.block));
        EXPECT_TRUE(SamePicture(before, image));
        EXPECT_EQ(image.Format(), ImageFormat::Png);
        EXPECT_STRNE(image.ErrorText(), "");
    }
    RasterImage image;
    // A null pointer is refused even with a nonzero length.
    EXPECT_FALSE(image.FromGlobalDib(nullptr, 100));
    // After a refusal, the same image still accepts a good block.
    EXPECT_TRUE(Load(image, good));
}

TEST(PackedDibTest, FillingSetsEveryPixelByteAndNothingElse) {
    // At 4 bits, five pixels fill 3 bytes, padded to 4, so biSizeImage is 12. The check covers the
    // padding bytes too, while the palette must stay untouched.
    RasterImage image(5, 3, 4, ImageFormat::Bmp);
    FillPattern(image);
    const RGBQUAD entry = image.GetPaletteQuad(9);
    image.FillPixelBytes(0x9A);
    for (std::uint32_t i = 0; i < image.Header().biSizeImage; ++i) ASSERT_EQ(image.PixelBits()[i], 0x9A) << i;
    EXPECT_TRUE(SameColor(image.GetPaletteQuad(9), entry));
    // Filling an image that has no pixels does nothing and allocates none.
    RasterImage empty;
    empty.FillPixelBytes(1);
    EXPECT_FALSE(empty.HasPixels());
}

}  // namespace
}  // namespace kelvara::test
