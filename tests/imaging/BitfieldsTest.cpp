/*
 * Checks RasterImage::BitfieldsTo24, which turns 16- or 32-bit masked pixel rows into the image's
 * 24-bit blue-green-red rows. A table of single pixels tests how each channel is cut out by its
 * own mask, including empty, one-bit, full-width and out-of-range masks. Multi-row tests build
 * padded 16-bit rows with SixteenBitRows, compare widening from a separate buffer with widening
 * inside the image's own block, and check that a short source leaves the rest black. The last test
 * checks that a wrong depth or a null source leaves the image untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"

namespace kelvara::test {
namespace {

// One 24-bit pixel in stored byte order, blue first; the defaulted comparison lets EXPECT_EQ
// compare whole pixels.
struct Bgr {
    std::uint8_t blue, green, red;
    bool operator==(const Bgr&) const = default;
};

// Three bytes per pixel from the row start, so this only fits 24-bit images; row 0 is the bottom
// row.
Bgr PixelAt(const RasterImage& image, int x, int y) {
    const std::uint8_t* p = image.Row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Lowest byte first, as pixel data stores it: 0x7FFF over two bytes gives FF 7F.
std::vector<std::uint8_t> LittleEndian(std::uint32_t value, int bytes) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

struct MaskCase {
    const char* name;
    std::uint8_t bpp;
    std::uint32_t red, green, blue;
    std::uint32_t value;
    Bgr expected;
};

TEST(BitfieldsTo24, ChannelsFollowTheirOwnMasks) {
    // Each channel's bits land at the top of a byte: 5-5-5 white holds 31 per channel and 31 << 3
    // = 248, grey 0x4210 holds 16 and gives 128, and 5-6-5 green gives 63 << 2 = 252. The 0xFFFF
    // red mask over 0xABCD keeps the top byte 0xAB, and the one-bit blue mask meets set bit 15,
    // giving 128.
    const MaskCase cases[] = {
        {"5-5-5 white", 16, 0x7C00, 0x03E0, 0x001F, 0x7FFF, {248, 248, 248}},
        {"5-5-5 middle grey", 16, 0x7C00, 0x03E0, 0x001F, 0x4210, {128, 128, 128}},
        {"5-6-5 white", 16, 0xF800, 0x07E0, 0x001F, 0xFFFF, {248, 252, 248}},
        {"5-6-5 red", 16, 0xF800, 0x07E0, 0x001F, 0xF800, {0, 0, 248}},
        {"5-6-5 green", 16, 0xF800, 0x07E0, 0x001F, 0x07E0, {0, 252, 0}},
        {"5-6-5 blue", 16, 0xF800, 0x07E0, 0x001F, 0x001F, {248, 0, 0}},
        // Hostile masks: a 16-bit wide channel, a missing one, a single bit, bits the pixel
        // does not have.
        {"wide, empty and one-bit masks", 16, 0xFFFF, 0, 0x8000, 0xABCD, {128, 0, 0xAB}},
        {"masks above the pixel", 16, 0xFFFF0000, 0xFF000000, 0x00010000, 0xFFFF, {0, 0, 0}},
        {"32-bit standard masks", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00302010, {0x10, 0x20, 0x30}},
        {"32-bit byte-swapped masks", 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0x00302010, {0x30, 0x20, 0x10}},
        {"32-bit full-width mask", 32, 0xFFFFFFFF, 0, 0, 0x80402010, {0, 0, 0x80}},
        {"32-bit split mask", 32, 0x00F0000F, 0, 0, 0x00A00005, {0, 0, 0xA0}},
        {"32-bit without masks", 32, 0, 0, 0, 0x00302010, {0x10, 0x20, 0x30}},
    };
    for (const MaskCase& test : cases) {
        SCOPED_TRACE(test.name);
        RasterImage image(1, 1, 24, ImageFormat::Bmp);
        std::vector<std::uint8_t> source = LittleEndian(test.value, test.bpp / 8);
        // 16-bit rows are padded to four bytes.
        source.resize(4, 0);
        // The length passed is the padded four bytes in every case, one whole row.
        image.BitfieldsTo24(source.data(), static_cast<std::int64_t>(source.size()), test.red, test.green, test.blue,
                            test.bpp);
        EXPECT_EQ(PixelAt(image, 0, 0), test.expected);
    }
}

// 16-bit rows of width 5 (12 bytes each, padded) with a different value per pixel.
std::vector<std::uint8_t> SixteenBitRows(int width, int height) {
    // Four bytes per pair of two-byte pixels, which rounds the 16-bit row up to a multiple of
    // four.
    const int stride = (width + 1) / 2 * 4;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Adds 0x0421 per step in x and 0x1C00 per row, so pixels in one row or column differ.
            const auto value = static_cast<std::uint16_t>(0x0421 * (x + 1) + 0x1C00 * y + 0x20 * x * y);
            rows[static_cast<std::size_t>(y * stride + 2 * x)] = static_cast<std::uint8_t>(value & 0xFF);
            rows[static_cast<std::size_t>(y * stride + 2 * x + 1)] = static_cast<std::uint8_t>(value >> 8);
        }
    }
    return rows;
}

TEST(BitfieldsTo24, WideningInPlaceMatchesASeparateSource) {
    const int width = 5;
    const int height = 4;
    const std::vector<std::uint8_t> rows = SixteenBitRows(width, height);
    const auto bytes = static_cast<std::int64_t>(rows.size());

    // Filled with 0xEE so any byte the conversion leaves unwritten, padding included, shows up.
    RasterImage separate(width, height, 24, ImageFormat::Bmp);
    std::memset(separate.PixelBits(), 0xEE, separate.Header().biSizeImage);
    separate.BitfieldsTo24(rows.data(), bytes, 0xF800, 0x07E0, 0x001F, 16);

    // The decoder reads 16-bit rows into the 24-bit block and widens them where they lie.
    RasterImage inPlace(width, height, 24, ImageFormat::Bmp);
    std::memset(inPlace.PixelBits(), 0xEE, inPlace.Header().biSizeImage);
    // The 48 bytes of 16-bit rows go to the start of the 64-byte 24-bit block, which is then both
    // source and target.
    std::memcpy(inPlace.PixelBits(), rows.data(), rows.size());
    inPlace.BitfieldsTo24(inPlace.PixelBits(), bytes, 0xF800, 0x07E0, 0x001F, 16);

    ASSERT_EQ(0, std::memcmp(separate.PixelBits(), inPlace.PixelBits(), separate.Header().biSizeImage));
    // Spot checks against the layout: the first pixel of the bottom row is 0x0421.
    EXPECT_EQ(PixelAt(separate, 0, 0), (Bgr{8, 132, 0}));
    // Row padding is cleared rather than left with stale bytes.
    EXPECT_EQ(separate.Row(0)[15], 0);
}

TEST(BitfieldsTo24, ReadsNoFurtherThanTheSourceLength) {
    const int width = 5;
    const int height = 3;
    std::vector<std::uint8_t> rows = SixteenBitRows(width, height);
    // One full row and two pixels of the next: exactly this much memory exists.
    const int stride = (width + 1) / 2 * 4;
    // 12 + 4 bytes: row 0 whole plus pixels 0 and 1 of row 1.
    rows.resize(static_cast<std::size_t>(stride + 4));
    // Asks the vector to drop spare capacity so the buffer ends at the last source byte.
    rows.shrink_to_fit();

    RasterImage image(width, height, 24, ImageFormat::Bmp);
    std::memset(image.PixelBits(), 0xEE, image.Header().biSizeImage);
    image.BitfieldsTo24(rows.data(), static_cast<std::int64_t>(rows.size()), 0x7C00, 0x03E0, 0x001F, 16);

    RasterImage full(width, height, 24, ImageFormat::Bmp);
    const std::vector<std::uint8_t> all = SixteenBitRows(width, height);
    full.BitfieldsTo24(all.data(), static_cast<std::int64_t>(all.size()), 0x7C00, 0x03E0, 0x001F, 16);

    for (int x = 0; x < width; ++x) EXPECT_EQ(PixelAt(image, x, 0), PixelAt(full, x, 0)) << "x " << x;
    EXPECT_EQ(PixelAt(image, 1, 1), PixelAt(full, 1, 1));
    // Pixels with no source bytes come out black, not left at the 0xEE fill.
    for (int x = 2; x < width; ++x) EXPECT_EQ(PixelAt(image, x, 1), (Bgr{0, 0, 0})) << "x " << x;
    for (int x = 0; x < width; ++x) EXPECT_EQ(PixelAt(image, x, 2), (Bgr{0, 0, 0})) << "x " << x;
}

TEST(BitfieldsTo24, LeavesImagesItCannotFillAlone) {
    const std::vector<std::uint8_t> source(64, 0xFF);
    // An 8-bit image gets no widening, so its bytes, all 7, must stay; Row(1)[3] is the last pixel
    // of the top row.
    RasterImage paletted(4, 2, 8, ImageFormat::Bmp);
    std::memset(paletted.PixelBits(), 7, paletted.Header().biSizeImage);
    paletted.BitfieldsTo24(source.data(), 64, 0x7C00, 0x03E0, 0x001F, 16);
    EXPECT_EQ(paletted.Row(1)[3], 7);

    RasterImage image(4, 2, 24, ImageFormat::Bmp);
    std::memset(image.PixelBits(), 7, image.Header().biSizeImage);
    // Byte 11 is the last of the 12 pixel bytes in the top row and must keep its 7 after both
    // calls.
    image.BitfieldsTo24(source.data(), 64, 0x7C00, 0x03E0, 0x001F, 24);
    image.BitfieldsTo24(nullptr, 64, 0x7C00, 0x03E0, 0x001F, 16);
    EXPECT_EQ(image.Row(1)[11], 7);
}

}  // namespace
}  // namespace kelvara::test
