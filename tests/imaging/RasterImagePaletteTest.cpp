// Palette access, the palette builders of the decoders, and the colour value conversions.
#include <gtest/gtest.h>

#include <string>

#include "imaging/RasterImage.h"
#include "tests/imaging/ImagePatterns.h"

namespace kelvara::test {
namespace {

// Adds the reserved byte to the SameColor check, so each test can tell whether a call kept, copied
// or cleared it.
bool SameQuad(RGBQUAD a, RGBQUAD b) { return SameColor(a, b) && a.rgbReserved == b.rgbReserved; }

// A 4-bit image has 16 palette entries; index 3 is inside it.
TEST(RasterImagePalette, EntryAccessStaysInsideThePalette) {
    RasterImage image(2, 2, 4, ImageFormat::Bmp);
    image.SetPaletteRgba(3, 10, 20, 30, 40);
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(3), Rgb(10, 20, 30, 40)));
    // The outputs start at 1 so that the out-of-range read further down is seen to overwrite them
    // with zeros.
    std::uint8_t red = 1, green = 1, blue = 1;
    EXPECT_TRUE(image.GetPaletteRgb(3, &red, &green, &blue));
    EXPECT_EQ(red, 10);
    EXPECT_EQ(green, 20);
    EXPECT_EQ(blue, 30);

    // Entries 16 and up do not exist in a 4-bit palette: reads give zeros, writes are dropped.
    image.SetPaletteQuad(16, Rgb(3, 2, 1, 4));
    // Index 255 lies as far outside a 16-entry palette as a byte index can.
    image.SetPaletteRgba(255, 1, 2, 3, 4);
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(16), Rgb(0, 0, 0, 0)));
    EXPECT_FALSE(image.GetPaletteRgb(200, &red, &green, &blue));
    EXPECT_EQ(red, 0);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(blue, 0);
    // The pixel rows behind the palette were not touched by the dropped writes.
    EXPECT_EQ(image.PixelBits(), image.PaletteData() + 16 * 4);

    // A 24-bit image has no palette at all: PaletteData is null, the read reports false and the
    // write leaves no trace.
    RasterImage rgb(2, 2, 24, ImageFormat::Bmp);
    EXPECT_EQ(rgb.PaletteData(), nullptr);
    EXPECT_FALSE(rgb.GetPaletteRgb(0, &red, &green, &blue));
    rgb.SetPaletteQuad(0, Rgb(3, 2, 1, 4));
    EXPECT_TRUE(SameQuad(rgb.GetPaletteQuad(0), Rgb(0, 0, 0, 0)));
}

// MakeColorRef takes red, green, blue. Converting to a quad gives a reserved byte of 0, and
// converting back drops the reserved byte (0x99 here) instead of carrying it into the COLORREF.
TEST(RasterImagePalette, ColorRefEntriesAndConversions) {
    const COLORREF color = MakeColorRef(0x11, 0x22, 0x33);
    EXPECT_TRUE(SameQuad(RasterImage::ColorRefToQuad(color), Rgb(0x11, 0x22, 0x33, 0)));
    EXPECT_EQ(RasterImage::QuadToColorRef(Rgb(0x11, 0x22, 0x33, 0x99)), color);

    // A 1-bit image has entries 0 and 1. Unlike the builders below, SetPaletteColorRef resets the
    // reserved byte: the 7 set first reads back as 0.
    RasterImage image(1, 1, 1, ImageFormat::Bmp);
    image.SetPaletteQuad(1, Rgb(0, 0, 0, 7));
    image.SetPaletteColorRef(1, color);
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(1), Rgb(0x11, 0x22, 0x33, 0)));
}

// The 1-bit palette holds two entries, so asking for three fills only entries 0 and 1.
TEST(RasterImagePalette, BuildersFillAtMostThePaletteAndKeepReservedBytes) {
    RasterImage image(1, 1, 1, ImageFormat::Gif);
    // Reserved bytes 5 and 6 are set first to show the builders leave them alone.
    image.SetPaletteQuad(0, Rgb(0, 0, 0, 5));
    image.SetPaletteQuad(1, Rgb(0, 0, 0, 6));
    const std::uint8_t reds[3] = {10, 11, 12};
    const std::uint8_t greens[3] = {20, 21, 22};
    image.SetPaletteFromChannels(3, reds, greens, nullptr);  // blue falls back to green
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(0), Rgb(10, 20, 20, 5)));
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(1), Rgb(11, 21, 21, 6)));
    // With only a red channel, each entry becomes the grey of its red value: entry 1 is 11, 11,
    // 11.
    image.SetPaletteFromChannels(2, reds, nullptr, nullptr);  // a grey palette from one channel
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(1), Rgb(11, 11, 11, 6)));
    // Without a red channel the call changes nothing: entry 1 keeps the grey from the previous
    // call.
    image.SetPaletteFromChannels(2, nullptr, greens, greens);
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(1), Rgb(11, 11, 11, 6)));

    // Nine bytes are three triples, but only two fit the palette; the reserved bytes 5 and 6
    // survive again.
    const std::uint8_t triples[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // red, green, blue
    image.SetPaletteFromTriples(triples, 3);
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(0), Rgb(1, 2, 3, 5)));
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(1), Rgb(4, 5, 6, 6)));

    // Each source quad carries its own reserved byte (i + 100). Reading entry 15 back with
    // SameQuad shows SetPaletteFromQuads copies that byte and stops at the 16 entries of a 4-bit
    // palette.
    RasterImage four(1, 1, 4, ImageFormat::Bmp);
    RGBQUAD quads[20];
    for (int i = 0; i < 20; ++i) quads[i] = Rgb(0, 0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 100));
    four.SetPaletteFromQuads(quads, 20);
    EXPECT_TRUE(SameQuad(four.GetPaletteQuad(15), quads[15]));
    // A count of 1 replaces entry 0 only; entry 1 still holds quads[1] from the first call.
    four.SetPaletteFromQuads(quads + 10, 1);
    EXPECT_TRUE(SameQuad(four.GetPaletteQuad(0), quads[10]));
    EXPECT_TRUE(SameQuad(four.GetPaletteQuad(1), quads[1]));
    // A null source and a negative count are both ignored, so entry 0 still holds quads[10].
    four.SetPaletteFromQuads(nullptr, 4);
    four.SetPaletteFromQuads(quads, -3);
    EXPECT_TRUE(SameQuad(four.GetPaletteQuad(0), quads[10]));
}

// The step is 255 divided by one less than the entry count: 2 entries give 255, 16 give 17, 256
// give 1. Only the 8-bit ramp, where index equals level, counts as a grey palette.
TEST(RasterImagePalette, GreyRampByDepth) {
    struct Case {
        int bpp;
        int step;
        bool identity;
    } cases[] = {{1, 255, false}, {4, 17, false}, {8, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("bpp " + std::to_string(c.bpp));
        RasterImage image(1, 1, c.bpp, ImageFormat::Bmp);
        // Reserved byte 42 is set before the ramp to show that SetGrayRamp writes only the colour
        // bytes.
        image.SetPaletteQuad(1, Rgb(0, 0, 0, 42));
        image.SetGrayRamp();
        for (std::uint32_t i = 0; i < image.PaletteCount(); ++i) {
            const RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
            ASSERT_EQ(entry.rgbRed, i * c.step);
            ASSERT_TRUE(entry.rgbRed == entry.rgbGreen && entry.rgbGreen == entry.rgbBlue);
        }
        EXPECT_EQ(image.GetPaletteQuad(1).rgbReserved, 42);
        EXPECT_EQ(image.HasGrayPalette(), c.identity);
        EXPECT_EQ(image.HoldsGrayLevels(), c.identity);
    }
    RasterImage ramp(1, 1, 8, ImageFormat::Bmp);
    ramp.SetGrayRamp();
    // Entry 9 keeps its grey value 9; only its reserved byte differs from the ramp.
    ramp.SetPaletteQuad(9, Rgb(9, 9, 9, 200));  // reserved bytes do not count
    EXPECT_TRUE(ramp.HasGrayPalette());
    EXPECT_TRUE(ramp.HoldsGrayLevels());
    // Changing one channel by one makes entry 9 no longer grey, and both checks fail.
    ramp.SetPaletteQuad(9, Rgb(8, 9, 9, 0));
    EXPECT_FALSE(ramp.HasGrayPalette());
    EXPECT_FALSE(ramp.HoldsGrayLevels());
    // Neither a 24-bit image nor a default-constructed one without pixels counts as grey levels.
    RasterImage colour(1, 1, 24, ImageFormat::Bmp);
    EXPECT_FALSE(colour.HoldsGrayLevels());
    EXPECT_FALSE(RasterImage().HoldsGrayLevels());
}

// The grey-level operations write NearestGrayLevel where the palette path searched the ramp:
// every channel sum (and so every level boundary) must give the entry the search finds.
TEST(RasterImagePalette, NearestGrayLevelIsTheEntryTheSearchFinds) {
    // Red and green step by 17 through 0..255, and blue takes every value, so 16 × 16 × 256
    // colours are compared.
    RasterImage ramp(1, 1, 8, ImageFormat::Bmp);
    ramp.SetGrayRamp();
    for (int red = 0; red < 256; red += 17) {
        for (int green = 0; green < 256; green += 17) {
            for (int blue = 0; blue < 256; ++blue) {
                const RGBQUAD colour =
                    Rgb(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue));
                ASSERT_EQ(RasterImage::NearestGrayLevel(colour), ramp.NearestPaletteIndex(colour)) << Describe(colour);
            }
        }
    }
    // At the ends, white maps to 255. One unit of blue alone stays at level 0, and adding one unit
    // of green reaches level 1.
    EXPECT_EQ(RasterImage::NearestGrayLevel(Rgb(255, 255, 255)), 255);
    EXPECT_EQ(RasterImage::NearestGrayLevel(Rgb(0, 0, 1)), 0);
    EXPECT_EQ(RasterImage::NearestGrayLevel(Rgb(0, 1, 1)), 1);
}

// Swapping two entries also swaps every pixel index between 0 and 1, so each pixel's colour stays
// the same at every paletted depth.
TEST(RasterImagePalette, SwappingTwoEntriesKeepsThePicture) {
    for (int bpp : {1, 4, 8}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        RasterImage image(9, 3, bpp, ImageFormat::Png);
        FillPattern(image);
        RasterImage original(image, true, false, false);
        image.SwapPaletteIndices(0, 1);
        EXPECT_TRUE(SameQuad(image.GetPaletteQuad(0), original.GetPaletteQuad(1)));
        EXPECT_TRUE(SameQuad(image.GetPaletteQuad(1), original.GetPaletteQuad(0)));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 9; ++x) {
                const int before = original.IndexAt(x, y);
                // Index 0 becomes 1, 1 becomes 0, and any other index is left as it was.
                const int expected = before == 0 ? 1 : before == 1 ? 0 : before;
                ASSERT_EQ(image.IndexAt(x, y), expected) << x << ", " << y;
                ASSERT_TRUE(SameColor(image.ColorAt(x, y), original.ColorAt(x, y)));
            }
        }
    }
    RasterImage image(2, 1, 1, ImageFormat::Png);
    FillPattern(image);
    RasterImage original(image, true, false, false);
    // A 1-bit palette has only entries 0 and 1.
    image.SwapPaletteIndices(0, 2);  // entry 2 does not exist: nothing changes
    EXPECT_TRUE(SamePicture(original, image));
}

// Two 24-bit pixels use 6 bytes, padded to a stride of 8. Bytes 6–8 would form a whole third
// triple inside the 10-byte buffer but stay unswapped, so the image width limits the swap, not the
// buffer length.
TEST(RasterImagePalette, SwapRedBlueWorksOnWholeTriplesWithinTheRow) {
    RasterImage rgb(2, 1, 24, ImageFormat::Jpeg);  // stride 8
    std::uint8_t row[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    rgb.SwapRedBlue(row, 10);
    const std::uint8_t expected[10] = {3, 2, 1, 6, 5, 4, 7, 8, 9, 10};
    EXPECT_TRUE(std::equal(row, row + 10, expected));
    // A length of 4 holds one whole triple, so only the first pixel is swapped back; the trailing
    // byte is too short for a triple.
    rgb.SwapRedBlue(row, 4);
    const std::uint8_t expectedShort[10] = {1, 2, 3, 6, 5, 4, 7, 8, 9, 10};
    EXPECT_TRUE(std::equal(row, row + 10, expectedShort));

    // On a paletted image the call leaves the row untouched.
    RasterImage paletted(2, 1, 8, ImageFormat::Png);
    paletted.SwapRedBlue(row, 10);
    EXPECT_TRUE(std::equal(row, row + 10, expectedShort));
}

// At 50 percent each channel lands halfway: red (0 + 200) / 2 = 100, green (200 + 0) / 2 = 100,
// blue (100 + 100) / 2 = 100.
TEST(RasterImagePalette, TintPaletteBlendsTowardsTheColour) {
    RasterImage image(1, 1, 1, ImageFormat::Bmp);
    image.SetPaletteQuad(1, Rgb(0, 200, 100, 0));
    image.TintPalette(MakeColorRef(200, 0, 100), 50);
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(1), Rgb(100, 100, 100, 0)));
    image.TintPalette(MakeColorRef(7, 8, 9), 250);  // capped at 100 percent
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(1), Rgb(7, 8, 9, 0)));
    image.TintPalette(MakeColorRef(255, 255, 255), -50);  // a negative share changes nothing
    EXPECT_TRUE(SameQuad(image.GetPaletteQuad(1), Rgb(7, 8, 9, 0)));
}

// Both fixed palettes share the eight dark standard colours at the front. The 16-entry one
// continues with grey 128, then bright red, and ends with white at 15.
TEST(RasterImagePalette, FixedPalettesStartWithTheStandardColours) {
    const RGBQUAD firstEight[8] = {Rgb(0, 0, 0, 0),   Rgb(128, 0, 0, 0),   Rgb(0, 128, 0, 0),
                                   Rgb(128, 128, 0, 0), Rgb(0, 0, 128, 0), Rgb(128, 0, 128, 0),
                                   Rgb(0, 128, 128, 0), Rgb(192, 192, 192, 0)};
    RasterImage sixteen(1, 1, 4, ImageFormat::Bmp);
    RasterImage full(1, 1, 8, ImageFormat::Bmp);
    sixteen.LoadFixedPalette();
    full.LoadFixedPalette();
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(SameQuad(sixteen.GetPaletteQuad(static_cast<std::uint8_t>(i)), firstEight[i])) << i;
        EXPECT_TRUE(SameQuad(full.GetPaletteQuad(static_cast<std::uint8_t>(i)), firstEight[i])) << i;
    }
    EXPECT_TRUE(SameQuad(sixteen.GetPaletteQuad(8), Rgb(128, 128, 128, 0)));
    EXPECT_TRUE(SameQuad(sixteen.GetPaletteQuad(9), Rgb(255, 0, 0, 0)));
    EXPECT_TRUE(SameQuad(sixteen.GetPaletteQuad(15), Rgb(255, 255, 255, 0)));
    // The large table holds pure white for images reduced to it.
    RGBQUAD white = Rgb(255, 255, 255, 0);
    // The nearest entry to white in the 256-entry table is exactly white.
    EXPECT_TRUE(SameQuad(full.GetPaletteQuad(full.NearestPaletteIndex(white)), white));
}

}  // namespace
}  // namespace kelvara::test
