/*
 * Tests the TIFF codec end to end. Pages are built with libtiff through MakeTiff, or byte by byte
 * through HandMadeTiff, then decoded from memory streams by DecodeBytes. MatchesPicture checks
 * every pixel against a function of its position, counting rows from the top, while the image
 * itself keeps its bottom row first. Writing tests encode RasterImage pictures through a codec
 * aliased to them, check the written tags with libtiff, decode the files back, and in one test let
 * Pillow read them too. Other tests cover orientation, page choice, resolution, row progress,
 * memory limits, damaged input and multipage saving.
 */
#include "imaging/TiffCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imaging/DecodeMemory.h"
#include "imaging/ImageStream.h"
#include "imaging/TiffCodecStream.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/TiffTestFiles.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

using SampleFunction = std::function<std::uint32_t(int x, int y, int sample)>;
using ColorFunction = std::function<RGBQUAD(int x, int y)>;

// The reserved byte stays zero because `color{}` value-initialises it. Each channel is cut to its
// low 8 bits by the cast, so 256 gives 0 and -20 gives 236, matching the masking PackLines applies
// to the stored samples.
RGBQUAD Rgb(int red, int green, int blue) {
    RGBQUAD color{};
    color.rgbRed = static_cast<std::uint8_t>(red);
    color.rgbGreen = static_cast<std::uint8_t>(green);
    color.rgbBlue = static_cast<std::uint8_t>(blue);
    return color;
}

// Expected colour for grey pages: the same level on all three channels.
RGBQUAD Gray(int level) { return Rgb(level, level, level); }

// Stored lines packed as a file holds them: sub-byte samples from the high bit down, 16-bit
// samples in the machine's order (libtiff writes native files).
std::string PackLines(int width, int height, int bits, int samples, const SampleFunction& sample) {
    std::string data;
    for (int y = 0; y < height; ++y) {
        // The accumulator and its bit count restart on every row, so no row's bits spill into the
        // next one.
        std::uint32_t accumulator = 0;
        int used = 0;
        for (int x = 0; x < width; ++x) {
            for (int s = 0; s < samples; ++s) {
                const std::uint32_t value = sample(x, y, s);
                // 16-bit samples skip the accumulator and are appended as two bytes in the host's
                // memory order.
                if (bits == 16) {
                    const auto wide = static_cast<std::uint16_t>(value);
                    data.append(reinterpret_cast<const char*>(&wide), 2);
                    continue;
                }
                // Only the low `bits` bits of the sample are kept. With 4 bits, a sample of 19 is
                // stored as 3. A byte is emitted once exactly 8 bits have gathered, which happens
                // for widths of 1, 2, 4 and 8.
                accumulator = (accumulator << bits) | (value & ((1u << bits) - 1));
                used += bits;
                if (used == 8) {
                    data.push_back(static_cast<char>(accumulator));
                    accumulator = 0;
                    used = 0;
                }
            }
        }
        // A part-filled last byte is shifted so its pixels sit in the high bits and the padding
        // bits below them are zero. Five 1-bit pixels leave used = 5, so the accumulator is
        // shifted left by 3.
        if (used > 0) data.push_back(static_cast<char>(accumulator << (8 - used)));
    }
    return data;
}

// Only size, depth, sample count, photometric and pixel data are set here. Compression, strips,
// tiles, planar layout, orientation and the other fields keep TiffPage's defaults until a test
// overrides them.
TiffPage MakePage(int width, int height, int bits, int samples, int photometric, const SampleFunction& sample) {
    TiffPage page;
    page.width = static_cast<std::uint32_t>(width);
    page.height = static_cast<std::uint32_t>(height);
    page.bits = static_cast<std::uint16_t>(bits);
    page.samples = static_cast<std::uint16_t>(samples);
    page.photometric = static_cast<std::uint16_t>(photometric);
    page.data = PackLines(width, height, bits, samples, sample);
    return page;
}

bool DecodeBytes(const std::string& bytes, TiffCodec& codec, int frame = 0) {
    // The page is chosen during the decode, so the index must be set before DecodeStream. Frame 0
    // is the first page; 3 and -1 on a three-page file make the decode fail.
    codec.SetFrameIndex(frame);
    ImageStream stream(static_cast<const void*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    return codec.DecodeStream(&stream);
}

// The colour at column x of row y counted from the top of the picture.
RGBQUAD TopDown(const RasterImage& image, int x, int y) { return image.ColorAt(x, image.Height() - 1 - y); }

::testing::AssertionResult MatchesPicture(const RasterImage& image, int width, int height, const ColorFunction& expected,
                                          int tolerance) {
    // Size is checked first so the loop below never asks for a pixel outside the image. The
    // failure reports the actual size.
    if (image.Width() != width || image.Height() != height) {
        return ::testing::AssertionFailure() << "size " << image.Width() << "x" << image.Height();
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBQUAD actual = TopDown(image, x, y);
            const RGBQUAD wanted = expected(x, y);
            // Each channel is compared on its own against the tolerance; alpha is not compared.
            // The first pixel out of range ends the check, so the message names only that one.
            if (std::abs(actual.rgbRed - wanted.rgbRed) > tolerance ||
                std::abs(actual.rgbGreen - wanted.rgbGreen) > tolerance ||
                std::abs(actual.rgbBlue - wanted.rgbBlue) > tolerance) {
                return ::testing::AssertionFailure() << "(" << x << ", " << y << " from the top) is " << Describe(actual)
                                                     << ", expected " << Describe(wanted);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The image's whole storage: header, palette, pixels and alpha plane.
std::string Snapshot(const RasterImage& image) {
    // The header, palette and pixel rows are taken as one block, and the alpha plane is added at
    // one byte per pixel. Any change to any byte, padding included, makes two snapshots differ.
    std::string bytes(reinterpret_cast<const char*>(image.Dib()), static_cast<std::size_t>(image.DibBytes()));
    if (image.HasAlphaPlane()) {
        bytes.append(reinterpret_cast<const char*>(image.AlphaPlane()),
                     static_cast<std::size_t>(image.Width()) * image.Height());
    }
    return bytes;
}

// ---- Reading every kind of page ------------------------------------------------------------

std::vector<std::uint16_t> PaletteMap(int entries, bool wide) {
    // The map holds all reds, then all greens, then all blues, as a TIFF colour map does. `i * 11
    // % 256` binds as `(i * 11) % 256`, so green stays within 0 to 255. For entry 3: red 111,
    // green 222, blue 9.
    std::vector<std::uint16_t> map(static_cast<std::size_t>(entries) * 3);
    for (int i = 0; i < entries; ++i) {
        // A wide map multiplies by 257, so 8-bit 255 becomes 65535. Both forms of the map should
        // read back as the same 8-bit colours.
        const int scale = wide ? 257 : 1;
        map[i] = static_cast<std::uint16_t>(((i * 37) & 0xFF) * scale);
        map[entries + i] = static_cast<std::uint16_t>((255 - i * 11 % 256) * scale);
        map[2 * entries + i] = static_cast<std::uint16_t>(((i * 3) & 0xFF) * scale);
    }
    return map;
}

// The 8-bit colour that PaletteMap gives entry `index`, used as the expected colour of palette
// pixels.
RGBQUAD PaletteColor(int index) { return Rgb((index * 37) & 0xFF, 255 - index * 11 % 256, (index * 3) & 0xFF); }

// One decode case: the page to write, the depth the codec should report, whether an alpha plane
// should appear, and the per-channel tolerance for comparing against `expected`.
struct ReadCase {
    const char* name;
    TiffPage page;
    int expectedBits;
    bool expectedAlpha;
    int tolerance;
    ColorFunction expected;
};

std::vector<ReadCase> ReadCases() {
    const auto checker = [](int x, int y, int) { return static_cast<std::uint32_t>((x + y) % 2); };
    const auto gray4 = [](int x, int y, int) { return static_cast<std::uint32_t>((x * 3 + y * 5) % 16); };
    // Values above 255 occur on the 20 x 18 tiled pages: x = 19, y = 17 gives 879. PackLines keeps
    // the low byte, and Gray's cast keeps the same byte, so the page and its expectation agree
    // modulo 256.
    const auto gray8 = [](int x, int y, int) { return static_cast<std::uint32_t>(x * 40 + y * 7); };
    // The fourth value, 255, is read only by 4-sample pages, where it is an opaque alpha. `200 - x
    // * 20` goes negative past x = 10, and both PackLines and Rgb keep the same low byte.
    const auto rgb = [](int x, int y, int s) {
        const int values[4] = {x * 50, y * 80, 200 - x * 20, 255};
        return static_cast<std::uint32_t>(values[s]);
    };
    const ColorFunction rgbColor = [](int x, int y) { return Rgb(x * 50, y * 80, 200 - x * 20); };
    const ColorFunction gray8Color = [](int x, int y) { return Gray(x * 40 + y * 7); };
    // Smooth enough for JPEG to keep within a few levels.
    const auto smooth = [](int x, int y, int s) {
        return static_cast<std::uint32_t>(s == 0 ? 60 + x * 4 : s == 1 ? 90 + y * 3 : 150);
    };
    const ColorFunction smoothColor = [](int x, int y) { return Rgb(60 + x * 4, 90 + y * 3, 150); };

    std::vector<ReadCase> cases;
    // Pages are moved in, so adding a case does not disturb the local TiffPage variables that
    // later cases copy from.
    auto add = [&cases](const char* name, TiffPage page, int bits, bool alpha, int tolerance, ColorFunction expected) {
        cases.push_back({name, std::move(page), bits, alpha, tolerance, std::move(expected)});
    };

    // In MinIsBlack a set bit is white, so odd `x + y` gives 255.
    add("1-bit MinIsBlack", MakePage(5, 3, 1, 1, PHOTOMETRIC_MINISBLACK, checker), 1, false, 0,
        [](int x, int y) { return Gray((x + y) % 2 ? 255 : 0); });
    // Width 13 is not a multiple of 8, so every row ends in padding bits. MinIsWhite reverses the
    // meaning, so set bits must come back black.
    TiffPage whiteG3 = MakePage(13, 3, 1, 1, PHOTOMETRIC_MINISWHITE, checker);
    whiteG3.compression = COMPRESSION_CCITTFAX3;
    add("1-bit MinIsWhite G3", whiteG3, 1, false, 0, [](int x, int y) { return Gray((x + y) % 2 ? 0 : 255); });
    TiffPage whiteG4 = whiteG3;
    whiteG4.compression = COMPRESSION_CCITTFAX4;
    add("1-bit MinIsWhite G4", whiteG4, 1, false, 0, [](int x, int y) { return Gray((x + y) % 2 ? 0 : 255); });
    // 4-bit levels 0 to 15 are scaled by 17, so level 15 becomes 255 and level 3 becomes 51.
    add("4-bit grey", MakePage(5, 3, 4, 1, PHOTOMETRIC_MINISBLACK, gray4), 4, false, 0,
        [](int x, int y) { return Gray((x * 3 + y * 5) % 16 * 17); });
    // MinIsWhite 4-bit: level 15 is black. A stored level of 2 is expected as 255 - 34 = 221.
    add("4-bit MinIsWhite", MakePage(5, 3, 4, 1, PHOTOMETRIC_MINISWHITE, gray4), 4, false, 0,
        [](int x, int y) { return Gray(255 - (x * 3 + y * 5) % 16 * 17); });
    // Two rows per strip over three rows gives two strips, the second holding only one row.
    TiffPage packBits = MakePage(5, 3, 8, 1, PHOTOMETRIC_MINISBLACK, gray8);
    packBits.compression = COMPRESSION_PACKBITS;
    packBits.rowsPerStrip = 2;
    add("8-bit grey PackBits", packBits, 8, false, 0, gray8Color);
    // Copied from the PackBits page, so the LZW case keeps the same two strips.
    TiffPage lzw = packBits;
    lzw.compression = COMPRESSION_LZW;
    add("8-bit grey LZW", lzw, 8, false, 0, gray8Color);
    // Each sample holds the 8-bit level in its high byte and 0x5A in its low byte. The expected
    // picture uses only the high byte, and the reported depth is 8.
    add("16-bit grey keeps the high byte",
        MakePage(5, 3, 16, 1, PHOTOMETRIC_MINISBLACK,
                 [](int x, int y, int) { return static_cast<std::uint32_t>((x * 40 + y * 7) * 256 + 0x5A); }),
        8, false, 0, gray8Color);
    // 2-bit grey is reported as 24 bits. Levels 0 to 3 are scaled by 85, so 3 becomes 255.
    add("2-bit grey", MakePage(5, 3, 2, 1, PHOTOMETRIC_MINISBLACK,
                               [](int x, int y, int) { return static_cast<std::uint32_t>((x + y) % 4); }),
        24, false, 0, [](int x, int y) { return Gray((x + y) % 4 * 85); });
    for (const bool wide : {true, false}) {
        // Index x * 50 + y reaches at most 202 on this 5 x 3 page, inside the 256-entry map.
        TiffPage palette = MakePage(5, 3, 8, 1, PHOTOMETRIC_PALETTE,
                                    [](int x, int y, int) { return static_cast<std::uint32_t>(x * 50 + y); });
        palette.colorMap = PaletteMap(256, wide);
        add(wide ? "8-bit palette, 16-bit map" : "8-bit palette, 8-bit map", palette, 8, false, 0,
            [](int x, int y) { return PaletteColor(x * 50 + y); });
    }
    TiffPage palette4 = MakePage(5, 3, 4, 1, PHOTOMETRIC_PALETTE, gray4);
    palette4.colorMap = PaletteMap(16, true);
    add("4-bit palette", palette4, 4, false, 0, [](int x, int y) { return PaletteColor((x * 3 + y * 5) % 16); });
    // The map lists reds, greens, blues: entry 0 is (65535, 0, 0) and entry 1 is (0, 0, 65535). So
    // index 0 reads red, index 1 reads blue, and the page is reported as 24 bits.
    TiffPage palette1 = MakePage(5, 3, 1, 1, PHOTOMETRIC_PALETTE, checker);
    palette1.colorMap = {65535, 0, 0, 0, 0, 65535};
    add("1-bit palette", palette1, 24, false, 0, [](int x, int y) { return (x + y) % 2 ? Rgb(0, 0, 255) : Rgb(255, 0, 0); });
    add("RGB", MakePage(5, 3, 8, 3, PHOTOMETRIC_RGB, rgb), 24, false, 0, rgbColor);
    TiffPage deflate = MakePage(5, 3, 8, 3, PHOTOMETRIC_RGB, rgb);
    deflate.compression = COMPRESSION_ADOBE_DEFLATE;
    add("RGB Deflate", deflate, 24, false, 0, rgbColor);
    // Built with one sample so MakePage's data is a single channel. Then `samples` becomes 3 and
    // `data` is replaced by three separate planes in red, green, blue order.
    TiffPage separate = MakePage(5, 3, 8, 1, PHOTOMETRIC_RGB, rgb);
    separate.samples = 3;
    separate.planar = PLANARCONFIG_SEPARATE;
    separate.data.clear();
    for (int s = 0; s < 3; ++s) separate.data += PackLines(5, 3, 8, 1, [&](int x, int y, int) { return rgb(x, y, s); });
    add("RGB separate planes", separate, 24, false, 0, rgbColor);
    // With 16-pixel tiles, the 20 x 18 page has part-filled tiles on the right edge (4 columns)
    // and the bottom edge (2 rows).
    TiffPage tiled = MakePage(20, 18, 8, 3, PHOTOMETRIC_RGB, rgb);
    tiled.tileSize = 16;
    tiled.compression = COMPRESSION_LZW;
    add("RGB tiled LZW", tiled, 24, false, 0, rgbColor);
    TiffPage tiledGray = MakePage(20, 18, 8, 1, PHOTOMETRIC_MINISBLACK, gray8);
    tiledGray.tileSize = 16;
    add("grey tiled", tiledGray, 24, false, 0, gray8Color);
    // One 16-row strip holds the whole page. The tolerance of 8 admits JPEG's loss on the YCbCr
    // round trip.
    TiffPage jpeg = MakePage(16, 16, 8, 3, PHOTOMETRIC_YCBCR, smooth);
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.rowsPerStrip = 16;
    add("YCbCr JPEG", jpeg, 24, false, 8, smoothColor);
    // Grey JPEG in two strips of 8 rows. It keeps 8 bits and is allowed 6 levels of loss.
    TiffPage grayJpeg = MakePage(16, 16, 8, 1, PHOTOMETRIC_MINISBLACK,
                                 [](int x, int y, int) { return static_cast<std::uint32_t>(80 + x * 3 + y * 2); });
    grayJpeg.compression = COMPRESSION_JPEG;
    grayJpeg.rowsPerStrip = 8;
    add("grey JPEG", grayJpeg, 8, false, 6, [](int x, int y) { return Gray(80 + x * 3 + y * 2); });
    // Column 0 has alpha 128, the rest 255. The expected colours are the stored ones, since the
    // codec does not multiply unassociated alpha into them.
    TiffPage rgba = MakePage(5, 3, 8, 4, PHOTOMETRIC_RGB, [&](int x, int y, int s) {
        return s == 3 ? static_cast<std::uint32_t>(x == 0 ? 128 : 255) : rgb(x, y, s);
    });
    rgba.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    add("RGBA unassociated", rgba, 24, true, 2, rgbColor);
    // The alpha is 255 everywhere, so associated alpha leaves the grey levels unchanged and the
    // tolerance can be 0.
    TiffPage grayAlpha = MakePage(5, 3, 8, 2, PHOTOMETRIC_MINISBLACK, [&](int x, int y, int s) {
        return s == 1 ? 255u : gray8(x, y, s);
    });
    grayAlpha.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
    add("grey with alpha", grayAlpha, 24, true, 0, gray8Color);
    // Every pixel has K = 20, so each channel is 235 * (255 - ink) / 255. At x = 1, C = 40 gives
    // red 235 * 215 / 255 = 198. Y = 100 gives blue 142. The tolerance of 1 covers rounding.
    add("CMYK", MakePage(5, 3, 8, 4, PHOTOMETRIC_SEPARATED, [](int x, int y, int s) {
            const int values[4] = {x * 40, y * 60, 100, 20};
            return static_cast<std::uint32_t>(values[s]);
        }),
        24, false, 1, [](int x, int y) {
            return Rgb(235 * (255 - x * 40) / 255, 235 * (255 - y * 60) / 255, 235 * 155 / 255);
        });
    return cases;
}

TEST(TiffCodecTest, ReadsEveryKindOfPage) {
    // An ASSERT in any case ends the whole test, so later cases are not run after a fixture
    // libtiff refuses or a failed decode.
    for (const ReadCase& test : ReadCases()) {
        SCOPED_TRACE(test.name);
        const std::string bytes = MakeTiff(test.page);
        ASSERT_FALSE(bytes.empty()) << "libtiff refused the fixture";
        TiffCodec codec;
        ASSERT_TRUE(DecodeBytes(bytes, codec)) << codec.ErrorText();
        EXPECT_EQ(codec.BitsPerPixel(), test.expectedBits);
        EXPECT_EQ(codec.HasAlphaPlane(), test.expectedAlpha);
        EXPECT_EQ(codec.FrameCount(), 1);
        EXPECT_EQ(codec.Format(), ImageFormat::Tiff);
        EXPECT_TRUE(MatchesPicture(codec, static_cast<int>(test.page.width), static_cast<int>(test.page.height),
                                   test.expected, test.tolerance));
    }
}

TEST(TiffCodecTest, AlphaSamplesReachTheAlphaPlane) {
    // Three grey-200 pixels with alpha 0, 128 and 255, to see each alpha value reach its own
    // pixel.
    TiffPage page = MakePage(3, 1, 8, 4, PHOTOMETRIC_RGB, [](int x, int, int s) {
        const std::uint32_t alpha[3] = {0, 128, 255};
        return s == 3 ? alpha[x] : 200u;
    });
    page.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    TiffCodec codec;
    ASSERT_TRUE(DecodeBytes(MakeTiff(page), codec)) << codec.ErrorText();
    EXPECT_EQ(codec.AlphaAt(0, 0), 0);
    EXPECT_EQ(codec.AlphaAt(1, 0), 128);
    EXPECT_EQ(codec.AlphaAt(2, 0), 255);
    // Colours come back as stored, not multiplied by their alpha.
    for (int x = 0; x < 3; ++x) EXPECT_TRUE(SameColor(codec.ColorAt(x, 0), Gray(200))) << "x " << x;
}

// ---- Orientation ---------------------------------------------------------------------------

// The picture as seen: 3 wide, 2 high, every pixel different.
constexpr int kVisualWidth = 3;
constexpr int kVisualHeight = 2;

// Rows differ by 90 and columns by 30, giving the six levels 20, 50, 80, 110, 140, 170. Any
// misplaced pixel changes the level, and adding up to 2 for the RGB samples stays below 256.
int VisualLevel(int row, int column) { return 20 + row * 90 + column * 30; }

// Where stored line `r`, column `c` lies in the picture for each orientation value.
void VisualPosition(int orientation, int r, int c, int& row, int& column) {
    const int lastRow = kVisualHeight - 1;
    const int lastColumn = kVisualWidth - 1;
    switch (orientation) {
        case 2: row = r, column = lastColumn - c; break;
        case 3: row = lastRow - r, column = lastColumn - c; break;
        case 4: row = lastRow - r, column = c; break;
        case 5: row = c, column = r; break;
        case 6: row = c, column = lastColumn - r; break;
        case 7: row = lastRow - c, column = lastColumn - r; break;
        case 8: row = lastRow - c, column = r; break;
        default: row = r, column = c; break;
    }
}

TEST(TiffCodecTest, OrientationsOneToEightShowThePictureUpright) {
    for (const bool trueColor : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE((trueColor ? "RGB, orientation " : "grey, orientation ") + std::to_string(orientation));
            // Orientations 5 and above store the picture transposed, so the stored width and
            // height are exchanged.
            const bool swapped = orientation >= 5;
            const int storedWidth = swapped ? kVisualHeight : kVisualWidth;
            const int storedHeight = swapped ? kVisualWidth : kVisualHeight;
            TiffPage page = MakePage(storedWidth, storedHeight, 8, trueColor ? 3 : 1,
                                     trueColor ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK, [&](int c, int r, int s) {
                                         int row = 0;
                                         int column = 0;
                                         VisualPosition(orientation, r, c, row, column);
                                         // Adding the sample number gives red, green and blue
                                         // levels 1 apart, so a swapped channel order also fails
                                         // the match.
                                         return static_cast<std::uint32_t>(VisualLevel(row, column) + s);
                                     });
            page.orientation = static_cast<std::uint16_t>(orientation);
            TiffCodec codec;
            ASSERT_TRUE(DecodeBytes(MakeTiff(page), codec)) << codec.ErrorText();
            EXPECT_TRUE(MatchesPicture(codec, kVisualWidth, kVisualHeight, [&](int x, int y) {
                const int level = VisualLevel(y, x);
                return trueColor ? Rgb(level, level + 1, level + 2) : Gray(level);
            }, 0));
        }
    }
}

// ---- Pages, resolution, progress -------------------------------------------------------------

std::string ThreePages() {
    // Page i is (4 + i) x (2 + i) with levels i * 100 + x + y. Page 1 is therefore 5 x 3 from 100,
    // and page 2 is 6 x 4 from 200.
    std::vector<TiffPage> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(MakePage(4 + i, 2 + i, 8, 1, PHOTOMETRIC_MINISBLACK,
                                 [i](int x, int y, int) { return static_cast<std::uint32_t>(i * 100 + x + y); }));
    }
    return MakeTiff(pages);
}

TEST(TiffCodecTest, FrameIndexPicksThePageAndThePagesAreCounted) {
    const std::string bytes = ThreePages();
    TiffCodec third;
    ASSERT_TRUE(DecodeBytes(bytes, third, 2)) << third.ErrorText();
    EXPECT_EQ(third.FrameCount(), 3);
    EXPECT_TRUE(MatchesPicture(third, 6, 4, [](int x, int y) { return Gray(200 + x + y); }, 0));

    // One index past the last page and a negative index both fail with the same text.
    for (const int missing : {3, -1}) {
        TiffCodec codec;
        EXPECT_FALSE(DecodeBytes(bytes, codec, missing));
        EXPECT_STREQ(codec.ErrorText(), "Error: page not present in TIFF file");
    }
}

TEST(TiffCodecTest, LoadingAPageThroughTheDispatch) {
    TempDir folder;
    const std::string path = folder / "pages.tif";
    WriteFile(path, ThreePages());
    RasterImage image;
    // The index goes on the RasterImage before LoadFile so the dispatch passes it on. Page 1 is
    // the 5 x 3 one, and its recorded width matches.
    image.SetFrameIndex(1);
    ASSERT_TRUE(image.LoadFile(path.c_str(), ImageFormat::Tiff)) << image.ErrorText();
    EXPECT_EQ(image.FrameCount(), 3);
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.RecordedWidth(), 5);
    EXPECT_TRUE(MatchesPicture(image, 5, 3, [](int x, int y) { return Gray(100 + x + y); }, 0));
}

TEST(TiffCodecTest, ResolutionAndPosition) {
    struct Case {
        const char* name;
        float resolution;
        std::uint16_t unit;
        int expectedDpi;
    };
    // With no resolution tags the codec reports 72. 118.11 per centimetre times 2.54 is about
    // 299.9994, and only rounding turns that into 300. The position of 3.75 and 1.5 is expected as
    // offsets 3 and 1 whatever the resolution, so the fraction is dropped.
    const Case cases[] = {
        {"no resolution tags", 0, RESUNIT_INCH, 72},
        {"300 per inch", 300, RESUNIT_INCH, 300},
        {"118.11 per centimetre", 118.11f, RESUNIT_CENTIMETER, 300},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TiffPage page = MakePage(2, 2, 8, 1, PHOTOMETRIC_MINISBLACK, [](int, int, int) { return 9u; });
        page.xResolution = test.resolution;
        page.yResolution = test.resolution;
        page.resolutionUnit = test.unit;
        page.xPosition = 3.75f;
        page.yPosition = 1.5f;
        TiffCodec codec;
        ASSERT_TRUE(DecodeBytes(MakeTiff(page), codec)) << codec.ErrorText();
        EXPECT_EQ(codec.DpiX(), test.expectedDpi);
        EXPECT_EQ(codec.DpiY(), test.expectedDpi);
        EXPECT_EQ(codec.Attributes().frameOffsetX, 3);
        EXPECT_EQ(codec.Attributes().frameOffsetY, 1);
    }
}

TEST(TiffCodecTest, RowProgressFollowsTheBandsAndAnEarlierCancelIsForgotten) {
    TiffPage page = MakePage(4, 10, 8, 3, PHOTOMETRIC_RGB, [](int x, int y, int s) {
        return static_cast<std::uint32_t>(x + y * 10 + s);
    });
    // Three rows per strip over ten rows gives bands starting at rows 0, 3, 6 and 9, the last one
    // a single row.
    page.rowsPerStrip = 3;
    // A cancel requested before the decode begins must not stop it: the decode is still expected
    // to succeed in full.
    RequestTiffCancel(1);
    TiffCodec codec;
    ASSERT_TRUE(DecodeBytes(MakeTiff(page), codec)) << codec.ErrorText();
    // Bands start at rows 0, 3, 6 and 9; the last one read is the last one there is.
    EXPECT_EQ(TiffRowProgress(), 9);
    EXPECT_TRUE(MatchesPicture(codec, 4, 10, [](int x, int y) { return Rgb(x + y * 10, x + y * 10 + 1, x + y * 10 + 2); }, 0));
}

TEST(TiffCodecTest, TwoThreadsDecodingAtOnceEachGetTheirOwnResult) {
    const std::string good = MakeTiff(MakePage(8, 8, 8, 3, PHOTOMETRIC_RGB, [](int x, int y, int) {
        return static_cast<std::uint32_t>(x * y);
    }));
    // The first half of a valid file: its header reads but its data does not, so every decode of
    // it should fail.
    const std::string damaged = good.substr(0, good.size() / 2);
    int goodDecoded = 0;
    int damagedRefused = 0;
    // Each counter is written by one thread only and read after `join`. Any failure in either
    // count shows one decode's state reaching the other thread's.
    std::thread other([&] {
        for (int i = 0; i < 50; ++i) {
            TiffCodec codec;
            damagedRefused += !DecodeBytes(damaged, codec) ? 1 : 0;
        }
    });
    for (int i = 0; i < 50; ++i) {
        TiffCodec codec;
        goodDecoded += DecodeBytes(good, codec) && codec.Width() == 8 ? 1 : 0;
    }
    other.join();
    EXPECT_EQ(goodDecoded, 50);
    EXPECT_EQ(damagedRefused, 50);
}

// ---- Damaged and hostile input -----------------------------------------------------------------

// An 8-bit grey 4 x 4 page and a 4 x 4 RGB page with their pixels after the directory.
std::string HandMadeGray(const std::string& data, std::uint32_t width = 4, std::uint32_t height = 4,
                         std::uint32_t rowsPerStrip = 4) {
    // `width`, `height` and `rowsPerStrip` fill the entries tagged 256, 257 and 278. The defaults
    // give a 4 x 4 page in one 16-byte strip.
    return HandMadeTiff({{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {277, 3, 1},
                         {278, 4, rowsPerStrip}},
                        data);
}

std::string HandMadeRgb(const std::string& data) {
    // Same layout as HandMadeGray except the entries tagged 262 and 277 carry 2 and 3 instead of 1
    // and 1, making one strip of 48 bytes.
    return HandMadeTiff({{256, 4, 4}, {257, 4, 4}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2}, {277, 3, 3}, {278, 4, 4}},
                        data);
}

TEST(TiffCodecTest, DamagedInputFailsWithItsText) {
    // 16 bytes fill the 4 x 4 grey page and 48 fill the 4 x 4 RGB page, so the cases below can cut
    // pixel data short or make it too large for its own size.
    const std::string gray(16, '\x40');
    const std::string rgb(48, '\x40');
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"empty", "", "Error encountered while opening TIFF file"},
        {"header only", std::string("II*\0", 4), "Error encountered while opening TIFF file"},
        {"not a TIFF", "GIF89a\x01\x00\x01\x00", "Error encountered while opening TIFF file"},
        {"directory cut short", HandMadeGray(gray).substr(0, 40), "Error encountered while opening TIFF file"},
        {"grey pixels cut short", HandMadeGray(gray).substr(0, HandMadeGray(gray).size() - 6), "Corrupted TIFF file!"},
        {"RGB pixels cut short", HandMadeRgb(rgb).substr(0, HandMadeRgb(rgb).size() - 20), "Corrupted TIFF file!"},
        // libtiff refuses the directory, so no strip loop of 0 rows is ever started.
        {"rows per strip 0", HandMadeGray(gray, 4, 4, 0), "Error encountered while opening TIFF file"},
        {"width beyond the limit", HandMadeGray(gray, 70000, 1), "TIFF image dimensions out of range"},
        {"pixels beyond the byte limit", HandMadeGray(gray, 65535, 65535), "needs 4097 MB to read, more than the limit"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TiffCodec codec;
        EXPECT_FALSE(DecodeBytes(test.bytes, codec));
        EXPECT_STREQ(codec.ErrorText(), test.text);
    }
    // A null stream fails as well; no error text is checked for it.
    TiffCodec codec;
    EXPECT_FALSE(codec.DecodeStream(nullptr));
}

// libtiff may allocate what the decode's limit admits, however much: a batch run admits a
// file with its strips counted. Without a limit, what one picture may hold.
TEST(TiffCodecTest, LibtiffMayAllocateWhatTheDecodeAdmits) {
    // With no scope active the limit is kMaxImageBytes. Inside each scope it equals the admitted
    // amount, up to 9 GiB, so it is held in 64 bits.
    EXPECT_EQ(TiffAllocationLimit(), kMaxImageBytes);
    for (const std::int64_t admitted : {std::int64_t{1} << 20, std::int64_t{3} << 30, std::int64_t{9} << 30}) {
        const DecodeMemoryScope limit(admitted);
        EXPECT_EQ(TiffAllocationLimit(), admitted);
    }
}

// A 16-bit RGB page in one Deflate strip: its strip is twice its picture. Admitted with the
// header's reckoning it is made; admitted with less than its strip it names what it needs,
// never "Corrupted TIFF file!".
TEST(TiffCodecTest, AStripBeyondWhatTheDecodeAdmitsNamesTheMemoryItNeeds) {
    // At 6 bytes per pixel, one Deflate strip of all 200 rows unpacks to 360,000 bytes, twice the
    // 180,000 of the 24-bit picture.
    TiffPage page = MakePage(300, 200, 16, 3, PHOTOMETRIC_RGB, [](int x, int y, int s) { return (x * 97 + y * 31 + s * 5000) % 65536; });
    page.compression = COMPRESSION_ADOBE_DEFLATE;
    page.rowsPerStrip = 200;
    const std::string bytes = MakeTiff(page);
    ImageStream headerStream(static_cast<const void*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    const std::optional<ImageHeader> header = TiffCodec::ReadHeader(&headerStream);
    ASSERT_TRUE(header.has_value());
    // ReadHeader's estimate of decoder memory must cover at least the whole unpacked strip.
    EXPECT_GE(header->decoderBytes, 300 * 200 * 6);
    TiffCodec unlimited;
    ASSERT_TRUE(DecodeBytes(bytes, unlimited)) << unlimited.ErrorText();
    // 180,000 bytes at three per pixel plus 60,000 at one per pixel.
    const std::int64_t picture = 300 * 3 * 200 + 300 * 200;
    {
        // Admitting the picture, the header's estimate and 256 KiB more must let the decode finish
        // with the same bytes as the decode with no limit.
        const DecodeMemoryScope admitted(picture + header->decoderBytes + (std::int64_t{256} << 10));
        TiffCodec codec;
        ASSERT_TRUE(DecodeBytes(bytes, codec)) << codec.ErrorText();
        ASSERT_EQ(codec.DibBytes(), unlimited.DibBytes());
        EXPECT_EQ(std::memcmp(codec.Dib(), unlimited.Dib(), static_cast<std::size_t>(codec.DibBytes())), 0);
    }
    {
        // One byte less than a single unpacked strip. The decode must stop with a memory message,
        // not a corruption message.
        const DecodeMemoryScope tooLittle(300 * 200 * 6 - 1);
        TiffCodec codec;
        EXPECT_FALSE(DecodeBytes(bytes, codec));
        // The picture (180,000 bytes), the band (240,000), the strip and its raw copy (720,000).
        EXPECT_STREQ(codec.ErrorText(), "needs 2 MB to read, more than the limit");
    }
}

TEST(TiffCodecTest, HandMadeFilesDecode) {
    std::string gray;
    // Levels 0, 16, ..., 240 in raster order from the top row, so pixel (x, y) expects (y * 4 + x)
    // * 16.
    for (int i = 0; i < 16; ++i) gray.push_back(static_cast<char>(i * 16));
    TiffCodec codec;
    ASSERT_TRUE(DecodeBytes(HandMadeGray(gray), codec)) << codec.ErrorText();
    EXPECT_TRUE(MatchesPicture(codec, 4, 4, [](int x, int y) { return Gray((y * 4 + x) * 16); }, 0));
}

// The band reader gives what libtiff's whole-image RGBA reader gives, whatever the page's
// strips or tiles, for every page it takes (unassociated alpha apart: the codec keeps such
// colours as stored).
TEST(TiffCodecTest, BandsGiveWhatTheWholeImageReaderGives) {
    for (const ReadCase& test : ReadCases()) {
        // Only 24-bit cases without alpha are compared. Other depths report palette or grey
        // images, and unassociated alpha colours are kept as stored.
        if (test.expectedBits != 24 || test.expectedAlpha) continue;
        SCOPED_TRACE(test.name);
        TiffPage page = test.page;
        // Contiguous, untiled, non-JPEG pages get 2-row strips. Tiled, separate-plane and JPEG
        // pages keep the layout their case chose.
        if (page.tileSize == 0 && page.planar == PLANARCONFIG_CONTIG && page.compression != COMPRESSION_JPEG) {
            page.rowsPerStrip = 2;  // several bands, the last one short
        }
        const std::string bytes = MakeTiff(page);
        TiffCodec codec;
        ASSERT_TRUE(DecodeBytes(bytes, codec)) << codec.ErrorText();

        TempDir folder;
        WriteFile(folder / "page.tif", bytes);
        TIFF* tiff = TIFFOpen((folder / "page.tif").c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        std::vector<std::uint32_t> raster(static_cast<std::size_t>(page.width) * page.height);
        // Bottom row first, as the image stores its rows.
        const int read = TIFFReadRGBAImage(tiff, page.width, page.height, raster.data(), 1);
        TIFFClose(tiff);
        ASSERT_EQ(read, 1);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            for (std::uint32_t x = 0; x < page.width; ++x) {
                const std::uint32_t pixel = raster[std::size_t{y} * page.width + x];
                const RGBQUAD ours = codec.ColorAt(static_cast<int>(x), static_cast<int>(y));
                // Both sides are indexed bottom row first, so raster row y is compared with the
                // codec's stored row y, exactly.
                ASSERT_TRUE(SameColor(ours, Rgb(TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel))))
                    << "(" << x << ", " << y << ") is " << Describe(ours);
            }
        }
    }
}

TEST(TiffCodecTest, BitsPastTheLastPixelAreCleared) {
    // One row of 7 one-bit pixels, all set, and the eighth bit of the byte set as well.
    const std::string bytes = HandMadeTiff(
        {{256, 4, 7}, {257, 4, 1}, {258, 3, 1}, {259, 3, 1}, {262, 3, 1}, {277, 3, 1}, {278, 4, 1}}, "\xFF");
    TiffCodec codec;
    ASSERT_TRUE(DecodeBytes(bytes, codec)) << codec.ErrorText();
    // The stored row must be 0xFE: seven set pixels and a cleared eighth bit.
    EXPECT_EQ(codec.Row(0)[0], 0xFE);
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    // Reads two hex digits at a time; an odd last digit is ignored by the `i + 1 < size` test.
    // std::stoi throws on a pair that is not hex.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Inputs the fuzzer found. Whatever decodes must write out and read back as the same
// picture, as the fuzz target demands.
TEST(TiffCodecTest, FuzzFindingsRoundTrip) {
    const char* const findings[] = {
        // A 7-pixel 1-bit page whose padding bits were set.
        "49492a00300000000600254a6f94b9de060b30557a9fc4e906163b6085aacff40621466b90b5daff062c51769bc0e50a0900"
        "0001030001000000070000000101030001000000050000000203000101000000080000000301030001000000058000000601"
        "030001000000010000001101040001000000080000001601030001000000050000001701040001000000280000001c010300"
        "010000000100000026010000000000000000000000000000000049492a00760000001400de2c25b9514a94766f6f9b944ac0"
        "b925e5de000a140be92130c446559f6b7a7a909f55b5c430dae90bff0816f4163bcf3b60aa60fe8508aa0103000100000005"
        "0000000201030001000000080000000301030001000000058000000601030001000000010000001101040001000000080000"
        "001601030001000000050000001701040001000000280000001c010300010000000100000026010000000000000000000000"
        "000000000049492a00760000001400de2c25b9514a94766f6f9b944ac0b925e5de000a140be92130c446559f6b7a7a909f55"
        "b5c430dae90bff0816f4163bcf3b60aa60fe8508aa60aacf3bcff416f41421ff0b46da306bb55590907ab56b9fda46c4ff21"
        "e9142c0a0051e52576c04a9b9b6fc07694e551b90a2cde0a0000010300010000000700000001010300010000000500000002"
        "01030003000000a4010000030103000100000060aacf3bcff416f41421ff0b46da306bb55590907ab56b9fda46c4ff21e914"
        "2c0a0051e52576c04a9b9b6fc07694e551b90a2cde0a00000103000100000007000000010103000100000005000000020103"
        "0003000000a40100000301030001000000058000000601030001000000020000001101040001000000b80000001501030001"
        "0000000300000016010300010000000500000017010400010000006e0000001c010300010000000100000000000000080008"
        "000800000000000000",
    };
    for (const char* hex : findings) {
        const std::string input = FromHex(hex);
        // Pages 0 and 1 of each input are tried. A page that fails to decode is skipped, but one
        // that decodes must encode and decode again.
        for (const int page : {0, 1}) {
            SCOPED_TRACE("page " + std::to_string(page));
            TiffCodec decoded;
            if (!DecodeBytes(input, decoded, page)) continue;
            ImageStream output(StreamKind::Memory);
            output.Open("", "w+b");
            TiffCodec encoder;
            encoder.AliasOf(&decoded);
            ASSERT_TRUE(encoder.EncodeStream(&output)) << encoder.ErrorText();
            TiffCodec reread;
            ASSERT_TRUE(DecodeBytes(std::string(reinterpret_cast<const char*>(output.Data()),
                                                static_cast<std::size_t>(output.UsedSize())), reread));
            ASSERT_EQ(decoded.BitsPerPixel(), reread.BitsPerPixel());
            // 24-bit pages are written as JPEG, so only palette and grey depths can be compared
            // byte for byte.
            if (decoded.BitsPerPixel() != 24) {
                EXPECT_EQ(Snapshot(decoded), Snapshot(reread));
            }
        }
    }
}

// ---- Writing ---------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    int bits;
    bool alpha;
    bool grayPalette;
    std::uint16_t photometric;
    std::uint16_t compression;
    std::uint16_t samples;
    std::uint32_t rowsPerStrip;
    int tolerance;
};

// 1-bit pages are written with CCITT G3, 8-bit pages with PackBits, and 24-bit pages as JPEG in
// 8-row strips with a fourth sample for alpha. "Black first" means palette entry 0 is black.
const WriteCase kWriteCases[] = {
    {"1 bit, black first", 1, false, true, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3, 1, 1, 0},
    {"1 bit, white first", 1, false, false, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 1, 1, 0},
    {"4-bit grey", 4, false, true, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 1, 0},
    {"4-bit colour", 4, false, false, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 1, 1, 0},
    {"8-bit grey", 8, false, true, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 1, 1, 0},
    {"8-bit colour", 8, false, false, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, 1, 1, 0},
    {"24 bits", 24, false, false, PHOTOMETRIC_RGB, COMPRESSION_JPEG, 3, 8, 10},
    {"24 bits with alpha", 24, true, false, PHOTOMETRIC_RGB, COMPRESSION_JPEG, 4, 8, 10},
};

// A picture for the case: grey palettes are the ramp a reader rebuilds, colour palettes
// distinct colours; 24-bit pictures smooth, so JPEG keeps them close.
std::unique_ptr<RasterImage> PictureFor(const WriteCase& test) {
    // 13 x 9 leaves padding at the end of each row at every depth, so any padding the writer
    // copies or drops shows up.
    auto image = std::make_unique<RasterImage>(13, 9, test.bits, ImageFormat::Bmp);
    const int entries = static_cast<int>(image->PaletteCount());
    for (int i = 0; i < entries; ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        if (test.bits == 1) {
            // A grey palette puts black at entry 0 and white at entry 1. Otherwise the order is
            // reversed, and the writer is expected to choose MinIsWhite.
            const int level = (i == 0) == test.grayPalette ? 0 : 255;
            image->SetPaletteRgba(index, level, level, level, 0);
        } else if (test.grayPalette) {
            // Step 255 / (entries - 1) is 17 for 16 entries and 1 for 256, the same ramp a grey
            // reader rebuilds.
            const auto level = static_cast<std::uint8_t>(i * (255 / (entries - 1)));
            image->SetPaletteRgba(index, level, level, level, 0);
        } else {
            const RGBQUAD color = PaletteColor(i);
            image->SetPaletteRgba(index, color.rgbRed, color.rgbGreen, color.rgbBlue, 0);
        }
    }
    // Zeroing the pixel block clears row padding, so Snapshot comparisons see only what the code
    // itself writes.
    std::memset(image->PixelBits(), 0, image->Header().biSizeImage);
    for (int y = 0; y < image->Height(); ++y) {
        for (int x = 0; x < image->Width(); ++x) {
            // 24-bit images have no palette entries and get direct colours. At the far corner
            // these are (130, 152, 164), all inside 0 to 255.
            if (entries != 0) {
                image->SetIndexAt(x, y, PatternIndex(x, y, static_cast<std::uint32_t>(entries)));
            } else {
                image->SetColorAt(x, y, Rgb(70 + x * 5, 120 + y * 4, 200 - x * 3));
            }
        }
    }
    if (test.alpha) AddPatternAlpha(*image);
    image->SetDpiX(150);
    image->SetDpiY(96);
    // Quality 95 keeps the JPEG loss of the 24-bit cases within their tolerance of 10.
    image->SetCompressionQuality(95);
    return image;
}

// Returns an empty string when encoding fails, which callers test with `empty()`. The aliased
// codec writes the caller's image, and WriterTagsForEveryDepth checks that the image is left as it
// was.
std::string Encode(RasterImage& image) {
    ImageStream stream(StreamKind::Memory);
    stream.Open("", "w+b");
    TiffCodec codec;
    codec.AliasOf(&image);
    if (!codec.EncodeStream(&stream)) return {};
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.UsedSize()));
}

// libtiff reads here by path, so the bytes go to a file in a temporary folder. `folder` is
// declared first, and the destructor closes `tiff` before the folder is destroyed.
struct TiffReader {
    TempDir folder;
    TIFF* tiff = nullptr;
    explicit TiffReader(const std::string& bytes) {
        WriteFile(folder / "read.tif", bytes);
        // `tiff` stays null if libtiff cannot open the file; every user asserts it is non-null
        // first.
        tiff = TIFFOpen((folder / "read.tif").c_str(), "r");
    }
    ~TiffReader() {
        if (tiff != nullptr) TIFFClose(tiff);
    }
    template <typename T>
    T Field(ttag_t tag) const {
        // Value-initialised, so a tag that is missing reads as zero; the result of TIFFGetField is
        // not checked.
        T value{};
        TIFFGetField(tiff, tag, &value);
        return value;
    }
};

TEST(TiffCodecTest, WriterTagsForEveryDepth) {
    for (const WriteCase& test : kWriteCases) {
        SCOPED_TRACE(test.name);
        auto image = PictureFor(test);
        const std::string before = Snapshot(*image);
        const std::string bytes = Encode(*image);
        ASSERT_FALSE(bytes.empty());
        // The encode must leave header, palette, pixels and alpha of the source image byte for
        // byte unchanged.
        EXPECT_EQ(Snapshot(*image), before) << "the encoder changed the caller's pixels";

        TiffReader reader(bytes);
        ASSERT_NE(reader.tiff, nullptr);
        EXPECT_EQ(reader.Field<std::uint32_t>(TIFFTAG_IMAGEWIDTH), 13u);
        EXPECT_EQ(reader.Field<std::uint32_t>(TIFFTAG_IMAGELENGTH), 9u);
        EXPECT_EQ(reader.Field<std::uint16_t>(TIFFTAG_PHOTOMETRIC), test.photometric);
        EXPECT_EQ(reader.Field<std::uint16_t>(TIFFTAG_COMPRESSION), test.compression);
        EXPECT_EQ(reader.Field<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL), test.samples);
        // 24-bit pictures are written as 8 bits per sample; palette and grey depths keep their
        // own.
        EXPECT_EQ(reader.Field<std::uint16_t>(TIFFTAG_BITSPERSAMPLE), test.bits == 24 ? 8 : test.bits);
        EXPECT_EQ(reader.Field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP), test.rowsPerStrip);
        EXPECT_EQ(reader.Field<std::uint16_t>(TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
        EXPECT_EQ(reader.Field<std::uint16_t>(TIFFTAG_PLANARCONFIG), PLANARCONFIG_CONTIG);
        EXPECT_EQ(reader.Field<std::uint16_t>(TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
        EXPECT_FLOAT_EQ(reader.Field<float>(TIFFTAG_XRESOLUTION), 150.0f);
        EXPECT_FLOAT_EQ(reader.Field<float>(TIFFTAG_YRESOLUTION), 96.0f);
        EXPECT_EQ(reader.Field<std::uint32_t>(TIFFTAG_SUBFILETYPE), 0u);
        if (test.photometric == PHOTOMETRIC_PALETTE) {
            std::uint16_t* red = nullptr;
            std::uint16_t* green = nullptr;
            std::uint16_t* blue = nullptr;
            ASSERT_TRUE(TIFFGetField(reader.tiff, TIFFTAG_COLORMAP, &red, &green, &blue));
            // Each colour-map entry is the 8-bit palette value times 257, so 255 is written as
            // 65535.
            for (int i = 0; i < (1 << test.bits); ++i) {
                const RGBQUAD color = PaletteColor(i);
                ASSERT_EQ(red[i], color.rgbRed * 257) << "entry " << i;
                ASSERT_EQ(green[i], color.rgbGreen * 257) << "entry " << i;
                ASSERT_EQ(blue[i], color.rgbBlue * 257) << "entry " << i;
            }
        }
        if (test.alpha) {
            std::uint16_t count = 0;
            std::uint16_t* kinds = nullptr;
            ASSERT_TRUE(TIFFGetField(reader.tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds));
            ASSERT_EQ(count, 1);
            EXPECT_EQ(kinds[0], EXTRASAMPLE_UNASSALPHA);
        }
    }
}

TEST(TiffCodecTest, RoundTripsEveryWritableDepth) {
    for (const WriteCase& test : kWriteCases) {
        SCOPED_TRACE(test.name);
        auto image = PictureFor(test);
        TiffCodec decoded;
        ASSERT_TRUE(DecodeBytes(Encode(*image), decoded)) << decoded.ErrorText();
        EXPECT_EQ(decoded.DpiX(), 150);
        EXPECT_EQ(decoded.DpiY(), 96);
        // Palette and grey depths must come back identical. 24-bit pictures go through JPEG and
        // are compared within the tolerance, alpha included.
        if (test.bits != 24) {
            EXPECT_TRUE(SamePicture(*image, decoded));
            continue;
        }
        EXPECT_TRUE(MatchesPicture(decoded, 13, 9, [&](int x, int y) { return TopDown(*image, x, y); }, test.tolerance));
        ASSERT_EQ(decoded.HasAlphaPlane(), test.alpha);
        for (int y = 0; test.alpha && y < 9; ++y) {
            for (int x = 0; x < 13; ++x) EXPECT_NEAR(decoded.AlphaAt(x, y), image->AlphaAt(x, y), test.tolerance);
        }
    }
}

// Entries (i, i, i) are grey but not the 4-bit ramp (i * 17) a MinIsBlack reader rebuilds.
TEST(TiffCodecTest, AFourBitPaletteOfDarkGreysKeepsItsColours) {
    RasterImage image(5, 2, 4, ImageFormat::Bmp);
    FillPattern(image);
    // Entries (i, i, i) for i up to 15 are grey but far darker than the i * 17 ramp. SamePicture
    // passes only if the written file keeps these exact colours.
    for (int i = 0; i < 16; ++i) {
        image.SetPaletteRgba(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                             static_cast<std::uint8_t>(i), 0);
    }
    TiffCodec decoded;
    ASSERT_TRUE(DecodeBytes(Encode(image), decoded)) << decoded.ErrorText();
    EXPECT_TRUE(SamePicture(image, decoded));
}

// Pillow reads the written files as a second opinion on the writer.
TEST(TiffCodecTest, AnIndependentReaderSeesTheSamePicture) {
    KELVARA_REQUIRE_PILLOW();
    const std::string& python = PillowInterpreter();
    TempDir folder;
    for (const WriteCase& test : kWriteCases) {
        SCOPED_TRACE(test.name);
        auto image = PictureFor(test);
        const std::string path = folder / "written.tif";
        const std::string dump = folder / "pixels.bin";
        WriteFile(path, Encode(*image));
        // Pillow converts each written file to RGBA and dumps the bytes from the top row down,
        // four per pixel, which is why the size must be 13 * 9 * 4.
        const ProcessResult run = RunProcess(
            {python, "-c",
             "from PIL import Image; import sys; "
             "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())",
             path, dump});
        ASSERT_TRUE(run.ExitedWith(0)) << run.Describe() << "\n" << run.errors;
        const std::string pixels = ReadFile(dump);
        ASSERT_EQ(pixels.size(), 13u * 9u * 4u);
        EXPECT_TRUE(MatchesPicture(*image, 13, 9, [&](int x, int y) {
            // Dump row y is compared with the source through MatchesPicture's top-down reading,
            // with the case's JPEG tolerance.
            const auto* p = reinterpret_cast<const std::uint8_t*>(pixels.data()) + (y * 13 + x) * 4;
            return Rgb(p[0], p[1], p[2]);
        }, test.tolerance));
    }
}

TEST(TiffCodecTest, WritingFailuresAreReported) {
    RasterImage image(4, 4, 8, ImageFormat::Bmp);
    TiffCodec codec;
    codec.AliasOf(&image);
    // A null stream is refused before anything is written.
    EXPECT_FALSE(codec.EncodeStream(nullptr));
    EXPECT_STREQ(codec.ErrorText(), "invalid file pointer");

    RasterImage empty;
    TiffCodec emptyCodec;
    emptyCodec.AliasOf(&empty);
    ImageStream stream(StreamKind::Memory);
    stream.Open("", "w+b");
    // An image with no pixels cannot be saved and gives the general save error.
    EXPECT_FALSE(emptyCodec.EncodeStream(&stream));
    EXPECT_STREQ(emptyCodec.ErrorText(), "Error saving TIFF file");

    // A caller's block that cannot hold the file.
    char small[16];
    // A 16-byte caller block cannot hold the file. The same codec is used again after its earlier
    // failure and reports the save error again.
    ImageStream tooSmall(static_cast<void*>(small), 16);
    EXPECT_FALSE(codec.EncodeStream(&tooSmall));
    EXPECT_STREQ(codec.ErrorText(), "Error saving TIFF file");
}

// ---- Several pages -------------------------------------------------------------------------

TEST(TiffCodecTest, EveryPageOfAMultipageSaveIsWrittenNumberedAndNamed) {
    RasterImage gray(5, 4, 8, ImageFormat::Bmp);
    gray.SetGrayRamp();
    FillPattern(gray);
    gray.SetGrayRamp();
    RasterImage color(3, 2, 24, ImageFormat::Bmp);
    FillPattern(color);
    color.SetCompressionQuality(100);
    // A 9-pixel 1-bit page, so its row ends in padding, with palette entry 0 black and entry 1
    // white.
    RasterImage mono(9, 3, 1, ImageFormat::Bmp);
    FillPattern(mono);
    mono.SetPaletteRgba(0, 0, 0, 0, 0);
    mono.SetPaletteRgba(1, 255, 255, 255, 0);
    RasterImage* frames[] = {&gray, &color, &mono};

    // Memory, and a file opened only for writing, which libtiff cannot read back.
    TempDir folder;
    const std::string path = folder / "pages.tif";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ImageStream fileStream(file);
    TiffCodec fileCodec;
    ASSERT_TRUE(fileCodec.EncodeFrames(&fileStream, frames, 3)) << fileCodec.ErrorText();
    std::fclose(file);
    ImageStream memory(StreamKind::Memory);
    memory.Open("", "w+b");
    TiffCodec memoryCodec;
    ASSERT_TRUE(memoryCodec.EncodeFrames(&memory, frames, 3)) << memoryCodec.ErrorText();
    const std::string fromMemory(reinterpret_cast<const char*>(memory.Data()), static_cast<std::size_t>(memory.UsedSize()));

    // The file output and the memory output are checked the same way: three directories, page
    // numbers 1 to 3 of 3, names "Page n", and page type on each.
    for (const std::string& bytes : {ReadFile(path), fromMemory}) {
        TiffReader reader(bytes);
        ASSERT_NE(reader.tiff, nullptr);
        ASSERT_EQ(TIFFNumberOfDirectories(reader.tiff), 3u);
        for (int page = 0; page < 3; ++page) {
            SCOPED_TRACE("page " + std::to_string(page + 1));
            ASSERT_TRUE(TIFFSetDirectory(reader.tiff, static_cast<tdir_t>(page)));
            std::uint16_t number = 0;
            std::uint16_t count = 0;
            ASSERT_TRUE(TIFFGetField(reader.tiff, TIFFTAG_PAGENUMBER, &number, &count));
            EXPECT_EQ(number, page + 1);
            EXPECT_EQ(count, 3);
            EXPECT_STREQ(reader.Field<const char*>(TIFFTAG_PAGENAME), ("Page " + std::to_string(page + 1)).c_str());
            EXPECT_EQ(reader.Field<std::uint32_t>(TIFFTAG_SUBFILETYPE), static_cast<std::uint32_t>(FILETYPE_PAGE));

            TiffCodec decoded;
            ASSERT_TRUE(DecodeBytes(bytes, decoded, page)) << decoded.ErrorText();
            EXPECT_EQ(decoded.FrameCount(), 3);
            // Page 1 is 24-bit and so JPEG, compared within 12 levels despite quality 100. The
            // palette pages must match exactly.
            if (page == 1) {
                EXPECT_TRUE(MatchesPicture(decoded, 3, 2, [&](int x, int y) { return TopDown(color, x, y); }, 12));
            } else {
                EXPECT_TRUE(SamePicture(*frames[page], decoded));
            }
        }
    }
}

TEST(TiffCodecTest, MultipageArgumentsAreChecked) {
    RasterImage image(2, 2, 8, ImageFormat::Bmp);
    RasterImage* withHole[] = {&image, nullptr};
    ImageStream stream(StreamKind::Memory);
    stream.Open("", "w+b");
    struct Case {
        ImageStream* stream;
        RasterImage** images;
        int count;
        const char* text;
    };
    // The stream is checked before the image list. A null list and a count of 0 share one text,
    // and a null entry within the count gives "Bad image pointer".
    const Case cases[] = {
        {nullptr, withHole, 1, "invalid file pointer"},
        {&stream, nullptr, 1, "multipage TIFF, no images!"},
        {&stream, withHole, 0, "multipage TIFF, no images!"},
        {&stream, withHole, 2, "Bad image pointer"},
    };
    for (const Case& test : cases) {
        TiffCodec codec;
        EXPECT_FALSE(codec.EncodeFrames(test.stream, test.images, test.count));
        EXPECT_STREQ(codec.ErrorText(), test.text);
    }
}

TEST(TiffCodecTest, SavingAndMultipageSavingThroughTheDispatch) {
    TempDir folder;
    const std::string path = folder / "saved.tif";
    RasterImage image(6, 5, 8, ImageFormat::Bmp);
    FillPattern(image);
    // The dispatch saves and loads a single TIFF page, which must be unchanged.
    ASSERT_TRUE(image.SaveFile(path.c_str(), ImageFormat::Tiff)) << image.ErrorText();
    RasterImage loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str(), ImageFormat::Tiff)) << loaded.ErrorText();
    EXPECT_TRUE(SamePicture(image, loaded));

    RasterImage second(2, 7, 4, ImageFormat::Bmp);
    FillPattern(second);
    RasterImage* frames[] = {&image, &second};
    ImageStream stream(StreamKind::Memory);
    stream.Open("", "w+b");
    // A two-page save through RasterImage, then page 1 read back from the stream's memory through
    // DecodeMemory.
    ASSERT_TRUE(image.EncodeFrames(&stream, frames, 2, ImageFormat::Tiff)) << image.ErrorText();
    RasterImage page;
    page.SetFrameIndex(1);
    ASSERT_TRUE(page.DecodeMemory(stream.Data(), stream.UsedSize(), ImageFormat::Tiff)) << page.ErrorText();
    EXPECT_TRUE(SamePicture(second, page));
}

TEST(TiffCodecTest, SaveRgbByNameWritesTheSavedPath) {
    TempDir folder;
    RasterImage image(3, 2, 24, ImageFormat::Bmp);
    FillPattern(image);
    TiffCodec codec;
    codec.AliasOf(&image);
    // SaveRgbByName returns 0 before any path is set, and 6 once a path is set for this 3 x 2
    // picture. The written file must then decode to the same picture.
    EXPECT_EQ(codec.SaveRgbByName(), 0) << "no saved path yet";
    codec.SetSavedPath(folder / "rgb.tif");
    EXPECT_EQ(codec.SaveRgbByName(), 6);
    TiffCodec decoded;
    ASSERT_TRUE(DecodeBytes(ReadFile(folder / "rgb.tif"), decoded)) << decoded.ErrorText();
    EXPECT_TRUE(SamePicture(image, decoded));
}

}  // namespace
}  // namespace kelvara::test
