/*
 * Exercises the TGA codec by decoding files that Pillow writes and files built byte by byte, then
 * checking the decoded indices, colours, alpha and depth. It also checks which bad files are
 * refused and with which message, round-trips every depth the encoder writes, and checks how alpha
 * is scaled. Header, Decode and Indices work together: a test joins Header with payload bytes,
 * Decode fills a RasterImage, and Indices or ColorAt read the result back. Since a TGA file with
 * descriptor 0 stores rows bottom first, the file order of pixels matches the DIB row order that
 * Indices returns.
 */
#include "imaging/TgaCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/CodecOracle.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// The 18-byte header: type 1 colour-mapped, 2 true colour, 3 grey, +8 run-length.
// Descriptor: bits 0-3 alpha bits, 0x10 right to left, 0x20 top down.
std::string Header(int type, int depth, int width, int height, int descriptor = 0, int mapLength = 0, int mapBits = 0) {
    // Byte layout: 0 is the ID length, 1 is the colour-map type (1 only when a map is given), 2 is
    // the type, 3-4 is the first map entry, 5-6 is the map length, 7 is the entry bits, 8-11 is
    // the origin, 12-15 is the width and height, 16 is the depth and 17 is the descriptor. Sizes
    // are little-endian, so a width of 300 becomes 0x2C, 0x01.
    return Bytes({0, mapLength > 0 ? 1 : 0, type, 0, 0, mapLength & 0xFF, mapLength >> 8, mapBits, 0, 0, 0, 0,
                  width & 0xFF, width >> 8, height & 0xFF, height >> 8, depth, descriptor});
}

bool Decode(const std::string& bytes, RasterImage& image, std::string* error = nullptr) {
    // error may be null when a test only needs the success flag.
    return DecodeFromBytes<TgaCodec>(bytes, image, error);
}

// The indices of a grey or colour-mapped image, DIB row 0 (the bottom) first.
std::vector<int> Indices(const RasterImage& image) {
    std::vector<int> indices;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) indices.push_back(image.IndexAt(x, y));
    }
    return indices;
}

// Each expectation lines up with the case of the same index: colour-mapped and grey files decode
// to 8 bits, 24-bit files to 24 bits without alpha, and 32-bit files to 24 bits with an alpha
// plane.
TEST(TgaCodec, DecodesWhatPillowWrites) {
    KELVARA_REQUIRE_PILLOW();
    struct Expectation {
        int bits;
        bool alpha;
    };
    const std::vector<PillowCase> cases = {
        {"colour map of 200 entries", "paletted(7, 5, 200).save(path, 'TGA')"},
        {"colour map, run-length", "paletted(7, 5, 200).save(path, 'TGA', compression='tga_rle')"},
        {"grey", "pattern(7, 5, 'L').save(path, 'TGA')"},
        {"grey, run-length", "pattern(7, 5, 'L').save(path, 'TGA', compression='tga_rle')"},
        {"24 bits", "pattern(7, 5).save(path, 'TGA')"},
        {"24 bits, top down", "pattern(7, 5).save(path, 'TGA', orientation=1)"},
        {"24 bits, runs longer than a packet",
         "im = Image.new('RGB', (300, 3), (10, 20, 30))\n"
         "im.paste((200, 100, 50), (128, 1, 140, 2))\n"
         "im.save(path, 'TGA', compression='tga_rle')"},
        {"32 bits", "pattern(7, 5, 'RGBA').save(path, 'TGA')"},
        {"32 bits, run-length, top down", "pattern(7, 5, 'RGBA').save(path, 'TGA', compression='tga_rle', orientation=1)"},
        {"with an ID field", "pattern(5, 3).save(path, 'TGA', id_section=b'kelvara')"},
    };
    const std::vector<Expectation> expected = {{8, false},  {8, false},  {8, false}, {8, false}, {24, false},
                                               {24, false}, {24, false}, {24, true}, {24, true}, {24, false}};
    TempDir folder;
    std::vector<PillowPicture> pictures;
    ASSERT_TRUE(MakeWithPillow(folder, ".tga", cases, &pictures));
    // pictures[i] is taken to belong to cases[i], so the two lists must stay in the same order.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(Decode(pictures[i].bytes, image, &error)) << error;
        EXPECT_EQ(image.BitsPerPixel(), expected[i].bits);
        EXPECT_EQ(image.HasAlphaPlane(), expected[i].alpha);
        EXPECT_EQ(image.Format(), ImageFormat::Tga);
        EXPECT_TRUE(MatchesPillow(image, pictures[i].rgbaHex));
    }
}

TEST(TgaCodec, RunLengthPacketsCarryIntoTheNextRow) {
    struct Case {
        const char* name;
        std::string data;
        std::vector<int> indices;  // bottom row first
    };
    // 3x2 grey run-length files: a packet byte below 128 is followed by that many + 1 raw
    // pixels; from 128 up it is one pixel repeated (byte - 127) times.
    const Case cases[] = {
        {"a run across the row end", Bytes({0x83, 7, 0x01, 8, 9}), {7, 7, 7, 7, 8, 9}},
        {"raw pixels across the row end", Bytes({0x04, 1, 2, 3, 4, 5, 0x80, 6}), {1, 2, 3, 4, 5, 6}},
        {"a run far past the last row", Bytes({0xFF, 5}), {5, 5, 5, 5, 5, 5}},
        {"raw pixels past the last row", Bytes({0x07, 1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4, 5, 6}},
    };
    // Traces: 0x83 repeats 7 four times, which fills bottom row 0 and the first pixel of row 1,
    // and then 0x01 gives the raw pixels 8 and 9. 0xFF asks for 128 copies, but only 6 are kept
    // and decoding still succeeds. 0x07 gives eight raw pixels, of which the last two are dropped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(Decode(Header(11, 8, 3, 2) + c.data, image, &error)) << error;
        EXPECT_EQ(Indices(image), c.indices);
    }

    // 2x2, 32 bits: the alpha of a run continues into the next row with its colour.
    const std::string file = Header(10, 32, 2, 2, 8) + Bytes({0x82, 1, 2, 3, 40, 0x00, 4, 5, 6, 50});
    RasterImage image;
    ASSERT_TRUE(Decode(file, image));
    ASSERT_TRUE(image.HasAlphaPlane());
    // Pixels are stored blue first, so the bytes 1,2,3 read back as Rgb(3, 2, 1).
    EXPECT_TRUE(SameColor(image.ColorAt(0, 1), Rgb(3, 2, 1)));
    EXPECT_EQ(image.AlphaAt(0, 1), 40);
    EXPECT_TRUE(SameColor(image.ColorAt(1, 1), Rgb(6, 5, 4)));
    EXPECT_EQ(image.AlphaAt(1, 1), 50);
}

TEST(TgaCodec, SixteenBitPixelsTakeAlphaOnlyWhenTheFileHasAlphaBits) {
    struct Case {
        int depth;
        int descriptor;
        bool alpha;
    };
    const Case cases[] = {{16, 1, true}, {16, 0, false}, {15, 0, false}};
    // Two pixels, little-endian 5-5-5: pure red with the top bit set, pure green without.
    const std::string pixels = Bytes({0x00, 0xFC, 0xE0, 0x03});
    // 0xFC00 has the top bit set and red bits 31, and 31 << 3 = 248. 0x03E0 is green 31 with the
    // top bit clear. Alpha follows the top bit only when the descriptor declares an alpha bit, and
    // each case still decodes to 24 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, descriptor " + std::to_string(c.descriptor));
        RasterImage image;
        std::string error;
        ASSERT_TRUE(Decode(Header(2, c.depth, 2, 1, c.descriptor) + pixels, image, &error)) << error;
        EXPECT_EQ(image.BitsPerPixel(), 24);
        EXPECT_TRUE(SameColor(image.ColorAt(0, 0), Rgb(248, 0, 0)));
        EXPECT_TRUE(SameColor(image.ColorAt(1, 0), Rgb(0, 248, 0)));
        ASSERT_EQ(image.HasAlphaPlane(), c.alpha);
        if (c.alpha) {
            EXPECT_EQ(image.AlphaAt(0, 0), 255);
            EXPECT_EQ(image.AlphaAt(1, 0), 0);
        }
    }
}

TEST(TgaCodec, ColourMapEntriesOfEverySize) {
    struct Case {
        int bits;
        std::string entries;  // entry 0 then entry 1
    };
    // Entry 0 is a pure red, entry 1 a blue-green, in each entry size; the pixels are 1, 0.
    const Case cases[] = {
        {15, Bytes({0x00, 0x7C, 0x1F, 0x03})},
        {16, Bytes({0x00, 0x7C, 0x1F, 0x03})},
        {24, Bytes({0, 0, 248, 248, 192, 0})},
        {32, Bytes({0, 0, 248, 9, 248, 192, 0, 9})},
    };
    std::vector<std::string> files;
    std::vector<std::unique_ptr<RasterImage>> decoded;
    // In 0x031F the blue bits are 31 (to 248), the green bits are 24 (to 192) and red is 0, which
    // gives Rgb(0, 192, 248). 24-bit entries are stored as BGR. The pixels are 1, 0, so x = 0
    // shows entry 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit entries");
        const std::string file = Header(1, 8, 2, 1, 0, 2, c.bits) + c.entries + Bytes({1, 0});
        RasterImage image;
        std::string error;
        ASSERT_TRUE(Decode(file, image, &error)) << error;
        EXPECT_EQ(image.BitsPerPixel(), 8);
        EXPECT_TRUE(SameColor(image.ColorAt(0, 0), Rgb(0, 192, 248))) << Describe(image.ColorAt(0, 0));
        EXPECT_TRUE(SameColor(image.ColorAt(1, 0), Rgb(248, 0, 0))) << Describe(image.ColorAt(1, 0));
        // Pillow reads maps of 16- and 24-bit entries only.
        if (c.bits == 16 || c.bits == 24) {
            // Only the 16- and 24-bit files go to Pillow, in that order, so decoded[0] is the
            // 16-bit image and decoded[1] the 24-bit one.
            files.push_back(file);
            decoded.push_back(std::make_unique<RasterImage>(image, true, false, false));
        }
    }
    // A true-colour file may carry a colour map it does not use; its pixels follow the map.
    RasterImage image;
    // A type-2 header with a 2-entry, 24-bit map makes the decoder skip 6 map bytes, so the pixel
    // is the BGR triple 30, 20, 10.
    ASSERT_TRUE(Decode(Header(2, 24, 1, 1, 0, 2, 24) + Bytes({1, 1, 1, 2, 2, 2, 30, 20, 10}), image));
    EXPECT_TRUE(SameColor(image.ColorAt(0, 0), Rgb(10, 20, 30)));

    // Pillow stretches 5-bit channels to 255, we shift them by 3.
    ExpectPillowReads(files, {decoded[0].get(), decoded[1].get()}, 7);
}

// A raw 32-bit file of a 24-bit image with alpha in the row and column order the
// descriptor names.
std::string OrientedFile(const RasterImage& image, int descriptor) {
    // Descriptor bit 8 declares the alpha bits that the fourth byte of each pixel carries.
    std::string file = Header(2, 32, image.Width(), image.Height(), 8 | descriptor);
    for (int row = 0; row < image.Height(); ++row) {
        // With 0x20 the first file row is the top image row: for a height of 3, file row 0 holds y
        // = 2. With 0x10, columns run from x = Width - 1 down to 0.
        const int y = (descriptor & 0x20) ? image.Height() - 1 - row : row;
        for (int column = 0; column < image.Width(); ++column) {
            const int x = (descriptor & 0x10) ? image.Width() - 1 - column : column;
            const RGBQUAD color = image.ColorAt(x, y);
            file += Bytes({color.rgbBlue, color.rgbGreen, color.rgbRed, image.AlphaAt(x, y)});
        }
    }
    return file;
}

TEST(TgaCodec, EveryOrientationGivesTheSamePicture) {
    RasterImage picture(5, 3, 24, ImageFormat::Tga);
    FillPattern(picture);
    AddPatternAlpha(picture);
    for (int descriptor : {0x00, 0x10, 0x20, 0x30}) {
        SCOPED_TRACE("descriptor " + std::to_string(descriptor));
        RasterImage image;
        std::string error;
        ASSERT_TRUE(Decode(OrientedFile(picture, descriptor), image, &error)) << error;
        EXPECT_TRUE(SamePicture(picture, image));
    }
}

TEST(TgaCodec, RefusesBadAndTruncatedFiles) {
    RasterImage gray(4, 3, 8, ImageFormat::Tga);
    FillPattern(gray);
    // raw is an uncompressed 8-bit file with a 768-byte colour map, so cutting it to 100 bytes
    // ends inside the map.
    const std::string raw = EncodeToBytes<TgaCodec>(gray);
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    };
    // "too large" cannot be allocated, while the huge grey picture can be but has no pixel bytes.
    // In the run-length cases, 0x02 needs three 3-byte pixels but only four bytes follow, and 0x82
    // fills row 0 while no packet is left for row 1. The leading 200 declares an ID field longer
    // than the file.
    const Case cases[] = {
        {"empty", "", "Not a TGA"},
        {"short header", Header(2, 24, 1, 1).substr(0, 17), "Not a TGA"},
        {"type 0", Header(0, 24, 1, 1) + Bytes({1, 2, 3}), "Unknown TGA image type"},
        {"type 4", Header(4, 24, 1, 1) + Bytes({1, 2, 3}), "Unknown TGA image type"},
        {"type 12", Header(12, 24, 1, 1) + Bytes({1, 2, 3}), "Unknown TGA image type"},
        {"zero width", Header(2, 24, 0, 1), "TGA Create failed"},
        {"too large", Header(2, 24, 65535, 65535), "TGA Create failed"},
        {"8-bit true colour", Header(2, 8, 1, 1) + Bytes({1}), "Unsupported TGA pixel depth"},
        {"12-bit pixels", Header(2, 12, 1, 1) + Bytes({1, 2}), "Unsupported TGA pixel depth"},
        {"cut inside the pixels", raw.substr(0, raw.size() - 1), "corrupted TGA"},
        {"cut inside the colour map", raw.substr(0, 100), "corrupted TGA"},
        {"huge picture, no pixels", Header(3, 8, 60000, 30000), "corrupted TGA"},
        {"run-length cut inside a packet", Header(10, 24, 3, 1) + Bytes({0x02, 1, 2, 3, 4}), "corrupted TGA"},
        {"run-length cut before a packet", Header(11, 8, 3, 2) + Bytes({0x82, 1}), "corrupted TGA"},
        {"ID field past the end", Bytes({200}) + Header(3, 8, 1, 1).substr(1) + Bytes({1}), "corrupted TGA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image;
        std::string error;
        EXPECT_FALSE(Decode(c.file, image, &error));
        EXPECT_EQ(error, c.error);
        // Every refusal must leave the image without pixels, not partly filled.
        EXPECT_FALSE(image.HasPixels());
    }
}

TEST(TgaCodec, RoundTripsEveryWritableDepth) {
    struct Case {
        int bits;
        bool alpha;
        int depthByte;
        std::size_t bytes;
    };
    const int width = 7;
    const int height = 3;
    // Expected sizes: the 18-byte header, plus for 8 bits a 256 x 3 map and one byte per pixel, or
    // 3 or 4 bytes per pixel for 24 bits without or with alpha. This shows the encoder writes
    // uncompressed data.
    const Case cases[] = {
        {8, false, 8, 18 + 768 + width * height},
        {24, false, 24, 18 + width * height * 3},
        {24, true, 32, 18 + width * height * 4},
    };
    std::vector<std::string> files;
    std::vector<std::unique_ptr<RasterImage>> images;
    std::vector<const RasterImage*> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits" + (c.alpha ? " with alpha" : ""));
        auto& image = images.emplace_back(std::make_unique<RasterImage>(width, height, c.bits, ImageFormat::Tga));
        FillPattern(*image);
        if (c.alpha) AddPatternAlpha(*image);
        // The snapshot lets the test prove that encoding does not alter the source image.
        const RasterImage before(*image, true, true, true);

        bool encoded = false;
        const std::string file = EncodeToBytes<TgaCodec>(*image, &encoded);
        ASSERT_TRUE(encoded);
        EXPECT_TRUE(SamePicture(before, *image)) << "the encoder changed its source";
        EXPECT_EQ(file.size(), c.bytes);
        // Byte 16 is the depth, which is 32 when an alpha plane is written.
        EXPECT_EQ(static_cast<std::uint8_t>(file[16]), c.depthByte);
        if (c.bits == 8) {
            // Bytes 5-7: map length 0x0100 little-endian, then 24-bit entries.
            EXPECT_EQ(file.substr(5, 3), Bytes({0, 1, 24})) << "colour map of 256 entries of 24 bits";
        }

        RasterImage decoded;
        std::string error;
        ASSERT_TRUE(Decode(file, decoded, &error)) << error;
        EXPECT_TRUE(SamePicture(*image, decoded));
        files.push_back(file);
        expected.push_back(image.get());
    }
    ExpectPillowReads(files, expected);
}

TEST(TgaCodec, AlphaIsScaledByTheAlphaMaximum) {
    RasterImage image(2, 1, 24, ImageFormat::Tga);
    FillPattern(image);
    ASSERT_TRUE(image.CreateAlphaPlane());
    image.SetAlphaAt(0, 0, 255);
    image.SetAlphaAt(1, 0, 100);
    // Alpha is written as alpha * alphaMax / 255 in integer arithmetic: 255 becomes 128 and 100
    // becomes 50.
    image.Attributes().alphaMax = 128;
    const std::string file = EncodeToBytes<TgaCodec>(image);
    // 18 header bytes plus two BGRA pixels. Bytes 18+3 and 18+7 are the alpha bytes of the two
    // pixels.
    ASSERT_EQ(file.size(), 18u + 8u);
    EXPECT_EQ(static_cast<std::uint8_t>(file[18 + 3]), 128);
    EXPECT_EQ(static_cast<std::uint8_t>(file[18 + 7]), 100 * 128 / 255);
}

TEST(TgaCodec, EncoderRefusals) {
    for (int bits : {1, 4}) {
        RasterImage image(3, 2, bits, ImageFormat::Tga);
        FillPattern(image);
        EXPECT_TRUE(RefusesToEncode<TgaCodec>(image, "Bit depth must be 8 or 24")) << bits << " bits";
    }
    RasterImage empty(ImageFormat::Tga);
    // An image without pixels is refused with an empty error message.
    EXPECT_TRUE(RefusesToEncode<TgaCodec>(empty, ""));

    RasterImage image(3, 2, 24, ImageFormat::Tga);
    FillPattern(image);
    EXPECT_TRUE(ReportsWriteFailure<TgaCodec>(image, "Error writing TGA file"));
}

TEST(TgaCodec, LoadingAndSavingByFormat) {
    // The image is made as Bmp, so the TGA writer is picked by the format argument alone, and the
    // reread image reports Tga.
    RasterImage image(5, 2, 24, ImageFormat::Bmp);
    FillPattern(image);
    AddPatternAlpha(image);
    ImageStream output(StreamKind::Memory);
    output.Open(nullptr, "wb");
    ASSERT_TRUE(image.EncodeStream(&output, ImageFormat::Tga));
    RasterImage reread;
    ASSERT_TRUE(reread.DecodeMemory(output.Data(), output.UsedSize(), ImageFormat::Tga));
    EXPECT_TRUE(SamePicture(image, reread));
    EXPECT_EQ(reread.Format(), ImageFormat::Tga);
}

}  // namespace
}  // namespace kelvara::test
