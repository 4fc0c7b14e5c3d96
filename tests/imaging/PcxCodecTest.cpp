/*
 * Builds PCX files by hand and checks how the decoder reads them: their indices, colours and size,
 * and the exact error text for each damaged file. Header, ScanLines and RunLength turn a PcxSpec
 * and an index picture from IndexRows into the 128-byte header followed by run-length-coded scan
 * lines. Some tests add a marker byte and a 768-byte palette after the pixels. Files that Pillow
 * writes are decoded and compared with Pillow's own reading. Hand-built plane layouts are handed
 * back to Pillow to read. Encoding is checked to be refused, both through the codec and through
 * RasterImage's format dispatch.
 */
#include "imaging/PcxCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "tests/imaging/CodecOracle.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// Header fields for one hand-built file. The defaults, manufacturer 10 and encoding 1, are the
// values the decoder accepts; RefusesBadAndTruncatedFiles moves one field at a time away from
// them.
struct PcxSpec {
    int bits = 8;
    int planes = 1;
    int width = 0;
    int height = 0;
    // Length of every plane's line before run-length coding. ScanLines pads each line to it with
    // zero bytes, and the decoder refuses a value too small for the width.
    int bytesPerLine = 0;
    int xMin = 0;
    int yMin = 0;
    int manufacturer = 10;
    int encoding = 1;
};

// The 16 header palette entries (R, G, B): entry i is (20 i, 255 - 10 i, 7 i).
RGBQUAD HeaderColor(int i) { return Rgb(static_cast<std::uint8_t>(20 * i), static_cast<std::uint8_t>(255 - 10 * i), static_cast<std::uint8_t>(7 * i)); }

// The 128-byte header: manufacturer, version 5, encoding, bits, xmin, ymin, xmax, ymax,
// resolution, 16-entry palette, reserved, planes, bytes per line, palette info, filler.
std::string Header(const PcxSpec& spec) {
    // Low byte first, so 300 becomes 0x2C then 0x01.
    auto le16 = [](int value) { return Bytes({value & 0xFF, (value >> 8) & 0xFF}); };
    std::string header = Bytes({spec.manufacturer, 5, spec.encoding, spec.bits});
    // The window corners are inclusive. Width 3 at xMin 100 gives xmax 102, and width -1 at xMin 5
    // gives xmax 3, below xmin.
    header += le16(spec.xMin) + le16(spec.yMin) + le16(spec.xMin + spec.width - 1) + le16(spec.yMin + spec.height - 1);
    header += le16(72) + le16(72);
    for (int i = 0; i < 16; ++i) {
        const RGBQUAD color = HeaderColor(i);
        header += Bytes({color.rgbRed, color.rgbGreen, color.rgbBlue});
    }
    // The fields up to here fill 70 bytes: 4 + 8 + 4 + 48 + 1 + 1 + 2 + 2.
    header += Bytes({0, spec.planes}) + le16(spec.bytesPerLine) + le16(1);
    // Pads the remaining 58 bytes of filler with zeros, up to the fixed 128-byte header.
    header.resize(128, '\0');
    return header;
}

// Run-length encoding: runs of up to 63 equal bytes, and any byte with both top bits set,
// become a count byte (0xC0 | count) and the value; other bytes stand for themselves.
std::string RunLength(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t run = 1;
        while (i + run < raw.size() && raw[i + run] == raw[i] && run < 63) ++run;
        const auto value = static_cast<std::uint8_t>(raw[i]);
        // A lone byte of 0xC0 or above would be read as a count byte, so it is written as a run of
        // one. For example, 0xC5 becomes 0xC1 0xC5, and eight bytes of 0x05 become 0xC8 0x05.
        if (run > 1 || value >= 0xC0) out += Bytes({0xC0 | static_cast<int>(run)});
        out.push_back(static_cast<char>(value));
        i += run;
    }
    return out;
}

// The scan lines of a picture given as indices (top row first): for one plane the indices
// packed `bits` to a byte, leftmost highest; for several planes of 1 bit, plane p holds bit
// p of each index.
std::string ScanLines(const std::vector<std::vector<int>>& rows, const PcxSpec& spec) {
    std::string raw;
    for (const auto& row : rows) {
        for (int plane = 0; plane < spec.planes; ++plane) {
            // Each plane of each row gets its own zeroed line of bytesPerLine bytes, so any
            // padding past the last pixel stays zero.
            std::string line(static_cast<std::size_t>(spec.bytesPerLine), '\0');
            for (std::size_t x = 0; x < row.size(); ++x) {
                // With several planes each line holds one bit of the index. Index 5 in 3 planes
                // gives bit 1 in plane 0, 0 in plane 1 and 1 in plane 2.
                const int value = spec.planes > 1 ? (row[x] >> plane) & 1 : row[x];
                const std::size_t bit = x * spec.bits;
                // The shift puts the leftmost pixel in the highest bits. At 2 bits, pixel 1 starts
                // at bit 2 and is shifted by 8 - 2 - 2 = 4.
                line[bit / 8] |= static_cast<char>(value << (8 - spec.bits - bit % 8));
            }
            raw += line;
        }
    }
    return raw;
}

// A picture of `width` x `height` whose indices run through `colors` values.
std::vector<std::vector<int>> IndexRows(int width, int height, int colors) {
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(height), std::vector<int>(static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        // At 4 colours, pixel (3, 1) gets (15 + 3) % 4 = 2. A width of 11 runs every index up to
        // 15 in the first row.
        for (int x = 0; x < width; ++x) rows[y][x] = (x * 5 + y * 3) % colors;
    }
    return rows;
}

bool Decode(const std::string& bytes, RasterImage& image, std::string* error = nullptr) {
    return DecodeFromBytes<PcxCodec>(bytes, image, error);
}

// Needs Pillow, and skips when it is absent.
TEST(PcxCodec, DecodesWhatPillowWrites) {
    KELVARA_REQUIRE_PILLOW();
    const std::vector<PillowCase> cases = {
        {"1 bit", "pattern(13, 5, '1').save(path, 'PCX')"},
        {"grey, 8 bits", "pattern(7, 5, 'L').save(path, 'PCX')"},
        {"256-colour palette after the pixels", "paletted(7, 5, 200).save(path, 'PCX')"},
        {"24 bits in 3 planes", "pattern(7, 5).save(path, 'PCX')"},
        {"runs of more than 63 bytes", "Image.new('RGB', (200, 3), (10, 200, 250)).save(path, 'PCX')"},
    };
    // Expected bits per pixel for the cases in order. Both RGB cases come back as 24 bits.
    const int bits[] = {1, 8, 8, 24, 24};
    TempDir folder;
    std::vector<PillowPicture> pictures;
    ASSERT_TRUE(MakeWithPillow(folder, ".pcx", cases, &pictures));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(Decode(pictures[i].bytes, image, &error)) << error;
        EXPECT_EQ(image.BitsPerPixel(), bits[i]);
        // A decoded PCX reports itself as a Bmp image.
        EXPECT_EQ(image.Format(), ImageFormat::Bmp);
        EXPECT_TRUE(MatchesPillow(image, pictures[i].rgbaHex));
    }
}

TEST(PcxCodec, PlanesAndPackedPixelsBecomeIndices) {
    struct Case {
        const char* name;
        int bits;
        int planes;
        int colors;
    };
    const Case cases[] = {
        {"2 planes of 1 bit", 1, 2, 4},  {"3 planes of 1 bit", 1, 3, 8},  {"4 planes of 1 bit", 1, 4, 16},
        {"2 bits in 1 plane", 2, 1, 4},  {"4 bits in 1 plane", 4, 1, 16},
    };
    std::vector<std::string> files;
    std::vector<std::unique_ptr<RasterImage>> images;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 11;
        const int height = 3;
        // Lines are padded to an even length, as writers do.
        const int needed = (width * c.bits + 7) / 8;
        // Width 11 at 2 bits needs (22 + 7) / 8 = 3 bytes, padded to 4. At 1 bit it needs 2 and at
        // 4 bits it needs 6, both already even.
        const PcxSpec spec{c.bits, c.planes, width, height, needed + needed % 2};
        const auto rows = IndexRows(width, height, c.colors);
        const std::string file = Header(spec) + RunLength(ScanLines(rows, spec));
        auto& image = images.emplace_back(std::make_unique<RasterImage>());
        std::string error;
        ASSERT_TRUE(Decode(file, *image, &error)) << error;
        // Every plane layout here comes back as 4 bits per pixel, whether it has 4, 8 or 16
        // colours.
        ASSERT_EQ(image->BitsPerPixel(), 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The file's top row is the last DIB row.
                const int index = rows[y][x];
                ASSERT_EQ(image->IndexAt(x, height - 1 - y), index) << x << ", " << y;
                // The colour of each index is the header palette entry of that number.
                ASSERT_TRUE(SameColor(image->ColorAt(x, height - 1 - y), HeaderColor(index)));
            }
        }
        // Pillow reads 2 and 4 planes of 1 bit.
        if (c.bits == 1 && c.planes != 3) files.push_back(file);
    }
    // files holds the 2-plane and 4-plane cases, which are images 0 and 2.
    ExpectPillowReads(files, {images[0].get(), images[2].get()});
}

TEST(PcxCodec, MonochromeIsBlackAndWhiteWhateverTheHeaderSays) {
    // One plane of 1 bit, 10 wide and 2 high; 10 bits need 2 bytes per line.
    const PcxSpec spec{1, 1, 10, 2, 2};
    const auto rows = IndexRows(10, 2, 2);
    RasterImage image;
    ASSERT_TRUE(Decode(Header(spec) + RunLength(ScanLines(rows, spec)), image));
    ASSERT_EQ(image.BitsPerPixel(), 1);
    // The header's entries 0 and 1 are (0, 255, 0) and (20, 245, 7), yet the decoder gives black
    // and white.
    EXPECT_TRUE(SameColor(image.GetPaletteQuad(0), Rgb(0, 0, 0)));
    EXPECT_TRUE(SameColor(image.GetPaletteQuad(1), Rgb(255, 255, 255)));
    // The file's top line is DIB row 1 of this 2-row picture.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(image.IndexAt(x, 1), rows[0][x]) << x;
}

TEST(PcxCodec, SizeComesFromTheWindowCorners) {
    // The window starts at (100, 7). Only the corners' difference, xmax - xmin + 1 = 3, sets the
    // width.
    PcxSpec spec{8, 1, 3, 2, 4};
    spec.xMin = 100;
    spec.yMin = 7;
    // Each line holds 3 index bytes and one pad byte. The palette marker 12 and 768 bytes of 0x11
    // follow the pixels.
    const std::string file = Header(spec) + RunLength(Bytes({1, 2, 3, 0, 4, 5, 6, 0})) + Bytes({12}) + std::string(768, '\x11');
    RasterImage image;
    ASSERT_TRUE(Decode(file, image));
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    // DIB row 0 is the file's bottom line {4, 5, 6}, so pixel 2 reads 6.
    EXPECT_EQ(image.IndexAt(2, 0), 6);
    // Entry 200 lies far beyond the 16 header colours, so an 8-bit picture takes its palette from
    // the block after the pixels.
    EXPECT_TRUE(SameColor(image.GetPaletteQuad(200), Rgb(0x11, 0x11, 0x11)));
}

TEST(PcxCodec, RefusesBadAndTruncatedFiles) {
    // An 8-bit grey file of 4 x 2 pixels with 4 bytes per line: 8 pixel bytes in all, which
    // RunLength codes as 0xC8 0x05.
    const PcxSpec gray{8, 1, 4, 2, 4};
    const std::string grayPixels = RunLength(std::string(8, '\x05'));
    const std::string palette = Bytes({12}) + std::string(768, '\0');
    // Returns only the changed header, so the files built with it end right after the header with
    // no pixel data.
    auto with = [](PcxSpec spec, auto change) {
        change(spec);
        return Header(spec);
    };
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    };
    // "run past the end" asks for 9 copies where 8 bytes fit. "cut inside a run" ends on the count
    // byte 0xC7 without its value. "65536 wide" writes xmax 65535, which still fits 16 bits. "huge
    // picture" declares 40000 x 40000 with no data and is refused with the same text as a cut
    // file.
    const Case cases[] = {
        {"short header", Header(gray).substr(0, 127), "Can't read PCX image"},
        {"manufacturer 5", with(gray, [](PcxSpec& s) { s.manufacturer = 5; }), "Error: Not a PCX file"},
        {"encoding 0", with(gray, [](PcxSpec& s) { s.encoding = 0; }), "PCX file has unknown encoding scheme"},
        {"5 planes of 1 bit", with(gray, [](PcxSpec& s) { s.bits = 1; s.planes = 5; }), "Can't handle image with more than 4 planes"},
        {"1 bit, no planes", with(gray, [](PcxSpec& s) { s.bits = 1; s.planes = 0; }), "Can't handle bits per pixel image with planes."},
        {"8 bits in 2 planes", with(gray, [](PcxSpec& s) { s.planes = 2; }), "Can't handle bits per pixel image with planes."},
        {"3 bits", with(gray, [](PcxSpec& s) { s.bits = 3; }), "Can't handle bits per pixel image with planes."},
        {"3 planes of 4 bits", with(gray, [](PcxSpec& s) { s.bits = 4; s.planes = 3; }), "Can't handle more than 1 bit per pixel"},
        {"xmax below xmin", with(gray, [](PcxSpec& s) { s.xMin = 5; s.width = -1; }), "PCX image size out of range"},
        {"65536 wide", with(gray, [](PcxSpec& s) { s.width = 65536; s.bytesPerLine = 65535; }), "PCX image size out of range"},
        {"lines shorter than the width", with(gray, [](PcxSpec& s) { s.bytesPerLine = 3; }), "PCX bytes per line too small for the width"},
        {"run past the end", Header(gray) + Bytes({0xC9, 5}) + palette, "repeat count spans end of image"},
        {"cut inside the pixels", Header(gray) + grayPixels.substr(0, 1), "corrupted PCX"},
        {"cut inside a run", Header(gray) + Bytes({0x41, 0xC7}), "corrupted PCX"},
        {"huge picture, no pixels", with(gray, [](PcxSpec& s) { s.width = 40000; s.height = 40000; s.bytesPerLine = 40000; }),
         "corrupted PCX"},
        {"palette signature 13", Header(gray) + grayPixels + Bytes({13}) + std::string(768, '\0'), "bad color map signature"},
        {"no palette", Header(gray) + grayPixels, "bad color map signature"},
        {"palette cut short", Header(gray) + grayPixels + palette.substr(0, 700), "corrupted PCX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image;
        std::string error;
        EXPECT_FALSE(Decode(c.file, image, &error));
        EXPECT_EQ(error, c.error);
        // A refused file leaves the image without pixels.
        EXPECT_FALSE(image.HasPixels());
    }
    RasterImage image;
    // The undamaged base file decodes, so each refusal above comes from its single change.
    ASSERT_TRUE(Decode(Header(gray) + grayPixels + palette, image)) << "the file the cases damage";
}

TEST(PcxCodec, IsNeverWritten) {
    RasterImage image(4, 2, 8, ImageFormat::Bmp);
    FillPattern(image);
    EXPECT_TRUE(RefusesToEncode<PcxCodec>(image, "Save PCX unsupported"));
    PcxCodec codec;
    // A null stream is refused here without setting any error text.
    EXPECT_FALSE(codec.EncodeStream(nullptr));
    EXPECT_STREQ(codec.ErrorText(), "");
}

TEST(PcxCodec, LoadingByFormatGivesABmpImageAndSavingIsRefused) {
    // Four planes of 1 bit, 9 wide; 9 bits need 2 bytes per line.
    const PcxSpec spec{1, 4, 9, 2, 2};
    const std::string file = Header(spec) + RunLength(ScanLines(IndexRows(9, 2, 16), spec));
    // The image starts as a Jpeg image; decoding through the format dispatch turns it into a Bmp
    // image.
    RasterImage image(ImageFormat::Jpeg);
    ASSERT_TRUE(image.DecodeMemory(file.data(), static_cast<std::int64_t>(file.size()), ImageFormat::Pcx));
    EXPECT_EQ(image.Format(), ImageFormat::Bmp);
    EXPECT_EQ(image.BitsPerPixel(), 4);

    ImageStream output(StreamKind::Memory);
    output.Open(nullptr, "wb");
    // Saving as PCX through the dispatch fails with its generic text, and the memory stream stays
    // empty.
    EXPECT_FALSE(image.EncodeStream(&output, ImageFormat::Pcx));
    EXPECT_STREQ(image.ErrorText(), "Unsupported operation for this format");
    EXPECT_EQ(output.UsedSize(), 0);
}

}  // namespace
}  // namespace kelvara::test
