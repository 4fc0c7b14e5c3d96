/*
 * Tests the PNG codec against files that libpng writes from a PngFile description, whose samples
 * follow Sample. Decoded pictures are compared with ImageMagick's RGBA reading of the same bytes
 * when `convert` is present. Interlaced files are compared byte for byte with their plain twins.
 * Other tests check that declared sizes the data cannot hold are refused before allocating, and
 * that interlaced reading stays within a DecodeMemoryScope limit. On the encoding side, IHDR bytes
 * are read back, transparent index and palette alpha are mapped, alpha is scaled, and files load
 * and save through RasterImage's dispatch.
 */
#include "imaging/PngCodec.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/DecodeMemory.h"
#include "imaging/ImageStream.h"
#include "tests/imaging/CodecOracle.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/PngWriting.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// The size is odd, so at 1, 2 and 4 bits each row ends inside a byte: 13 pixels at 2 bits take 26
// bits.
constexpr int kWidth = 13;
constexpr int kHeight = 11;

// ---- Fixtures written with libpng -------------------------------------------------------

// A PNG file to write: its header, optional chunks and the rule its samples follow.
struct PngFile {
    const char* name;
    int colorType;
    int bitDepth;
    // Entries in PLTE. For palette files it also bounds the sample values, since Sample's maximum
    // is paletteSize - 1.
    int paletteSize = 0;
    // Palette files: the tRNS alphas. Grey and RGB files: a non-empty list makes the sample
    // value of pixel (0, 0) the transparent colour.
    std::vector<std::uint8_t> transparency = {};
    // Writes a bKGD chunk with the colour WritePng picks.
    bool background = false;
    // Writes the rows with Adam7 interlacing instead of in order.
    bool interlaced = false;
    // Ancillary chunks the codec skips: gAMA, pHYs, tEXt and sPLT.
    bool extraChunks = false;
    int width = kWidth;
    int height = kHeight;
};

// Grey and palette files have one channel, the default.
int ChannelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

// Every sample level of the depth appears; alpha runs through 0, the maximum and values
// between, so compositing and the alpha plane are both exercised.
int Sample(const PngFile& file, int x, int y, int channel) {
    // The largest sample: the last palette index, or 2^depth - 1 otherwise, such as 15 at 4 bits
    // and 65535 at 16.
    const int maximum = file.colorType == PNG_COLOR_TYPE_PALETTE ? file.paletteSize - 1 : (1 << file.bitDepth) - 1;
    // Only the last channel of the two alpha colour types is alpha.
    const bool alpha = (file.colorType & PNG_COLOR_MASK_ALPHA) != 0 && channel == ChannelsOf(file.colorType) - 1;
    if (alpha) {
        // As x + 2y steps through 0 to 3, pixels alternate between fully transparent, fully opaque
        // and two spread values below maximum + 1.
        const int kind = (x + 2 * y) % 4;
        return kind == 0 ? 0 : kind == 1 ? maximum : (x * 7919 + y * 104729) % (maximum + 1);
    }
    // At 16 bits the factor 251 moves differences into the high byte. Pixel (1, 0) channel 0 gives
    // 37 × 251 = 9287 = 0x2447, so reducing to 8 bits does not flatten the levels.
    return (x * 37 + y * 91 + channel * 53 + x * y * 7) * (file.bitDepth == 16 ? 251 : 1) % (maximum + 1);
}

std::vector<png_color> PaletteOf(const PngFile& file) {
    std::vector<png_color> palette(static_cast<std::size_t>(file.paletteSize));
    for (int i = 0; i < file.paletteSize; ++i) {
        // The casts keep the low byte, so entry 4 gets red 273 mod 256 = 17.
        palette[i] = png_color{static_cast<png_byte>(i * 67 + 5), static_cast<png_byte>(255 - i * 13),
                               static_cast<png_byte>(i * 29 + 100)};
    }
    return palette;
}

std::vector<std::uint8_t> PackedRow(const PngFile& file, int y) {
    const int channels = ChannelsOf(file.colorType);
    // For example, 13 pixels × 1 channel × 2 bits = 26 bits, which round up to 4 bytes.
    const std::size_t bits = static_cast<std::size_t>(file.width) * channels * file.bitDepth;
    std::vector<std::uint8_t> row((bits + 7) / 8, 0);
    std::size_t bit = 0;
    for (int x = 0; x < file.width; ++x) {
        for (int channel = 0; channel < channels; ++channel, bit += file.bitDepth) {
            const int value = Sample(file, x, y, channel);
            // 16-bit samples are stored high byte first, as PNG requires.
            if (file.bitDepth == 16) {
                row[bit / 8] = static_cast<std::uint8_t>(value >> 8);
                row[bit / 8 + 1] = static_cast<std::uint8_t>(value);
            } else {
                // Smaller depths are packed leftmost highest; at depth 8 the shift is 0 and the
                // byte is the sample.
                row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - file.bitDepth - bit % 8));
            }
        }
    }
    return row;
}

std::string WritePng(const PngFile& file) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // AppendToString gathers everything libpng writes into `bytes`.
    png_set_write_fn(png, &bytes, AppendToString, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(file.width), static_cast<png_uint_32>(file.height), file.bitDepth,
                 file.colorType,
                 file.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const std::vector<png_color> palette = PaletteOf(file);
    if (file.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), file.paletteSize);
    png_color_16 transparent{};
    // The transparent colour is the sample values of pixel (0, 0). Grey files use gray, and RGB
    // files use red, green and blue from channels 0 to 2.
    transparent.gray = static_cast<png_uint_16>(Sample(file, 0, 0, 0));
    transparent.red = transparent.gray;
    transparent.green = static_cast<png_uint_16>(Sample(file, 0, 0, 1));
    transparent.blue = static_cast<png_uint_16>(Sample(file, 0, 0, 2));
    if (!file.transparency.empty()) {
        if (file.colorType == PNG_COLOR_TYPE_PALETTE) {
            // One alpha per entry from entry 0; entries past the list stay opaque, as
            // PaletteTransparencyBecomesIndexOrPaletteAlpha expects.
            png_set_tRNS(png, info, file.transparency.data(), static_cast<int>(file.transparency.size()), nullptr);
        } else {
            png_set_tRNS(png, info, nullptr, 1, &transparent);
        }
    }
    if (file.background) {
        // A warm colour that no default could be mistaken for.
        const int shift = file.bitDepth == 16 ? 8 : 0;
        png_color_16 background{};
        background.red = static_cast<png_uint_16>(200 << shift);
        background.green = static_cast<png_uint_16>(120 << shift);
        background.blue = static_cast<png_uint_16>(40 << shift);
        // A third of the largest grey level: 85 at 8 bits, 5 at 4 bits.
        background.gray = static_cast<png_uint_16>(((1 << file.bitDepth) - 1) / 3);
        png_set_bKGD(png, info, &background);
    }
    png_text text{};
    png_sPLT_entry entries[2] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
    png_sPLT_t suggested{};
    if (file.extraChunks) {
        png_set_gAMA(png, info, 0.45455);
        // 3780 pixels a metre is about 96 dpi; DecodesEveryShapeLikeImageMagick still expects 72.
        png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("written by the test");
        png_set_text(png, info, &text, 1);
        suggested.name = const_cast<char*>("suggested");
        suggested.depth = 8;
        suggested.entries = entries;
        suggested.nentries = 2;
        png_set_sPLT(png, info, &suggested, 1);
    }
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<png_bytep> pointers;
    for (int y = 0; y < file.height; ++y) rows.push_back(PackedRow(file, y));
    for (auto& row : rows) pointers.push_back(row.data());
    // Keeps the result, because the write struct has to be destroyed either way.
    const bool written = WritePngRows(png, info, pointers.data());
    png_destroy_write_struct(&png, &info);
    // A failed write fails the test, but whatever bytes were written are still returned.
    EXPECT_TRUE(written) << file.name;
    return bytes;
}

// ---- ImageMagick as the independent reader ----------------------------------------------

bool MagickAvailable() { return RunProcess({"convert", "-version"}).ExitedWith(0); }

// Skips the test when `convert -version` does not exit with 0.
#define KELVARA_REQUIRE_MAGICK()                                       \
    do {                                                               \
        if (!MagickAvailable()) GTEST_SKIP() << "ImageMagick absent"; \
    } while (false)

// ImageMagick's reading of a PNG: 8-bit RGBA, top row first.
std::vector<std::uint8_t> MagickRgba(const std::string& png) {
    TempDir folder;
    const std::string path = folder / "file.png";
    WriteFile(path, png);
    // "png:" makes ImageMagick read the file as PNG. "-depth 8 rgba:-" writes raw 8-bit RGBA, top
    // row first, to standard output.
    const ProcessResult run = RunProcess({"convert", "png:" + path, "-depth", "8", "rgba:-"});
    return std::vector<std::uint8_t>(run.output.begin(), run.output.end());
}

// The decoded picture against ImageMagick's RGBA. Where the codec keeps no alpha, the
// expected colour is ImageMagick's composited over `background`; palette alpha is compared
// with the entries' reserved bytes.
::testing::AssertionResult MatchesMagick(const RasterImage& image, const std::vector<std::uint8_t>& rgba,
                                         RGBQUAD background, int tolerance) {
    // Output that is empty or the wrong size from a failed convert run is caught here before any
    // pixel is read.
    if (rgba.size() != static_cast<std::size_t>(image.Width()) * image.Height() * 4) {
        return ::testing::AssertionFailure() << "ImageMagick read " << rgba.size() / 4 << " pixels";
    }
    const bool paletteAlpha = image.Attributes().paletteAlpha != 0;
    for (int row = 0; row < image.Height(); ++row) {
        for (int x = 0; x < image.Width(); ++x) {
            const std::uint8_t* theirs = rgba.data() + (static_cast<std::size_t>(row) * image.Width() + x) * 4;
            // ImageMagick counts rows from the top and the DIB from the bottom, so the top row is
            // y = height - 1.
            const int y = image.Height() - 1 - row;
            const RGBQUAD colour = image.ColorAt(x, y);
            const int alpha = theirs[3];
            // Compositing is expected only when the image keeps alpha in none of its three forms:
            // no alpha plane, no palette alpha and no transparent index.
            const bool composited = !image.HasAlphaPlane() && !paletteAlpha && image.TransparentIndex() < 0;
            const int backgroundLevels[3] = {background.rgbRed, background.rgbGreen, background.rgbBlue};
            const int ours[3] = {colour.rgbRed, colour.rgbGreen, colour.rgbBlue};
            for (int channel = 0; channel < 3; ++channel) {
                // For 100 at alpha 128 over 192, (12800 + 24384 + 127) / 255 = 146. The +127
                // rounds to the nearest level.
                const int expected = composited ? (theirs[channel] * alpha + backgroundLevels[channel] * (255 - alpha) + 127) / 255
                                                : theirs[channel];
                if (std::abs(ours[channel] - expected) > tolerance) {
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << row << " from the top) channel "
                                                         << "RGB"[channel] << ": ours " << ours[channel] << ", expected "
                                                         << expected;
                }
            }
            // Later sources override earlier ones. A pixel on the transparent index counts as
            // alpha 0 even if its palette entry says otherwise.
            int ourAlpha = 255;
            if (image.HasAlphaPlane()) ourAlpha = image.AlphaAt(x, y);
            if (paletteAlpha) ourAlpha = image.GetPaletteQuad(image.IndexAt(x, y)).rgbReserved;
            if (image.TransparentIndex() >= 0 && image.IndexAt(x, y) == image.TransparentIndex()) ourAlpha = 0;
            // A composited picture has no alpha of its own to compare.
            if (!composited && std::abs(ourAlpha - alpha) > tolerance) {
                return ::testing::AssertionFailure() << "alpha at (" << x << ", " << row << " from the top): ours "
                                                     << ourAlpha << ", ImageMagick's " << alpha;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

bool Decode(const std::string& bytes, RasterImage& image, std::string* error = nullptr) {
    return DecodeFromBytes<PngCodec>(bytes, image, error);
}

// Pixels, palette and alpha plane byte for byte.
::testing::AssertionResult SameBlock(const RasterImage& a, const RasterImage& b) {
    // Sizes are compared first, so memcmp never reads past the shorter block.
    if (a.DibBytes() != b.DibBytes() || std::memcmp(a.Dib(), b.Dib(), static_cast<std::size_t>(a.DibBytes())) != 0) {
        return ::testing::AssertionFailure() << "pixel blocks differ";
    }
    if (a.HasAlphaPlane() != b.HasAlphaPlane()) return ::testing::AssertionFailure() << "one has an alpha plane";
    // The alpha plane holds one byte per pixel.
    const auto plane = static_cast<std::size_t>(a.Width()) * a.Height();
    if (a.HasAlphaPlane() && std::memcmp(a.AlphaPlane(), b.AlphaPlane(), plane) != 0) {
        return ::testing::AssertionFailure() << "alpha planes differ";
    }
    return ::testing::AssertionSuccess();
}

RGBQUAD Grey(int level) { return Rgb(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level)); }

// ---- Decoding -----------------------------------------------------------------------------

struct DecodeCase {
    PngFile file;
    // Bits per pixel the decoder should give: 2-bit grey widens to 4, 16-bit grey narrows to 8,
    // and RGB shapes give 24.
    int depth;
    // Whether alpha is kept as a plane rather than composited into the colours.
    bool alphaPlane;
    RGBQUAD background;  // what alpha and tRNS colours are composited over
    // Levels a channel may differ by; only the 16-bit cases, which are reduced to 8 bits, and the
    // composited grey+alpha cases allow 1 or 2.
    int tolerance;
};

std::vector<DecodeCase> DecodeCases() {
    const RGBQUAD lightGrey = Grey(192);
    const RGBQUAD warm = Rgb(200, 120, 40);
    // 8-bit RGBA keeps a plane while 16-bit RGBA is composited, and 8-bit grey+alpha is composited
    // into 8 bits while 16-bit grey+alpha becomes 24 bits with a plane. Cases with a bKGD chunk
    // are composited over its warm colour instead of light grey.
    return {
        {{"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1}, 1, false, lightGrey, 0},
        {{"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2}, 4, false, lightGrey, 0},
        {{"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4}, 4, false, lightGrey, 0},
        {{"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8}, 8, false, lightGrey, 0},
        {{"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16}, 8, false, lightGrey, 1},
        {{"palette 1-bit", PNG_COLOR_TYPE_PALETTE, 1, 2}, 1, false, lightGrey, 0},
        {{"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, 4}, 4, false, lightGrey, 0},
        {{"palette 4-bit of 11 colours", PNG_COLOR_TYPE_PALETTE, 4, 11}, 4, false, lightGrey, 0},
        {{"palette 8-bit", PNG_COLOR_TYPE_PALETTE, 8, 256}, 8, false, lightGrey, 0},
        {{"palette with one transparent entry", PNG_COLOR_TYPE_PALETTE, 8, 200, {0}}, 8, false, lightGrey, 0},
        {{"palette with several alphas", PNG_COLOR_TYPE_PALETTE, 4, 16, {0, 128, 255, 7, 64}}, 4, false, lightGrey, 0},
        {{"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8}, 24, false, lightGrey, 0},
        {{"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16}, 24, false, lightGrey, 1},
        {{"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8}, 24, true, lightGrey, 0},
        {{"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16}, 24, false, lightGrey, 2},
        {{"RGBA 16-bit over its bKGD", PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, {}, true}, 24, false, warm, 2},
        {{"grey+alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8}, 8, false, lightGrey, 1},
        {{"grey+alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16}, 24, true, lightGrey, 1},
        {{"grey 8-bit with a transparent level", PNG_COLOR_TYPE_GRAY, 8, 0, {1}}, 8, false, lightGrey, 0},
        {{"grey+alpha 8-bit with gAMA, pHYs, tEXt and sPLT", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, {}, false, false, true},
         8, false, lightGrey, 1},
        // Two bits cannot hold 192: the nearest level, 170, stands in.
        {{"grey 2-bit with a transparent level", PNG_COLOR_TYPE_GRAY, 2, 0, {1}}, 4, false, Grey(170), 0},
        {{"RGB 8-bit with a transparent colour", PNG_COLOR_TYPE_RGB, 8, 0, {1}}, 24, false, lightGrey, 0},
        {{"RGB 8-bit with a transparent colour and bKGD", PNG_COLOR_TYPE_RGB, 8, 0, {1}, true}, 24, false, warm, 0},
    };
}

TEST(PngCodec, DecodesEveryShapeLikeImageMagick) {
    KELVARA_REQUIRE_MAGICK();
    for (const DecodeCase& test : DecodeCases()) {
        SCOPED_TRACE(test.file.name);
        const std::string bytes = WritePng(test.file);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(Decode(bytes, image, &error)) << error;
        EXPECT_EQ(image.Width(), kWidth);
        EXPECT_EQ(image.Height(), kHeight);
        EXPECT_EQ(image.BitsPerPixel(), test.depth);
        EXPECT_EQ(image.HasAlphaPlane(), test.alphaPlane);
        // The colour type follows from the other two: a plane means RgbAlpha, 24 bits without one
        // means Rgb, and anything else is paletted.
        EXPECT_EQ(image.GetColorType(), test.alphaPlane ? ColorType::RgbAlpha : test.depth == 24 ? ColorType::Rgb : ColorType::Paletted);
        EXPECT_EQ(image.Format(), ImageFormat::Png);
        // The file's resolution is not taken over.
        EXPECT_EQ(image.DpiX(), 72);
        EXPECT_TRUE(MatchesMagick(image, MagickRgba(bytes), test.background, test.tolerance));
    }
}

// An interlaced file gives the very same picture as its plain twin, its passes read into the
// picture: every shape, and sizes where some passes hold no pixel or a row ends mid-byte.
TEST(PngCodec, InterlacedFilesGiveThePictureOfTheirPlainTwin) {
    // At 1 x 1 only the first Adam7 pass holds a pixel. 3 x 2 leaves the passes that start at
    // column 4 empty, and 10 x 9 ends rows inside a byte at low depths.
    const SIZE sizes[] = {{kWidth, kHeight}, {1, 1}, {3, 2}, {10, 9}};
    for (const DecodeCase& test : DecodeCases()) {
        for (const SIZE size : sizes) {
            SCOPED_TRACE(std::string(test.file.name) + " " + std::to_string(size.cx) + " x " + std::to_string(size.cy));
            // Each case keeps its colour type, depth and chunks; only the size changes, and then
            // only interlacing sets the twins apart.
            PngFile plain = test.file;
            plain.width = size.cx;
            plain.height = size.cy;
            PngFile interlaced = plain;
            interlaced.interlaced = true;
            RasterImage image;
            RasterImage twin;
            std::string error;
            ASSERT_TRUE(Decode(WritePng(plain), image, &error)) << error;
            ASSERT_TRUE(Decode(WritePng(interlaced), twin, &error)) << error;
            EXPECT_EQ(twin.BitsPerPixel(), test.depth);
            // Pixels, palette and any alpha plane must match byte for byte, not just look alike.
            EXPECT_TRUE(SameBlock(image, twin));
        }
    }
}

// An interlaced picture takes no more memory to read than its plain twin: the passes go into
// the picture, never into a second copy of it beside it.
TEST(PngCodec, AnInterlacedPictureIsReadWithinItsPicturesMemory) {
    // 400 x 300 RGBA, large enough that a second copy of the picture would stand out against the
    // limit.
    PngFile file{"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8};
    file.width = 400;
    file.height = 300;
    RasterImage plain;
    ASSERT_TRUE(Decode(WritePng(file), plain));
    file.interlaced = true;
    const std::string bytes = WritePng(file);
    ImageStream headerStream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    const std::optional<ImageHeader> header = PngCodec::ReadHeader(&headerStream);
    ASSERT_TRUE(header.has_value());
    // The decoder's own working memory stays below eight rows of RGBA, 8 × 400 × 4 = 12800 bytes.
    EXPECT_LT(header->decoderBytes, 8 * 400 * 4);

    // The picture and its alpha plane with a few rows to spare; a second picture would not fit.
    const std::int64_t picture = 400 * 3 * 300 + 400 * 300;
    RasterImage interlaced;
    std::string error;
    {
        // The scope's limit covers only the decode inside these braces.
        const DecodeMemoryScope limit(picture + 64 * 1024);
        ASSERT_TRUE(Decode(bytes, interlaced, &error)) << error;
        EXPECT_FALSE(limit.Exceeded());
    }
    EXPECT_TRUE(SameBlock(plain, interlaced));
}

TEST(PngCodec, PaletteTransparencyBecomesIndexOrPaletteAlpha) {
    RasterImage single;
    // A single entry of alpha 0 becomes the transparent index, with no palette alpha.
    ASSERT_TRUE(Decode(WritePng({"one entry", PNG_COLOR_TYPE_PALETTE, 8, 200, {0}}), single));
    EXPECT_EQ(single.TransparentIndex(), 0);
    EXPECT_EQ(single.Attributes().paletteAlpha, 0);

    RasterImage several;
    ASSERT_TRUE(Decode(WritePng({"several", PNG_COLOR_TYPE_PALETTE, 4, 16, {0, 128, 255, 7, 64}}), several));
    EXPECT_EQ(several.TransparentIndex(), -1);
    EXPECT_EQ(several.Attributes().paletteAlpha, 1);
    // The five tRNS alphas, then 255 for the 11 entries the chunk leaves out.
    const std::uint8_t expected[16] = {0, 128, 255, 7, 64, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(several.GetPaletteQuad(static_cast<std::uint8_t>(i)).rgbReserved, expected[i]) << i;

    // One entry that is only half transparent is palette alpha too.
    RasterImage half;
    // Only a fully transparent single entry becomes an index; alpha 100 is kept in the entry's
    // reserved byte.
    ASSERT_TRUE(Decode(WritePng({"half", PNG_COLOR_TYPE_PALETTE, 8, 4, {100}}), half));
    EXPECT_EQ(half.TransparentIndex(), -1);
    EXPECT_EQ(half.Attributes().paletteAlpha, 1);
    EXPECT_EQ(half.GetPaletteQuad(0).rgbReserved, 100);
    EXPECT_EQ(half.GetPaletteQuad(3).rgbReserved, 255);
}

TEST(PngCodec, GreyFilesGetTheirLevelsAsPalette) {
    RasterImage twoBit;
    ASSERT_TRUE(Decode(WritePng({"2-bit", PNG_COLOR_TYPE_GRAY, 2}), twoBit));
    // The four 2-bit levels spread evenly over 0 to 255, in steps of 85.
    const int levels[4] = {0, 85, 170, 255};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameColor(twoBit.GetPaletteQuad(static_cast<std::uint8_t>(i)), Grey(levels[i]))) << i;

    RasterImage sixteenBit;
    ASSERT_TRUE(Decode(WritePng({"16-bit", PNG_COLOR_TYPE_GRAY, 16}), sixteenBit));
    EXPECT_EQ(sixteenBit.BitsPerPixel(), 8);
    EXPECT_TRUE(sixteenBit.HasGrayPalette());
}

TEST(PngCodec, OpaqueAlphaFileKeepsItsBackgroundColour) {
    RasterImage image;
    // An 8-bit file writes bKGD without the 16-bit shift, so the stored colour reads back as 200,
    // 120, 40.
    ASSERT_TRUE(Decode(WritePng({"RGBA with bKGD", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, {}, true}), image));
    ASSERT_TRUE(image.HasAlphaPlane());
    EXPECT_TRUE(SameColor(image.Attributes().backgroundColor, Rgb(200, 120, 40)));
}

TEST(PngCodec, ExpandTwoBitRowWidensInPlace) {
    // Widths that end on every position within a byte of the source.
    for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 13}) {
        SCOPED_TRACE(width);
        std::vector<int> values;
        // Sized for the widened row, one 4-bit nibble per pixel, plus a byte. The packed 2-bit
        // source fills only its first (width + 3) / 4 bytes.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width + 1) / 2 + 1, 0);
        for (int x = 0; x < width; ++x) {
            values.push_back((x * 3 + 1) % 4);
            // Source pixels are packed leftmost highest, with pixel x at shift 6 - 2 × (x % 4).
            row[x / 4] |= static_cast<std::uint8_t>(values.back() << (6 - 2 * (x % 4)));
        }
        PngCodec::ExpandTwoBitRow(row.data(), width);
        // Even pixels land in the high nibble and odd pixels in the low one; for example, pixel
        // 1's value 0 sits in the low nibble of byte 0.
        for (int x = 0; x < width; ++x) EXPECT_EQ((row[x / 2] >> ((x % 2) != 0 ? 0 : 4)) & 0x0F, values[x]) << x;
    }
}

// ---- Failures -----------------------------------------------------------------------------

TEST(PngCodec, DamagedInputFailsWithTheFixedText) {
    const std::string good = WritePng({"RGB", PNG_COLOR_TYPE_RGB, 8});
    std::string badCrc = good;
    // Byte 30 is the second byte of IHDR's CRC (bytes 29 to 32), so the header fields stay
    // plausible but the check fails.
    badCrc[30] = static_cast<char>(badCrc[30] ^ 0x01);  // inside IHDR
    // An ancillary chunk whose length field claims 1.9 GB (found by fuzzing): refused
    // without allocating it.
    const std::string hugeChunk =
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x01\x03\0\0\0\xa7\xba\xf4\x59", 33) +
        std::string("\0\0\0\x06ssssssssssssss", 18) + "sssssPLTE" + std::string("\xff\0\0\x08\0\xff", 6) +
        std::string("\x6c\xa1\xfd\x8e\0\0\0\x0cIDAT\x08\xd7\x63\x60\x60\0\xf4\x70\0\0\0\x44\0\x41\x46\xac\x77\x94", 28);
    // Every damaged input gets the same fixed text, whatever part is broken.
    const std::vector<std::pair<const char*, std::string>> inputs = {
        {"empty", std::string()},
        {"not a PNG", std::string("GIF89a\x01\0\x01\0\0\0\0;", 14)},
        {"signature only", good.substr(0, 8)},
        {"cut inside the header", good.substr(0, 20)},
        {"cut inside the pixels", good.substr(0, good.size() / 2)},
        {"header CRC wrong", badCrc},
        {"huge chunk length", hugeChunk},
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        RasterImage image;
        std::string error;
        EXPECT_FALSE(Decode(bytes, image, &error));
        EXPECT_EQ(error, "Error reading PNG file");
        EXPECT_FALSE(image.HasPixels());
    }
}

// The header's width and height replaced, its CRC made right again, the rest kept.
std::string WithDeclaredSize(std::string png, std::uint32_t width, std::uint32_t height) {
    auto put = [&png](std::size_t at, std::uint32_t value) {
        // Writes the value high byte first, as PNG stores every 32-bit field.
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    // IHDR's data starts at byte 16: width at 16 and height at 20.
    put(16, width);
    put(20, height);
    // The CRC covers the chunk type and its 13 data bytes, bytes 12 to 28, and is stored at 29.
    put(29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    return png;
}

// A black 1-bit picture at zlib's best: as close to deflate's largest ratio as files come.
std::string FlatPng(int width, int height) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, AppendToString, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // All-zero rows: 4000 pixels at 1 bit take 500 bytes of black.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width + 7) / 8, 0);
    // Every row pointer shares the same zero row.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height), row.data());
    EXPECT_TRUE(WritePngRows(png, info, rows.data()));
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Deflate gives at most 1032 bytes a byte, so a header may declare no more pixels than the
// rest of the file could inflate to; a few damaged bytes never get a huge picture allocated.
TEST(PngCodec, DeclaredSizesTheDataCannotHoldAreRefusedBeforeAllocating) {
    const std::string flat = FlatPng(4000, 4000);
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
    };
    // "RGB declaring 20000 x 20000" needs 60001 × 20000 = 1,200,020,000 bytes of filtered rows.
    // The small file left after its header cannot inflate to that at 1032 to one.
    const Case cases[] = {
        {"flat 4000 x 4000 at zlib's best", flat, true},
        {"grey 1-bit interlaced declaring 60000 x 60000",
         WithDeclaredSize(WritePng({"interlaced", PNG_COLOR_TYPE_GRAY, 1, 0, {}, false, true}), 60000, 60000), false},
        {"RGB declaring 20000 x 20000", WithDeclaredSize(WritePng({"RGB", PNG_COLOR_TYPE_RGB, 8}), 20000, 20000), false},
        {"flat picture declaring twice its height", WithDeclaredSize(flat, 4000, 8000), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ImageStream stream(test.bytes.data(), static_cast<std::int64_t>(test.bytes.size()));
        PngCodec codec;
        // DecodeStream is called on the codec directly, without RasterImage in between.
        EXPECT_EQ(codec.DecodeStream(&stream), test.decodes) << codec.ErrorText();
        EXPECT_EQ(codec.HasPixels(), test.decodes);
        if (!test.decodes) {
            EXPECT_STREQ(codec.ErrorText(), "Error reading PNG file");
        }
    }
}

// A sound header whose picture passes what one picture may hold names what reading it needs.
// The bytes after the header are enough to inflate to it, so only the size is in the way.
TEST(PngCodec, APictureBeyondWhatAPictureHoldsNamesTheMemoryItNeeds) {
    const std::string declared = WithDeclaredSize(WritePng({"RGB", PNG_COLOR_TYPE_RGB, 8}), 40000, 30000);
    // 4 << 20 = 4,194,304 bytes can inflate to 4,328,521,728, enough to cover the 3,600,120,010
    // needed, so the data bound does not refuse it.
    const std::string bytes = declared + std::string(4 << 20, '\0');
    ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    PngCodec codec;
    EXPECT_FALSE(codec.DecodeStream(&stream));
    EXPECT_FALSE(codec.HasPixels());
    // 40000 x 30000 x 3 bytes and a row: 3,600,120,010 bytes, 3433.4 MB.
    EXPECT_STREQ(codec.ErrorText(), "needs 3434 MB to read, more than the limit");
    // The header step refuses what its decode refuses.
    ImageStream headerStream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // ReadHeader applies the same size refusal without decoding any pixels.
    EXPECT_FALSE(PngCodec::ReadHeader(&headerStream).has_value());
}

TEST(PngCodec, WriteFailuresAndEmptyImagesAreReported) {
    RasterImage image(9, 4, 24, ImageFormat::Png);
    FillPattern(image);
    EXPECT_TRUE(ReportsWriteFailure<PngCodec>(image, "Error saving PNG file"));
    RasterImage empty(ImageFormat::Png);
    // An image with no pixels is refused with the same text as a failed write.
    EXPECT_TRUE(RefusesToEncode<PngCodec>(empty, "Error saving PNG file"));
    PngCodec codec;
    EXPECT_FALSE(codec.EncodeStream(nullptr));
}

// ---- Encoding -----------------------------------------------------------------------------

std::string Encode(RasterImage& image) {
    // A failed encode fails the test but still returns what was written.
    bool encoded = false;
    std::string error;
    const std::string bytes = EncodeToBytes<PngCodec>(image, &encoded, &error);
    EXPECT_TRUE(encoded) << error;
    return bytes;
}

// The IHDR fields of a file: bit depth, colour type and interlace method.
struct Header {
    int bitDepth;
    int colorType;
    int interlace;
};

Header HeaderOf(const std::string& png) {
    EXPECT_GE(png.size(), 29u);
    // Width and height fill bytes 16 to 23, bit depth is 24 and colour type 25; compression and
    // filter at 26 and 27 are skipped for interlace at 28.
    return {static_cast<std::uint8_t>(png[24]), static_cast<std::uint8_t>(png[25]), static_cast<std::uint8_t>(png[28])};
}

TEST(PngCodec, RoundTripsEveryWritableDepth) {
    struct Case {
        int bits;
        bool alpha;
        Header header;
    };
    // Paletted images keep their depth; 24 bits are written as 8-bit RGB, or RGBA when the image
    // has an alpha plane.
    const Case cases[] = {
        {1, false, {1, PNG_COLOR_TYPE_PALETTE, 0}},
        {4, false, {4, PNG_COLOR_TYPE_PALETTE, 0}},
        {8, false, {8, PNG_COLOR_TYPE_PALETTE, 0}},
        {24, false, {8, PNG_COLOR_TYPE_RGB, 0}},
        {24, true, {8, PNG_COLOR_TYPE_RGB_ALPHA, 0}},
    };
    std::vector<std::string> files;
    std::vector<std::unique_ptr<RasterImage>> originals;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.bits);
        // The images start as Bmp format, so the PNG path sees neither a Png source nor PNG
        // attributes.
        auto image = std::make_unique<RasterImage>(kWidth, kHeight, test.bits, ImageFormat::Bmp);
        FillPattern(*image);
        if (test.alpha) AddPatternAlpha(*image);
        const std::string bytes = Encode(*image);
        const Header header = HeaderOf(bytes);
        EXPECT_EQ(header.bitDepth, test.header.bitDepth);
        EXPECT_EQ(header.colorType, test.header.colorType);
        EXPECT_EQ(header.interlace, 0);
        RasterImage decoded;
        ASSERT_TRUE(Decode(bytes, decoded));
        EXPECT_TRUE(SamePicture(*image, decoded));
        files.push_back(bytes);
        originals.push_back(std::move(image));
    }
    std::vector<const RasterImage*> expected;
    for (const auto& image : originals) expected.push_back(image.get());
    // Pillow's reading of every file must match the image it was written from.
    ExpectPillowReads(files, expected);
}

TEST(PngCodec, AlphaMaximumScalesTheWrittenAlpha) {
    RasterImage image(4, 3, 24, ImageFormat::Png);
    FillPattern(image);
    AddPatternAlpha(image);
    // Alpha is written scaled into 0 to 128: alpha 255 becomes 128, and 200 becomes 200 × 128 /
    // 255 = 100.
    image.Attributes().alphaMax = 128;
    RasterImage decoded;
    ASSERT_TRUE(Decode(Encode(image), decoded));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(decoded.AlphaAt(x, y), image.AlphaAt(x, y) * 128 / 255);
    }
}

// A transparent entry other than 0 changes places with entry 0 in the file (a one-byte
// tRNS), but never in the image being saved.
TEST(PngCodec, TransparentIndexMovesToZeroInTheFileOnly) {
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        RasterImage image(kWidth, kHeight, bits, ImageFormat::Png);
        FillPattern(image);
        // A 1-bit image has only indices 0 and 1, so the transparent entry is 1 there and 3
        // otherwise.
        const int transparent = bits == 1 ? 1 : 3;
        image.SetTransparentIndex(transparent);
        // A snapshot of the pixels, to show that encoding swaps indices only in the file.
        const std::string dibBefore(reinterpret_cast<const char*>(image.Dib()), static_cast<std::size_t>(image.DibBytes()));

        const std::string bytes = Encode(image);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.Dib()), static_cast<std::size_t>(image.DibBytes())), dibBefore);
        EXPECT_EQ(image.TransparentIndex(), transparent);

        RasterImage decoded;
        ASSERT_TRUE(Decode(bytes, decoded));
        EXPECT_EQ(decoded.TransparentIndex(), 0);
        EXPECT_TRUE(SameColor(decoded.GetPaletteQuad(0), image.GetPaletteQuad(static_cast<std::uint8_t>(transparent))));
        // Entries 0 and the transparent index have swapped places in the file's palette, while
        // each pixel keeps its colour.
        EXPECT_TRUE(SameColor(decoded.GetPaletteQuad(static_cast<std::uint8_t>(transparent)), image.GetPaletteQuad(0)));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_TRUE(SameColor(decoded.ColorAt(x, y), image.ColorAt(x, y))) << x << ", " << y;
                // In the decoded file, index 0 marks exactly the pixels that used the transparent
                // entry.
                ASSERT_EQ(decoded.IndexAt(x, y) == 0, image.IndexAt(x, y) == transparent) << x << ", " << y;
            }
        }
        if (MagickAvailable()) {
            // ImageMagick sees exactly the pixels of the transparent entry as transparent.
            const std::vector<std::uint8_t> rgba = MagickRgba(bytes);
            ASSERT_EQ(rgba.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);
            for (int row = 0; row < kHeight; ++row) {
                for (int x = 0; x < kWidth; ++x) {
                    const bool clear = image.IndexAt(x, kHeight - 1 - row) == transparent;
                    EXPECT_EQ(rgba[(static_cast<std::size_t>(row) * kWidth + x) * 4 + 3], clear ? 0 : 255);
                }
            }
        }
    }
}

TEST(PngCodec, PaletteAlphaIsWrittenPerEntry) {
    RasterImage image(kWidth, kHeight, 4, ImageFormat::Png);
    FillPattern(image);
    for (int i = 0; i < 16; ++i) {
        RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        // Alphas 0, 17, ..., 255, one per entry, so each tRNS byte is distinct.
        entry.rgbReserved = static_cast<std::uint8_t>(i * 17);
        image.SetPaletteQuad(static_cast<std::uint8_t>(i), entry);
    }
    // Without this flag the reserved bytes would not be treated as alpha.
    image.Attributes().paletteAlpha = 1;
    RasterImage decoded;
    ASSERT_TRUE(Decode(Encode(image), decoded));
    EXPECT_EQ(decoded.Attributes().paletteAlpha, 1);
    EXPECT_TRUE(SamePicture(image, decoded));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(decoded.GetPaletteQuad(static_cast<std::uint8_t>(i)).rgbReserved, i * 17);
}

// A 24-bit image with a transparent index is written with alpha 0 on the pixels of its
// background colour. The alpha plane it may have is combined, not changed.
TEST(PngCodec, TransparentColourOfTwentyFourBitsBecomesAlpha) {
    for (bool ownPlane : {false, true}) {
        SCOPED_TRACE(ownPlane);
        RasterImage image(kWidth, kHeight, 24, ImageFormat::Png);
        FillPattern(image);
        const RGBQUAD key = Rgb(1, 2, 3);
        // The key colour lands on (0, 0), (3, 3), (6, 6), (9, 9) and (12, 1).
        for (int x = 0; x < kWidth; x += 3) image.SetColorAt(x, x % kHeight, key);
        if (ownPlane) AddPatternAlpha(image);
        image.Attributes().backgroundColor = key;
        // On a 24-bit image, a transparent index makes the background colour the transparent key.
        image.SetTransparentIndex(0);
        // Snapshots taken to show that encoding leaves the image's own plane and colour type
        // alone.
        std::vector<std::uint8_t> planeBefore;
        if (ownPlane) planeBefore.assign(image.AlphaPlane(), image.AlphaPlane() + kWidth * kHeight);
        const ColorType typeBefore = image.GetColorType();

        const std::string bytes = Encode(image);
        // The file is written as RGBA even when the image has no alpha plane.
        EXPECT_EQ(HeaderOf(bytes).colorType, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(image.HasAlphaPlane(), ownPlane);
        EXPECT_EQ(image.GetColorType(), typeBefore);
        if (ownPlane) {
            EXPECT_TRUE(std::equal(planeBefore.begin(), planeBefore.end(), image.AlphaPlane()));
        }

        RasterImage decoded;
        ASSERT_TRUE(Decode(bytes, decoded));
        ASSERT_TRUE(decoded.HasAlphaPlane());
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool keyed = SameColor(image.ColorAt(x, y), key);
                // Key pixels get 0; other pixels keep the image's own alpha, or 255 when it has
                // none.
                const int expected = keyed ? 0 : ownPlane ? image.AlphaAt(x, y) : 255;
                ASSERT_EQ(decoded.AlphaAt(x, y), expected) << x << ", " << y;
                ASSERT_TRUE(SameColor(decoded.ColorAt(x, y), image.ColorAt(x, y)));
            }
        }
    }
}

TEST(PngCodec, LoadsAndSavesThroughTheDispatch) {
    TempDir folder;
    const std::string path = folder / "picture.png";
    // An 8-bit Bmp image, saved as PNG through the format dispatch.
    RasterImage image(kWidth, kHeight, 8, ImageFormat::Bmp);
    FillPattern(image);
    ASSERT_TRUE(image.SaveFile(path.c_str(), ImageFormat::Png)) << image.ErrorText();
    RasterImage loaded(ImageFormat::Jpeg);
    // Loading resets this quality to 75 along with the format.
    loaded.SetCompressionQuality(40);
    ASSERT_TRUE(loaded.LoadFile(path.c_str(), ImageFormat::Png)) << loaded.ErrorText();
    EXPECT_EQ(loaded.Format(), ImageFormat::Png);
    EXPECT_EQ(loaded.CompressionQuality(), 75);
    EXPECT_TRUE(SamePicture(image, loaded));

    WriteFile(path, "not a picture");
    EXPECT_FALSE(loaded.LoadFile(path.c_str(), ImageFormat::Png));
    EXPECT_STREQ(loaded.ErrorText(), "Error reading PNG file");
    // A failed load leaves the picture from the previous load unchanged.
    EXPECT_TRUE(SamePicture(image, loaded));
}

}  // namespace
}  // namespace kelvara::test
