/*
 * Exercises RasterImage's storage: one block holding the header, the palette and the pixel rows,
 * plus separate alpha and selection planes. The tests cover the defaults, DPI conversion,
 * Allocate's layout and refusal, moving with TakeOver, borrowing with AliasOf, deep copies,
 * attribute copies and the error text. RasterImageAccess attaches planes filled with a given byte
 * and claims sizes directly, so a test can build states such as planes without pixels or a size
 * that disagrees with the block.
 */
#include "imaging/RasterImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/imaging/RasterImageAccess.h"

namespace kelvara::test {
namespace {

// The header is 40 bytes, and the palette follows it at 4 bytes per entry.
constexpr std::size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

// Points at the first palette entry, the byte right after the header.
std::uint8_t* Palette(const RasterImage& image) { return image.Dib() + kHeaderBytes; }

// Fills the pixel rows with a pattern that differs per byte, so that a copy or a move that
// loses or mixes bytes shows.
void FillPattern(RasterImage& image) {
    // Writes the full RowStride, padding bytes included, truncated to a byte. For example, row 1
    // byte 2 gets 31 + 14 + 1 = 46.
    for (int y = 0; y < image.Height(); ++y) {
        for (int i = 0; i < image.RowStride(); ++i) image.Row(y)[i] = static_cast<std::uint8_t>(y * 31 + i * 7 + 1);
    }
}

// Copies biSizeImage bytes, which means every row including its padding.
std::vector<std::uint8_t> PixelBytes(const RasterImage& image) {
    const std::uint8_t* bits = image.PixelBits();
    return std::vector<std::uint8_t>(bits, bits + image.Header().biSizeImage);
}

// DibBytes still counts the header when there are no pixels; every other view of the storage must
// be zero or null.
void ExpectEmpty(const RasterImage& image) {
    EXPECT_FALSE(image.HasPixels());
    EXPECT_EQ(image.Dib(), nullptr);
    EXPECT_EQ(image.PixelBits(), nullptr);
    EXPECT_EQ(image.Attributes().firstRow, nullptr);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.RowStride(), 0);
    EXPECT_EQ(image.BitsPerPixel(), 0);
    EXPECT_EQ(image.PaletteCount(), 0u);
    EXPECT_EQ(image.DibBytes(), static_cast<std::int64_t>(kHeaderBytes));
    EXPECT_FALSE(image.HasAlphaPlane());
    EXPECT_FALSE(image.HasSelectionPlane());
}

TEST(RasterImageTest, FreshImageHasTheDefaults) {
    const RasterImage image(ImageFormat::Jpeg);
    EXPECT_FALSE(image.HasPixels());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.Format(), ImageFormat::Jpeg);
    // 40 is the header's own size.
    EXPECT_EQ(image.Header().biSize, 40u);
    EXPECT_EQ(image.CompressionQuality(), 75);
    EXPECT_EQ(image.TransparentIndex(), -1);
    EXPECT_EQ(image.DpiX(), 72);
    EXPECT_EQ(image.DpiY(), 72);
    // 72 dpi corresponds to 2835 pels per metre.
    EXPECT_EQ(image.Header().biXPelsPerMeter, 2835);
    EXPECT_EQ(image.Header().biYPelsPerMeter, 2835);
    EXPECT_EQ(image.Attributes().enabled, 1);
    EXPECT_EQ(image.Attributes().alphaMax, 255);
    EXPECT_EQ(image.Attributes().aliasSource, nullptr);
    EXPECT_EQ(image.GetColorType(), ColorType::None);
    EXPECT_STREQ(image.ErrorText(), "");
    EXPECT_EQ(image.RecordedWidth(), 0);
    EXPECT_TRUE(image.SavedPath().empty());
}

TEST(RasterImageTest, SetDpiKeepsPelsPerMeterInStep) {
    struct Case {
        int dpi;
        std::int32_t pelsPerMeter;
    };
    // Each pair is dpi / 0.0254 rounded to nearest. For example, 96 gives 3779.5, rounded to 3780;
    // 1 gives 39.37, rounded to 39; and 2540 gives exactly 100000.
    for (const Case& c : {Case{72, 2835}, Case{96, 3780}, Case{300, 11811}, Case{600, 23622}, Case{1, 39},
                          Case{2540, 100000}, Case{0, 0}}) {
        RasterImage image(ImageFormat::Bmp);
        image.SetDpiX(c.dpi);
        // Y is set to a different value first, showing that setting one axis leaves the other
        // untouched.
        image.SetDpiY(c.dpi + 1);
        EXPECT_EQ(image.DpiX(), c.dpi);
        EXPECT_EQ(image.Header().biXPelsPerMeter, c.pelsPerMeter) << c.dpi << " dpi";
        image.SetDpiY(c.dpi);
        EXPECT_EQ(image.DpiY(), c.dpi);
        EXPECT_EQ(image.Header().biYPelsPerMeter, c.pelsPerMeter) << c.dpi << " dpi";
    }
    // Found by fuzzing: a damaged file's resolution saturates the field instead of overflowing.
    RasterImage image(ImageFormat::Bmp);
    // INT_MAX dpi times about 39.37 does not fit 32 bits, so the field is expected to hold
    // INT32_MAX, and INT_MIN gives INT32_MIN.
    image.SetDpiX(INT_MAX);
    EXPECT_EQ(image.Header().biXPelsPerMeter, INT32_MAX);
    image.SetDpiY(INT_MIN);
    EXPECT_EQ(image.Header().biYPelsPerMeter, INT32_MIN);
}

TEST(RasterImageTest, AllocateMapsDepthAndLaysOutTheBlock) {
    struct Case {
        int width, height, bpp;
        int depth, stride;
        std::uint32_t paletteCount;
        ColorType colorType;
    };
    // Depth is mapped up: 16 and 32 go to 24, 0 to 1, 2 to 4 and 5 to 8. Stride is width * depth
    // bits rounded up to 4 bytes: 10 pixels at 24 bits is 30 bytes, padded to 32, and 33 pixels at
    // 1 bit is 5 bytes, padded to 8. Depths up to 8 get 2^depth palette entries.
    const Case cases[] = {
        {10, 3, 16, 24, 32, 0, ColorType::Rgb},     {10, 3, 2, 4, 8, 16, ColorType::Paletted},
        {10, 3, 0, 1, 4, 2, ColorType::Paletted},   {33, 2, 1, 1, 8, 2, ColorType::Paletted},
        {7, 5, 5, 8, 8, 256, ColorType::Paletted},  {1, 1, 32, 24, 4, 0, ColorType::Rgb},
        {4, 1, 24, 24, 12, 0, ColorType::Rgb},      {65535, 1, 1, 1, 8192, 2, ColorType::Paletted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        RasterImage image(c.width, c.height, c.bpp, ImageFormat::Bmp);
        ASSERT_TRUE(image.HasPixels());
        // Dirty the whole block, then allocate again: the palette must come back zeroed.
        std::memset(image.Dib(), 0xAB, static_cast<std::size_t>(image.DibBytes()));
        // Reallocating at the same size returns the image's block and takes the new format.
        std::uint8_t* block = image.Allocate(c.width, c.height, c.bpp, ImageFormat::Png);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block, image.Dib());

        const BITMAPINFOHEADER& header = image.Header();
        EXPECT_EQ(image.BitsPerPixel(), c.depth);
        EXPECT_EQ(image.RowStride(), c.stride);
        EXPECT_EQ(image.PaletteCount(), c.paletteCount);
        EXPECT_EQ(header.biSizeImage, static_cast<std::uint32_t>(c.stride * c.height));
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, c.height);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biCompression, 0u);
        // For example, 10x3 at 4 bits gives 40 + 16 * 4 + 8 * 3 = 128 bytes.
        EXPECT_EQ(image.DibBytes(), 40 + c.paletteCount * 4 + std::int64_t{c.stride} * c.height);
        EXPECT_EQ(image.GetColorType(), c.colorType);
        EXPECT_EQ(image.Format(), ImageFormat::Png);
        // The block's first 40 bytes must equal the header the accessor returns.
        EXPECT_EQ(0, std::memcmp(block, &header, kHeaderBytes)) << "the block starts with the header";
        // The pixel rows start right after the palette.
        EXPECT_EQ(image.PixelBits(), block + kHeaderBytes + c.paletteCount * 4);
        EXPECT_EQ(image.Row(0), image.PixelBits());
        const std::vector<std::uint8_t> palette(Palette(image), Palette(image) + image.PaletteBytes());
        // The palette comes back zeroed even though the whole block was just filled with 0xAB.
        EXPECT_EQ(palette, std::vector<std::uint8_t>(c.paletteCount * 4, 0));
    }
}

TEST(RasterImageTest, AllocateDropsThePlanesOfTheOldSize) {
    RasterImage image(8, 4, 24, ImageFormat::Png);
    RasterImageAccess::AttachAlpha(image, 200);
    RasterImageAccess::AttachSelection(image, 255);
    ASSERT_EQ(image.GetColorType(), ColorType::RgbAlpha);

    ASSERT_NE(image.Allocate(5, 6, 24, ImageFormat::Png), nullptr);
    EXPECT_FALSE(image.HasAlphaPlane());
    EXPECT_FALSE(image.HasSelectionPlane());
    EXPECT_EQ(image.GetColorType(), ColorType::Rgb);
    const RECT& box = image.Attributes().selectionBox;
    // The box is reset to the empty form for the new size: left = width 5, bottom = height 6,
    // right = top = 0.
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 0);
    EXPECT_EQ(box.bottom, 6);
}

TEST(RasterImageTest, ImpossibleSizeLeavesAnEmptyImage) {
    struct Case {
        int width, height, bpp;
    };
    // A width of 65535 allocates in the layout test, so 65536 is the first refused width. Zero,
    // negative and INT limits are refused as well.
    const Case cases[] = {
        {70000, 70000, 24},   // beyond the largest dimension
        {65535, 65535, 24},   // the byte count overflows 32 bits
        {65535, 65535, 8},    // 4 GiB of pixels
        {65536, 1, 1},        {INT_MAX, 1, 24}, {1, INT_MAX, 24}, {0, 5, 8},
        {5, 0, 8},            {-1, 5, 24},      {5, -3, 1},       {INT_MIN, INT_MIN, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        const RasterImage fresh(c.width, c.height, c.bpp, ImageFormat::Bmp);
        ExpectEmpty(fresh);

        // An image that had pixels and planes loses them all; nothing leaks or dangles.
        RasterImage used(4, 4, 24, ImageFormat::Bmp);
        RasterImageAccess::AttachAlpha(used, 1);
        RasterImageAccess::AttachSelection(used, 1);
        // A refused Allocate returns nullptr and also empties an image that already had pixels and
        // planes.
        EXPECT_EQ(used.Allocate(c.width, c.height, c.bpp, ImageFormat::Bmp), nullptr);
        ExpectEmpty(used);
        EXPECT_EQ(used.GetColorType(), ColorType::None);
    }
}

TEST(RasterImageTest, TakeOverMovesEverythingAndEmptiesTheSource) {
    RasterImage target(2, 2, 24, ImageFormat::Bmp);
    RasterImageAccess::AttachAlpha(target, 9);  // freed by the take-over

    RasterImage source(6, 4, 8, ImageFormat::Gif);
    FillPattern(source);
    Palette(source)[4] = 0x77;
    RasterImageAccess::AttachAlpha(source, 128);
    RasterImageAccess::AttachSelection(source, 255);
    source.SetCompressionQuality(40);
    source.SetDpiX(300);
    source.SetErrorText("from the source");
    // The addresses are recorded to prove the move hands over the same storage rather than copying
    // it.
    const std::uint8_t* block = source.Dib();
    const std::uint8_t* alpha = source.AlphaPlane();
    const std::vector<std::uint8_t> pixels = PixelBytes(source);

    target.TakeOver(source);
    EXPECT_EQ(target.Dib(), block);
    EXPECT_EQ(target.AlphaPlane(), alpha);
    EXPECT_TRUE(target.HasSelectionPlane());
    EXPECT_EQ(target.Width(), 6);
    EXPECT_EQ(target.Height(), 4);
    EXPECT_EQ(target.BitsPerPixel(), 8);
    EXPECT_EQ(target.Format(), ImageFormat::Gif);
    EXPECT_EQ(target.CompressionQuality(), 40);
    EXPECT_EQ(target.DpiX(), 300);
    EXPECT_STREQ(target.ErrorText(), "from the source");
    // The recorded width follows the taken-over size of 6.
    EXPECT_EQ(target.RecordedWidth(), 6);
    // The target's row pointer must point into the block it took over.
    EXPECT_EQ(target.Row(0), target.PixelBits());
    EXPECT_EQ(PixelBytes(target), pixels);
    EXPECT_EQ(Palette(target)[4], 0x77);

    // The source is left with no pixels or planes, so its destructor has nothing to free.
    EXPECT_FALSE(source.HasPixels());
    EXPECT_FALSE(source.HasAlphaPlane());
    EXPECT_FALSE(source.HasSelectionPlane());
    EXPECT_EQ(source.Width(), 0);
    EXPECT_EQ(source.Height(), 0);
    // Both go out of scope here: a block freed twice is a sanitizer error.
}

TEST(RasterImageTest, TakeOverOfItselfKeepsThePixels) {
    RasterImage image(3, 3, 24, ImageFormat::Bmp);
    FillPattern(image);
    RasterImageAccess::AttachAlpha(image, 5);
    const std::vector<std::uint8_t> pixels = PixelBytes(image);
    const std::uint8_t* block = image.Dib();

    // Taking over from itself is expected to keep the same block, size, pixels and alpha plane.
    image.TakeOver(image);
    EXPECT_EQ(image.Dib(), block);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_TRUE(image.HasAlphaPlane());
    EXPECT_EQ(PixelBytes(image), pixels);
}

TEST(RasterImageTest, AliasBorrowsAndFreesNothing) {
    RasterImage image(5, 2, 24, ImageFormat::Png);
    FillPattern(image);
    RasterImageAccess::AttachAlpha(image, 77);
    image.SetCompressionQuality(33);
    image.SetSavedPath("/photos/out.png");
    const std::vector<std::uint8_t> pixels = PixelBytes(image);
    {
        // A codec object that had storage of its own gives it up (no leak) and borrows.
        RasterImage codec(2, 2, 8, ImageFormat::Tiff);
        // The alias shares the block, the alpha plane and the settings, and it records its source
        // in aliasSource.
        codec.AliasOf(&image);
        EXPECT_EQ(codec.Dib(), image.Dib());
        EXPECT_EQ(codec.AlphaPlane(), image.AlphaPlane());
        EXPECT_EQ(codec.Width(), 5);
        EXPECT_EQ(codec.CompressionQuality(), 33);
        EXPECT_EQ(codec.SavedPath(), "/photos/out.png");
        EXPECT_EQ(codec.Attributes().aliasSource, &image);
        // Neither may release or replace the borrowed storage.
        codec.FreeStorage();
        // An alias refuses to allocate, so the borrowed block stays in place.
        EXPECT_EQ(codec.Allocate(9, 9, 24, ImageFormat::Tiff), nullptr);
        EXPECT_EQ(codec.Dib(), image.Dib());
    }
    // After the alias is destroyed, the original still has its pixels, and its alpha plane still
    // reads the attached 77.
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(PixelBytes(image), pixels);
    EXPECT_EQ(image.AlphaPlane()[9], 77);
}

TEST(RasterImageTest, CopyOfAnAliasOwnsItsStorage) {
    RasterImage image(4, 3, 24, ImageFormat::Png);
    FillPattern(image);
    RasterImageAccess::AttachAlpha(image, 99);
    RasterImageAccess::AttachSelection(image, 255);
    auto alias = std::make_unique<RasterImage>(ImageFormat::Png);
    alias->AliasOf(&image);

    // Copying from an alias gives owned storage at new addresses with a null aliasSource. The
    // alias is then destroyed to show the copy does not depend on it.
    const RasterImage copy(*alias, true, true, true);
    alias.reset();
    EXPECT_NE(copy.Dib(), image.Dib());
    EXPECT_NE(copy.AlphaPlane(), image.AlphaPlane());
    EXPECT_EQ(copy.Attributes().aliasSource, nullptr);
    EXPECT_EQ(copy.Width(), 4);
    EXPECT_EQ(0, std::memcmp(copy.Dib(), image.Dib(), static_cast<std::size_t>(image.DibBytes())));
    // 12 bytes is one byte per pixel of the 4x3 image.
    EXPECT_EQ(0, std::memcmp(copy.AlphaPlane(), image.AlphaPlane(), 12));
    EXPECT_EQ(0, std::memcmp(copy.SelectionPlane(), image.SelectionPlane(), 12));
    EXPECT_EQ(copy.GetColorType(), ColorType::RgbAlpha);
    EXPECT_EQ(copy.Row(0), copy.PixelBits());
}

TEST(RasterImageTest, CopyFromItselfChangesNothing) {
    RasterImage image(3, 2, 8, ImageFormat::Bmp);
    FillPattern(image);
    const std::vector<std::uint8_t> pixels = PixelBytes(image);
    const std::uint8_t* block = image.Dib();

    // Copying from itself returns false and leaves the block and its bytes as they were.
    EXPECT_FALSE(image.CopyFrom(image, true, true, true));
    EXPECT_EQ(image.Dib(), block);
    EXPECT_EQ(PixelBytes(image), pixels);
    const RasterImage& same = image;
    // Self-assignment likewise keeps the same block.
    image = same;
    EXPECT_EQ(image.Dib(), block);
    EXPECT_EQ(PixelBytes(image), pixels);
}

TEST(RasterImageTest, CopyIntoAFailedAllocationLeavesAnEmptyImage) {
    RasterImage source(4, 4, 24, ImageFormat::Png);
    FillPattern(source);
    RasterImageAccess::AttachAlpha(source, 10);
    // The source now reports 70000x70000 while its block is only 4x4, so any copy must try an
    // allocation that is refused.
    RasterImageAccess::ClaimSize(source, 70000, 70000);

    RasterImage copy(3, 3, 8, ImageFormat::Bmp);
    RasterImageAccess::AttachAlpha(copy, 1);
    RasterImageAccess::AttachSelection(copy, 1);
    // The refused copy also drops the target's own earlier pixels and planes.
    EXPECT_FALSE(copy.CopyFrom(source, true, true, true));
    ExpectEmpty(copy);

    // The copy constructor fails the same way and leaves an empty image.
    RasterImage constructed(source, true, false, true);
    ExpectEmpty(constructed);
    RasterImageAccess::ClaimSize(source, 4, 4);  // its own block is freed at its own size
}

TEST(RasterImageTest, FreeStorageReleasesPlanesEvenWithoutPixels) {
    RasterImage image(ImageFormat::Bmp);
    // The planes are attached to an image that has no pixels.
    RasterImageAccess::AttachAlpha(image, 0);
    RasterImageAccess::AttachSelection(image, 0);
    ASSERT_TRUE(image.HasAlphaPlane());
    ASSERT_TRUE(image.HasSelectionPlane());
    // The planes must be released even though there is no block to free.
    image.FreeStorage();
    EXPECT_FALSE(image.HasAlphaPlane());
    EXPECT_FALSE(image.HasSelectionPlane());
}

TEST(RasterImageTest, CopyWithoutPixelsKeepsSizeAndPalette) {
    RasterImage source(6, 5, 8, ImageFormat::Gif);
    for (std::uint32_t i = 0; i < source.PaletteBytes(); ++i) Palette(source)[i] = static_cast<std::uint8_t>(i);
    RasterImageAccess::AttachAlpha(source, 3);
    source.SetTransparentIndex(7);

    RasterImage copy(ImageFormat::Bmp);
    // With all flags false the copy still gets its own block with the header and palette, but no
    // alpha plane.
    ASSERT_TRUE(copy.CopyFrom(source, false, false, false));
    EXPECT_NE(copy.Dib(), source.Dib());
    EXPECT_EQ(copy.Width(), 6);
    EXPECT_EQ(copy.Height(), 5);
    EXPECT_EQ(copy.BitsPerPixel(), 8);
    EXPECT_EQ(copy.Format(), ImageFormat::Gif);
    EXPECT_EQ(copy.TransparentIndex(), 7);
    // An 8-bit palette has 256 entries of 4 bytes, so 1024 bytes are compared.
    EXPECT_EQ(0, std::memcmp(Palette(copy), Palette(source), 1024));
    EXPECT_FALSE(copy.HasAlphaPlane());
}

TEST(RasterImageTest, AssignmentIsADeepCopy) {
    RasterImage source(3, 3, 24, ImageFormat::Jpeg);
    FillPattern(source);
    RasterImageAccess::AttachAlpha(source, 50);
    RasterImage target(1, 1, 1, ImageFormat::Bmp);
    // Assignment replaces the 1x1 target with separate copies of the block and the alpha plane.
    target = source;
    EXPECT_NE(target.Dib(), source.Dib());
    EXPECT_EQ(PixelBytes(target), PixelBytes(source));
    ASSERT_TRUE(target.HasAlphaPlane());
    EXPECT_NE(target.AlphaPlane(), source.AlphaPlane());
    // Flipping one byte of the target must leave the source's bytes unchanged.
    target.Row(0)[0] ^= 0xFF;
    EXPECT_NE(PixelBytes(target), PixelBytes(source)) << "the copy has its own rows";
}

TEST(RasterImageTest, CopyAttributesFromOnlyFillsAnImageWithoutPixels) {
    RasterImage source(7, 2, 24, ImageFormat::Jpeg);
    source.SetCompressionQuality(20);
    source.SetDpiX(150);
    RasterImage holder(ImageFormat::Bmp);
    holder.TakeOver(source);  // recorded width 7

    RasterImage fresh(ImageFormat::Bmp);
    // A target without pixels takes every attribute, including format and DPI.
    fresh.CopyAttributesFrom(holder);
    EXPECT_EQ(fresh.RecordedWidth(), 7);
    EXPECT_EQ(fresh.CompressionQuality(), 20);
    EXPECT_EQ(fresh.DpiX(), 150);
    // 150 / 0.0254 = 5905.5, which rounds to 5906.
    EXPECT_EQ(fresh.Header().biXPelsPerMeter, 5906);
    EXPECT_EQ(fresh.Format(), ImageFormat::Jpeg);
    // With no pixels there is no first row to point at.
    EXPECT_EQ(fresh.Attributes().firstRow, nullptr);

    RasterImage withPixels(2, 2, 8, ImageFormat::Bmp);
    // A target that has pixels takes only the recorded width; its quality stays 75 and its format
    // stays Bmp.
    withPixels.CopyAttributesFrom(holder);
    EXPECT_EQ(withPixels.RecordedWidth(), 7);
    EXPECT_EQ(withPixels.CompressionQuality(), 75);
    EXPECT_EQ(withPixels.Format(), ImageFormat::Bmp);
    EXPECT_EQ(withPixels.Row(0), withPixels.PixelBits());
}

TEST(RasterImageTest, ErrorTextIsCutAt255Characters) {
    RasterImage image(ImageFormat::Bmp);
    // A 300-character text keeps its first 255 characters.
    const std::string longText(300, 'e');
    image.SetErrorText(longText.c_str());
    EXPECT_EQ(std::string(image.ErrorText()), longText.substr(0, 255));
    // The source lies inside the destination: the tail at offset 250 of the 255-character text is
    // 5 characters long.
    image.SetErrorText(image.ErrorText() + 250);  // a tail of its own text
    EXPECT_STREQ(image.ErrorText(), "eeeee");
    // A null text clears the error text to empty.
    image.SetErrorText(nullptr);
    EXPECT_STREQ(image.ErrorText(), "");
}

}  // namespace
}  // namespace kelvara::test
