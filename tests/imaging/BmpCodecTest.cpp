/*
 * Tests BmpCodec by building BMP files byte by byte, decoding them and comparing the result with
 * what was written. BmpSpec describes a picture, Picture fills one with a distinct palette and
 * pixels, and WriteBmp lays it out behind one of six header layouts; DecodesTo then checks the
 * decoded size, depth, palette and bottom-up pixel block against the spec. Further tests cover
 * ReadInfoHeader on its own, resolution, run-length streams, 16- and 32-bit files widened to 24
 * bits, refused and truncated headers, round trips through the encoder, a check by Pillow, and
 * files found by fuzzing.
 */
#include "imaging/BmpCodec.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// Appends the low 16 bits lowest byte first, the order every BMP field uses.
void Put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, so the whole 32-bit value ends up little-endian.
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Os2Short: the 16-byte OS/2 version-2 header, which stops after the depth.
enum class HeaderKind { Info, Core, Bare, TopDown, V5, Os2Short };

// Label for SCOPED_TRACE messages; the empty string after the switch is reached only by values
// outside the enum.
const char* Name(HeaderKind kind) {
    switch (kind) {
        case HeaderKind::Info: return "info header";
        case HeaderKind::Core: return "core header";
        case HeaderKind::Bare: return "bare DIB";
        case HeaderKind::TopDown: return "top-down";
        case HeaderKind::V5: return "V5 header";
        case HeaderKind::Os2Short: return "16-byte OS/2 header";
    }
    return "";
}

// What goes into a test file; rows are given bottom-up, as the DIB stores them, and written
// reversed for a top-down file.
struct BmpSpec {
    // Picks the header layout WriteBmp emits and whether rows are written reversed.
    HeaderKind kind = HeaderKind::Info;
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bpp = 8;
    // Written into the header as given, so a test can pair any compression with any depth.
    std::uint32_t compression = BI_RGB;
    // Zero leaves the count to the reader, which by the ReadInfoHeader cases fills in 1 << bpp.
    std::uint32_t colorsUsed = 0;
    // Written for both axes; core and 16-byte OS/2 headers have no field for it.
    std::int32_t pelsPerMeter = 2835;
    std::vector<RGBQUAD> palette;
    // Written straight after a 40-byte header, or padded to four inside the V5 header; empty
    // writes none.
    std::vector<std::uint32_t> masks;
    // Everything after the header and palette, bottom row first.
    std::string pixels;
    // Bytes per row; read only by Picture and by the top-down reversal in WriteBmp.
    int rowStride = 0;
};

// Builds the 40 bytes of a BITMAPINFOHEADER with the size field given apart, so V5 and 16-byte
// OS/2 headers reuse the same body. Image size and important colours are written as 0, and a
// top-down spec stores the height negated.
std::string InfoHeader(const BmpSpec& spec, std::uint32_t size) {
    std::string out;
    Put32(out, size);
    Put32(out, static_cast<std::uint32_t>(spec.width));
    Put32(out, static_cast<std::uint32_t>(spec.kind == HeaderKind::TopDown ? -spec.height : spec.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(spec.bpp));
    Put32(out, spec.compression);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(spec.pelsPerMeter));
    Put32(out, static_cast<std::uint32_t>(spec.pelsPerMeter));
    Put32(out, spec.colorsUsed);
    Put32(out, 0);
    return out;
}

std::string WriteBmp(const BmpSpec& spec) {
    std::string header;
    // Core header: 12 bytes with 16-bit width and height and no compression, resolution or colour
    // fields.
    if (spec.kind == HeaderKind::Core) {
        Put32(header, 12);
        Put16(header, static_cast<std::uint32_t>(spec.width));
        Put16(header, static_cast<std::uint32_t>(spec.height));
        Put16(header, 1);
        Put16(header, static_cast<std::uint32_t>(spec.bpp));
    } else if (spec.kind == HeaderKind::Os2Short) {
        // Keeps size, width, height, planes and bit count: 4 + 4 + 4 + 2 + 2 = 16 bytes.
        header = InfoHeader(spec, 16).substr(0, 16);
    } else if (spec.kind == HeaderKind::V5) {
        // 40 bytes, then 16 of masks, 4 of colour space, 48, 4 and 12: 124 in all, matching the
        // size field.
        header = InfoHeader(spec, 124);
        std::vector<std::uint32_t> masks = spec.masks;
        // Always four masks, the last for alpha, zero-filled when the spec gives fewer.
        masks.resize(4, 0);
        for (std::uint32_t mask : masks) Put32(header, mask);
        Put32(header, 0x73524742);  // 'sRGB'
        // End points and gammas: bytes that would look like palette entries if read as one.
        header.append(48, '\x5A');
        Put32(header, 4);  // rendering intent
        header.append(12, '\0');
    } else {
        header = InfoHeader(spec, 40);
        // Masks follow a 40-byte header directly, where BI_BITFIELDS files keep them.
        for (std::uint32_t mask : spec.masks) Put32(header, mask);
    }
    // The palette goes into the header string, so the pixel offset computed below lands past it.
    for (const RGBQUAD& entry : spec.palette) {
        header.push_back(static_cast<char>(entry.rgbBlue));
        header.push_back(static_cast<char>(entry.rgbGreen));
        header.push_back(static_cast<char>(entry.rgbRed));
        // Core palettes use three-byte entries, every other layout four.
        if (spec.kind != HeaderKind::Core) header.push_back('\x77');  // reserved byte, cleared on reading
    }
    std::string pixels = spec.pixels;
    // spec.pixels is bottom-up; for a top-down file rows are copied from last to first, so the
    // decoder must flip them back for DecodesTo to match.
    if (spec.kind == HeaderKind::TopDown) {
        pixels.clear();
        const auto stride = static_cast<std::size_t>(spec.rowStride);
        for (int y = spec.height - 1; y >= 0; --y) pixels += spec.pixels.substr(y * stride, stride);
    }
    // A bare DIB starts at the header size field, with no 14-byte file header.
    if (spec.kind == HeaderKind::Bare) return header + pixels;
    std::string file = "BM";
    // File size, then both reserved 16-bit words as one zero, then the offset of the first pixel
    // byte: 14 + header + palette.
    Put32(file, static_cast<std::uint32_t>(14 + header.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + header.size()));
    return file + header + pixels;
}

// A small picture with a distinct palette and pixels, in the DIB's own row layout.
BmpSpec Picture(int width, int height, int bpp, HeaderKind kind) {
    BmpSpec spec;
    spec.kind = kind;
    spec.width = width;
    spec.height = height;
    spec.bpp = bpp;
    // Rows pad to whole 32-bit words: 13 pixels at 4 bits is 52 bits, (52 + 31) / 32 = 2 words, 8
    // bytes; at 24 bits 312 bits give 10 words, 40 bytes.
    spec.rowStride = (width * bpp + 31) / 32 * 4;
    spec.pixels.assign(static_cast<std::size_t>(spec.rowStride * height), '\0');
    // Paletted depths get all 1 << bpp entries; i * 7 + 1 gives every entry a different blue.
    if (bpp <= 8) {
        for (int i = 0; i < (1 << bpp); ++i) {
            spec.palette.push_back(RGBQUAD{static_cast<std::uint8_t>(i * 7 + 1), static_cast<std::uint8_t>(255 - i),
                                           static_cast<std::uint8_t>(i * 3 + 2), 0});
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* row = reinterpret_cast<std::uint8_t*>(spec.pixels.data()) + y * spec.rowStride;
            // Palette index for this pixel; at 24 bits it is unused and the default branch writes
            // direct colours.
            const int index = (x * 5 + y * 3 + x * y) % (1 << std::min(bpp, 8));
            switch (bpp) {
                // At 1 bit the leftmost pixel is the byte's top bit, at 4 bits even x takes the
                // high nibble; OR-ing works because the block starts zeroed.
                case 1: row[x / 8] |= static_cast<std::uint8_t>(index << (7 - x % 8)); break;
                case 4: row[x / 2] |= static_cast<std::uint8_t>(x % 2 ? index : index << 4); break;
                case 8: row[x] = static_cast<std::uint8_t>(index); break;
                default:
                    // 24 bits: blue, green and red bytes that vary with x, y or both.
                    row[3 * x] = static_cast<std::uint8_t>(x * 17 + 3);
                    row[3 * x + 1] = static_cast<std::uint8_t>(y * 29 + 5);
                    row[3 * x + 2] = static_cast<std::uint8_t>(x * 7 + y * 11);
            }
        }
    }
    return spec;
}

::testing::AssertionResult DecodesTo(const RasterImage& image, const BmpSpec& spec) {
    // 16- and 32-bit files come out as 24-bit images; only paletted depths keep their own.
    const int depth = spec.bpp <= 8 ? spec.bpp : 24;
    if (image.Width() != spec.width || image.Height() != spec.height || image.BitsPerPixel() != depth) {
        return ::testing::AssertionFailure() << "size or depth " << image.Width() << "x" << image.Height() << "x"
                                             << image.BitsPerPixel();
    }
    for (std::size_t i = 0; i < spec.palette.size(); ++i) {
        const std::uint8_t* entry = image.PaletteData() + 4 * i;
        const RGBQUAD& want = spec.palette[i];
        // The reserved byte must read 0 even though WriteBmp stored 0x77 there.
        if (entry[0] != want.rgbBlue || entry[1] != want.rgbGreen || entry[2] != want.rgbRed || entry[3] != 0) {
            return ::testing::AssertionFailure() << "palette entry " << i;
        }
    }
    // The decoded block must have exactly the file's padded bottom-up layout, byte for byte.
    if (spec.pixels.size() != image.Header().biSizeImage ||
        std::memcmp(spec.pixels.data(), image.PixelBits(), spec.pixels.size()) != 0) {
        return ::testing::AssertionFailure() << "pixel rows differ";
    }
    return ::testing::AssertionSuccess();
}

bool Decode(const std::string& bytes, RasterImage& image, std::string* error = nullptr) {
    return DecodeFromBytes<BmpCodec>(bytes, image, error);
}

TEST(BmpCodec, EveryHeaderLayoutDecodesTheSamePicture) {
    // 13 x 5 needs row padding at every depth: 13 bits round to 4 bytes, 52 bits to 8, 13 bytes to
    // 16 and 39 to 40.
    for (int bpp : {1, 4, 8, 24}) {
        for (HeaderKind kind : {HeaderKind::Info, HeaderKind::Core, HeaderKind::Bare, HeaderKind::TopDown, HeaderKind::V5,
                                HeaderKind::Os2Short}) {
            SCOPED_TRACE(std::string(Name(kind)) + ", " + std::to_string(bpp) + " bits");
            // Same picture for every kind, so the top-down file must decode to the same bottom-up
            // block as the others.
            const BmpSpec spec = Picture(13, 5, bpp, kind);
            RasterImage image;
            std::string error;
            ASSERT_TRUE(Decode(WriteBmp(spec), image, &error)) << error;
            EXPECT_TRUE(DecodesTo(image, spec));
            EXPECT_EQ(image.Format(), ImageFormat::Bmp);
            EXPECT_FALSE(image.HasAlphaPlane());
            // 2835 pels per metre is 72 dpi; the core and short OS/2 headers have no resolution.
            const bool resolution = kind != HeaderKind::Core && kind != HeaderKind::Os2Short;
            EXPECT_EQ(image.DpiX(), resolution ? 72 : 0);
        }
    }
}

TEST(BmpCodec, ReadInfoHeaderWidensCoreHeadersAndFillsMissingSizes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t storedSize;
        std::int64_t position;  // where the stream stands afterwards
        BITMAPINFOHEADER expected;
    };
    // A reader that takes more than the header would pick up these bytes, and the stream position
    // would show it.
    const std::string tail(200, '\x5A');  // what follows the header: never part of it
    std::string core;
    Put32(core, 12);
    Put16(core, 7);
    // 40000 is past the signed 16-bit range; the expected height of 40000 shows it is read
    // unsigned.
    Put16(core, 40000);  // a core header's height is unsigned
    Put16(core, 1);
    Put16(core, 4);
    BmpSpec eightBits = Picture(13, 5, 8, HeaderKind::Info);
    BmpSpec trueColour = Picture(13, 5, 24, HeaderKind::TopDown);
    trueColour.colorsUsed = 3;
    std::string givenSize = InfoHeader(trueColour, 40);
    // Offset 20 is biSizeImage; storing 0x2010 there checks that a given size is kept, not
    // recomputed.
    givenSize.replace(20, 4, std::string("\x10\x20\x00\x00", 4));
    const BmpSpec v5 = Picture(13, 5, 1, HeaderKind::V5);

    auto header = [](std::uint32_t size, std::int32_t width, std::int32_t height, int bpp, std::uint32_t imageSize,
                     std::int32_t pelsPerMeter, std::uint32_t colours) {
        BITMAPINFOHEADER info;
        info.biSize = size;
        info.biWidth = width;
        info.biHeight = height;
        info.biPlanes = 1;
        info.biBitCount = static_cast<std::uint16_t>(bpp);
        info.biSizeImage = imageSize;
        info.biXPelsPerMeter = info.biYPelsPerMeter = pelsPerMeter;
        info.biClrUsed = colours;
        return info;
    };
    // Computed sizes: core 7 pixels at 4 bits is 28 bits, one 4-byte word, times 40000 rows; 13 at
    // 8 bits pads to 16 bytes, times 5 = 80; 13 at 1 bit is one word, 4 x 5 = 20. Counts of 0
    // become 16, 256 and 2. Core and 16-byte OS/2 headers come back widened to biSize 40, while
    // the V5 header keeps 124 though only its first 40 bytes are read.
    const Case cases[] = {
        {"core header", core + tail, 12, 12, header(40, 7, 40000, 4, 4 * 40000, 0, 16)},
        {"info header without sizes", InfoHeader(eightBits, 40) + tail, 40, 40, header(40, 13, 5, 8, 16 * 5, 2835, 256)},
        {"top-down 24 bits with sizes", givenSize + tail, 40, 40, header(40, 13, -5, 24, 0x2010, 2835, 3)},
        {"V5 header read as its first 40 bytes", WriteBmp(v5).substr(14), 124, 40, header(124, 13, 5, 1, 4 * 5, 2835, 2)},
        {"16-byte OS/2 header", InfoHeader(eightBits, 16).substr(0, 16) + tail, 16, 16, header(40, 13, 5, 8, 16 * 5, 0, 256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageStream stream(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()));
        BITMAPINFOHEADER info;
        std::uint32_t storedSize = 0;
        // storedSize receives the size field as found in the file, whatever biSize becomes.
        ASSERT_TRUE(BmpCodec::ReadInfoHeader(&stream, &info, &storedSize));
        EXPECT_EQ(0, std::memcmp(&info, &c.expected, sizeof info))
            << "size " << info.biSize << ", " << info.biWidth << "x" << info.biHeight << "x" << info.biBitCount
            << ", compression " << info.biCompression << ", image size " << info.biSizeImage << ", colours "
            << info.biClrUsed;
        EXPECT_EQ(storedSize, c.storedSize);
        // 12 or 16 for short headers, but 40 even for the 124-byte V5 header.
        EXPECT_EQ(stream.Tell(), c.position);
    }

    std::string unknownSize = InfoHeader(eightBits, 40);
    // A header size of 15 matches none of the known layouts.
    unknownSize.replace(0, 4, std::string("\x0F\x00\x00\x00", 4));
    // 11 bytes of a core header and 39 of an info header are each one byte short.
    for (const std::string& bytes : {core.substr(0, 11), InfoHeader(eightBits, 40).substr(0, 39), unknownSize}) {
        ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        BITMAPINFOHEADER info;
        EXPECT_FALSE(BmpCodec::ReadInfoHeader(&stream, &info)) << bytes.size() << " bytes";
    }
    ImageStream stream(tail.data(), static_cast<std::int64_t>(tail.size()));
    BITMAPINFOHEADER info;
    // A null stream or null output pointer fails rather than reading.
    EXPECT_FALSE(BmpCodec::ReadInfoHeader(nullptr, &info));
    EXPECT_FALSE(BmpCodec::ReadInfoHeader(&stream, nullptr));
}

TEST(BmpCodec, ResolutionFollowsPelsPerMetre) {
    BmpSpec spec = Picture(2, 2, 24, HeaderKind::Info);
    // 3780 pels per metre times 0.0254 is 96.01, which rounds to 96 dpi.
    spec.pelsPerMeter = 3780;
    RasterImage image;
    ASSERT_TRUE(Decode(WriteBmp(spec), image));
    EXPECT_EQ(image.DpiX(), 96);
    EXPECT_EQ(image.DpiY(), 96);
    // No stored resolution gives 0 dpi rather than a default.
    spec.pelsPerMeter = 0;
    ASSERT_TRUE(Decode(WriteBmp(spec), image));
    EXPECT_EQ(image.DpiX(), 0);
}

// The header keeps the file's own pels per metre; only the DPI is rounded from them, so saving
// the picture again writes the resolution it was read with.
TEST(BmpCodec, SavingAgainKeepsTheFilesPelsPerMetre) {
    struct Case {
        std::int32_t pelsPerMeter;
        int dpi;
    };
    // Pels per metre and the dpi they round to at 0.0254 metres per inch: 76.2, 71.98, 299.99,
    // 0.0254 and 0.
    const Case cases[] = {{3000, 76}, {2834, 72}, {11811, 300}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pelsPerMeter) + " pels per metre");
        BmpSpec spec = Picture(3, 2, 24, HeaderKind::Info);
        spec.pelsPerMeter = c.pelsPerMeter;
        const std::string file = WriteBmp(spec);
        RasterImage image;
        ASSERT_TRUE(Decode(file, image));
        EXPECT_EQ(image.DpiX(), c.dpi);
        EXPECT_EQ(image.DpiY(), c.dpi);
        const std::string saved = EncodeToBytes<BmpCodec>(image);
        // Same size as the file written, so the encoder used the same 40-byte layout and offsets.
        ASSERT_EQ(saved.size(), file.size());
        std::int32_t written[2] = {};
        // biXPelsPerMeter lies 24 bytes into the info header after the 14-byte file header, with
        // biYPelsPerMeter right behind it.
        std::memcpy(written, saved.data() + 14 + 24, sizeof written);
        // 2834 must come back as 2834, not as 72 dpi converted back to pels per metre.
        EXPECT_EQ(written[0], c.pelsPerMeter);
        EXPECT_EQ(written[1], c.pelsPerMeter);
    }
}

TEST(BmpCodec, HugeColourCountIsSkippedNotRead) {
    BmpSpec spec = Picture(6, 3, 8, HeaderKind::Info);
    // Claims far more palette entries than the file holds; the picture must still match its 256
    // entries and rows.
    spec.colorsUsed = 0xFFFFFFFF;
    RasterImage image;
    ASSERT_TRUE(Decode(WriteBmp(spec), image));
    EXPECT_TRUE(DecodesTo(image, spec));
}

// Keeps Picture's size, depth and palette, swaps the rows for a run-length stream and sets the RLE
// compression for the depth.
BmpSpec RleSpec(int width, int height, int bpp, const std::string& data) {
    BmpSpec spec = Picture(width, height, bpp, HeaderKind::Info);
    spec.compression = bpp == 8 ? BI_RLE8 : BI_RLE4;
    spec.pixels = data;
    return spec;
}

// Hex dump of every row, bottom first, with a bar between rows, for failure messages.
std::string Rows(const RasterImage& image) {
    std::ostringstream out;
    for (int y = 0; y < image.Height(); ++y) {
        for (int i = 0; i < image.RowStride(); ++i) out << std::hex << int{image.Row(y)[i]} << ' ';
        out << "| ";
    }
    return out.str();
}

struct RleCase {
    const char* name;
    int width, height, bpp;
    std::string data;
    std::string expected;  // bottom-up rows, stride bytes each
};

// In the RLE4 case the delta 0,2,1,0 moves to x 1, so 3,0x12 writes 1 2 1 at x 1 to 3; the
// absolute run 0,3 takes two bytes and no pad, while 0,5 takes three bytes and one pad byte;
// 4,0x3F is then clipped to the two pixels left in the 7-pixel row.
TEST(BmpCodec, RunLengthStreams) {
    const RleCase cases[] = {
        {"RLE8 runs, odd absolute run, delta, end of line", 6, 3, 8,
         Bytes({3, 7, 0, 3, 1, 2, 3, 0, /**/ 0, 0, /**/ 0, 2, 1, 0, 2, 9, 0, 0, /**/ 2, 5, 0, 1}),
         Bytes({7, 7, 7, 1, 2, 3, 0, 0, /**/ 0, 9, 9, 0, 0, 0, 0, 0, /**/ 5, 5, 0, 0, 0, 0, 0, 0})},
        {"RLE8 writes past the row and the picture are dropped", 6, 3, 8,
         Bytes({0, 2, 4, 0, 200, 10, 0, 4, 11, 12, 13, 14, 0, 0, /**/ 0, 2, 0, 1, 255, 9, /**/ 0, 2, 0, 9, 1, 1}),
         Bytes({0, 0, 0, 0, 10, 10, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 0, 0, /**/ 9, 9, 9, 9, 9, 9, 0, 0})},
        {"RLE8 data ending inside an absolute run", 6, 2, 8, Bytes({3, 7, 0, 3, 1}),
         Bytes({7, 7, 7, 1, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 0, 0})},
        // Runs that start at odd x take the high nibble first; deltas count pixels.
        {"RLE4 odd delta, run at odd x, absolute runs with and without padding", 7, 2, 4,
         Bytes({0, 2, 1, 0, 3, 0x12, 0, 3, 0x45, 0x60, 0, 0, /**/ 0, 5, 0xAB, 0xCD, 0xE0, 0, 4, 0x3F, 0, 1}),
         Bytes({0x01, 0x21, 0x45, 0x60, /**/ 0xAB, 0xCD, 0xE3, 0xF0})},
        {"RLE4 delta below the picture ends it", 4, 2, 4, Bytes({2, 0x12, 0, 2, 0, 5, 4, 0x33}),
         Bytes({0x12, 0, 0, 0, /**/ 0, 0, 0, 0})},
        {"RLE4 data ending after a count", 4, 2, 4, Bytes({4, 0x56, 3}),
         Bytes({0x56, 0x56, 0, 0, /**/ 0, 0, 0, 0})},
    };
    for (const RleCase& test : cases) {
        SCOPED_TRACE(test.name);
        RasterImage image;
        std::string error;
        // biSizeImage must still be the padded size of the picture, whatever the stream's length.
        ASSERT_TRUE(Decode(WriteBmp(RleSpec(test.width, test.height, test.bpp, test.data)), image, &error)) << error;
        ASSERT_EQ(image.Header().biSizeImage, test.expected.size());
        EXPECT_EQ(0, std::memcmp(image.PixelBits(), test.expected.data(), test.expected.size())) << Rows(image);
    }
}

struct SixteenBitCase {
    const char* name;
    HeaderKind kind;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;
    // The bottom row's three 16-bit values and the nine blue-green-red bytes they become.
    std::uint16_t pixels[3];
    std::uint8_t expected[9];
};

TEST(BmpCodec, SixteenBitFilesBecomeTwentyFourBit) {
    // With BI_RGB and no masks the pixels read as 5-5-5: 0x7C00 is pure red, giving 0, 0, 248, and
    // 0x001F pure blue.
    const SixteenBitCase cases[] = {
        {"5-5-5 without masks", HeaderKind::Info, BI_RGB, {}, {0x7FFF, 0x7C00, 0x001F},
         {248, 248, 248, 0, 0, 248, 248, 0, 0}},
        {"5-6-5 masks after the info header", HeaderKind::Info, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F},
         {0xFFFF, 0xF800, 0x07E0}, {248, 252, 248, 0, 0, 248, 0, 252, 0}},
        {"5-6-5 masks inside a V5 header", HeaderKind::V5, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F},
         {0xFFFF, 0xF800, 0x07E0}, {248, 252, 248, 0, 0, 248, 0, 252, 0}},
        {"5-6-5 top-down", HeaderKind::TopDown, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F},
         {0xFFFF, 0xF800, 0x07E0}, {248, 252, 248, 0, 0, 248, 0, 252, 0}},
    };
    for (const SixteenBitCase& test : cases) {
        SCOPED_TRACE(test.name);
        BmpSpec spec;
        spec.kind = test.kind;
        spec.width = 3;
        spec.height = 2;
        spec.bpp = 16;
        spec.compression = test.compression;
        spec.masks = test.masks;
        // 3 pixels of 2 bytes is 6, padded to 8.
        spec.rowStride = 8;
        // Bottom row: the three test pixels; top row: black.
        for (std::uint16_t pixel : test.pixels) Put16(spec.pixels, pixel);
        // Two padding bytes end the bottom row, then come the eight zero bytes of the top row.
        spec.pixels.append(2 + 8, '\0');
        RasterImage image;
        std::string error;
        ASSERT_TRUE(Decode(WriteBmp(spec), image, &error)) << error;
        ASSERT_EQ(image.BitsPerPixel(), 24);
        EXPECT_EQ(0, std::memcmp(image.Row(0), test.expected, 9)) << Rows(image);
        // The black top row widens to 12 zero bytes: 9 pixel bytes plus 3 of padding.
        EXPECT_EQ(0, std::memcmp(image.Row(1), std::string(12, '\0').data(), 12)) << Rows(image);
    }
}

TEST(BmpCodec, ThirtyTwoBitFilesDropTheFourthByte) {
    for (bool swappedMasks : {false, true}) {
        SCOPED_TRACE(swappedMasks ? "masks for red in byte 0" : "no masks");
        BmpSpec spec;
        spec.width = 2;
        spec.height = 1;
        spec.bpp = 32;
        // Two four-byte pixels: 8 bytes, already a multiple of four.
        spec.rowStride = 8;
        if (swappedMasks) {
            spec.compression = BI_BITFIELDS;
            spec.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        }
        // The fourth bytes differ, 255 and 0, and neither may reach the 24-bit output.
        spec.pixels = Bytes({10, 20, 30, 255, 40, 50, 60, 0});
        RasterImage image;
        ASSERT_TRUE(Decode(WriteBmp(spec), image));
        EXPECT_EQ(image.BitsPerPixel(), 24);
        EXPECT_FALSE(image.HasAlphaPlane());
        // With red in byte 0, 10 is red, so the stored order blue, green, red reads 30, 20, 10.
        const std::string expected = swappedMasks ? Bytes({30, 20, 10, 60, 50, 40}) : Bytes({10, 20, 30, 40, 50, 60});
        EXPECT_EQ(0, std::memcmp(image.Row(0), expected.data(), 6)) << Rows(image);
    }
}

TEST(BmpCodec, RefusesHeadersItCannotHonour) {
    struct Case {
        const char* name;
        std::int32_t width, height;
        int bpp;
        std::uint32_t compression;
        const char* error;
    };
    // The error text depends on the depth as well as the compression: RLE8 on 24 or 32 bits
    // reports an unknown compression, on 1 bit an unsupported one.
    const Case cases[] = {
        {"2 bits", 4, 4, 2, BI_RGB, "BMP bit count not supported"},
        {"0 bits", 4, 4, 0, BI_RGB, "BMP bit count not supported"},
        {"64 bits", 4, 4, 64, BI_RGB, "BMP bit count not supported"},
        {"zero width", 0, 4, 8, BI_RGB, "BMP dimensions out of range"},
        {"negative width", -4, 4, 8, BI_RGB, "BMP dimensions out of range"},
        {"zero height", 4, 0, 8, BI_RGB, "BMP dimensions out of range"},
        {"most negative height", 4, INT_MIN, 8, BI_RGB, "BMP dimensions out of range"},
        {"width beyond the limit", kMaxImageDimension + 1, 1, 1, BI_RGB, "BMP dimensions out of range"},
        // 180,000 bytes a row, 60,000 rows: 10,800,000,000 bytes, 10300MB.
        {"block beyond the limit", 60000, 60000, 24, BI_RGB, "needs 10300 MB to read, more than the limit"},
        {"RLE8 on 24 bits", 4, 4, 24, BI_RLE8, "unknown compression"},
        {"RLE8 on 1 bit", 4, 4, 1, BI_RLE8, "compression type not supported"},
        {"RLE4 on 8 bits", 4, 4, 8, BI_RLE4, "compression type not supported"},
        {"embedded JPEG", 4, 4, 8, 4, "compression type not supported"},
        {"RLE8 on 32 bits", 4, 4, 32, BI_RLE8, "unknown compression"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BmpSpec spec;
        spec.width = test.width;
        spec.height = test.height;
        spec.bpp = test.bpp;
        spec.compression = test.compression;
        // Every case gets the same 64 bytes after the header.
        spec.pixels.assign(64, '\x11');
        RasterImage image;
        std::string error;
        EXPECT_FALSE(Decode(WriteBmp(spec), image, &error));
        EXPECT_EQ(error, test.error);
    }
}

TEST(BmpCodec, TruncatedFiles) {
    const BmpSpec spec = Picture(5, 3, 8, HeaderKind::Info);
    const std::string file = WriteBmp(spec);
    // 14-byte file header plus 40-byte info header; the 256-entry palette then takes 1024 bytes.
    const std::size_t paletteStart = 14 + 40;
    const std::size_t pixelStart = paletteStart + 256 * 4;

    // 0 and 10 bytes cannot hold the 14-byte file header.
    for (std::size_t length : {std::size_t{0}, std::size_t{10}}) {
        std::string error;
        RasterImage image;
        EXPECT_FALSE(Decode(file.substr(0, length), image, &error));
        EXPECT_EQ(error, "Not a BMP") << length;
    }
    {
        std::string error;
        RasterImage image;
        // 34 bytes: the file header and only 20 of the 40 header bytes.
        EXPECT_FALSE(Decode(file.substr(0, 34), image, &error));
        EXPECT_EQ(error, "Error reading BMP info");
    }
    {
        // Cut inside the palette: the entries that arrived are kept, the rows are black.
        RasterImage image;
        // Ten whole palette entries plus the first two bytes of entry 10.
        ASSERT_TRUE(Decode(file.substr(0, paletteStart + 10 * 4 + 2), image));
        EXPECT_EQ(image.PaletteData()[9 * 4 + 2], spec.palette[9].rgbRed);
        // Entry 10 got only its blue and green bytes, so its red, byte 2, is 0.
        EXPECT_EQ(image.PaletteData()[10 * 4 + 2], 0);
        // 5 pixels at 8 bits pad to 8 bytes a row, 24 bytes for 3 rows.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.PixelBits()), 24), std::string(24, '\0'));
    }
    {
        // Cut inside the rows: what arrived is there, the rest is zero, not stale memory.
        RasterImage image;
        // 13 bytes: all 8 of row 0, then 5 of row 1.
        ASSERT_TRUE(Decode(file.substr(0, pixelStart + 13), image));
        const std::string rows(reinterpret_cast<const char*>(image.PixelBits()), 24);
        EXPECT_EQ(rows.substr(0, 13), spec.pixels.substr(0, 13));
        EXPECT_EQ(rows.substr(13), std::string(11, '\0'));
    }
    {
        // Run-length data cut short decodes what is there over a zeroed block.
        RasterImage image;
        // 5,9 writes five 9s at x 0 to 4 of the bottom row, and the stream ends with no
        // end-of-picture code.
        ASSERT_TRUE(Decode(WriteBmp(RleSpec(64, 64, 8, Bytes({5, 9}))), image));
        EXPECT_EQ(image.Row(0)[4], 9);
        EXPECT_EQ(image.Row(0)[5], 0);
        // The top row's last byte was never written and must read 0.
        EXPECT_EQ(image.Row(63)[63], 0);
    }
}

TEST(BmpCodec, RoundTripsEveryDepth) {
    for (int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(std::to_string(bpp) + " bits");
        // 7 x 5 needs row padding at every depth, so the saved rows must keep it too.
        RasterImage original(7, 5, bpp, ImageFormat::Bmp);
        FillPattern(original);
        original.SetDpiX(96);
        original.SetDpiY(150);
        bool encoded = false;
        const std::string file = EncodeToBytes<BmpCodec>(original, &encoded);
        ASSERT_TRUE(encoded);
        // The file is the 14-byte header followed by the image's DIB as it holds it.
        ASSERT_EQ(file.size(), 14 + original.DibBytes());
        BITMAPFILEHEADER fileHeader;
        std::memcpy(&fileHeader, file.data(), sizeof fileHeader);
        // Copies: gtest takes references, which packed fields cannot give.
        const std::uint16_t type = fileHeader.bfType;
        const std::uint32_t size = fileHeader.bfSize;
        const std::uint32_t offset = fileHeader.bfOffBits;
        EXPECT_EQ(type, kBitmapFileType);
        EXPECT_EQ(size, file.size());
        // Pixels start after the file header, the 40-byte info header and the palette.
        EXPECT_EQ(offset, 14 + 40 + original.PaletteBytes());

        RasterImage decoded;
        ASSERT_TRUE(Decode(file, decoded));
        EXPECT_TRUE(SamePicture(original, decoded));
        EXPECT_EQ(decoded.DpiX(), 96);
        EXPECT_EQ(decoded.DpiY(), 150);
        // Encoding the decoded image gives back the same bytes, so a second trip changes nothing.
        EXPECT_EQ(EncodeToBytes<BmpCodec>(decoded), file);
    }
}

TEST(BmpCodec, WriteFailuresAreReported) {
    RasterImage image(16, 16, 24, ImageFormat::Bmp);
    FillPattern(image);
    // 16 x 16 at 24 bits needs 768 row bytes plus headers, more than the 100-byte stream holds.
    std::vector<std::uint8_t> block(100);
    ImageStream small(block.data(), static_cast<std::int64_t>(block.size()));
    BmpCodec codec;
    codec.AliasOf(&image);
    EXPECT_FALSE(codec.EncodeStream(&small));
    EXPECT_STREQ(codec.ErrorText(), "Error writing BMP file");

    RasterImage empty;
    std::string error;
    bool encoded = true;
    // A default RasterImage has no pixels, so nothing is written and encoded turns false.
    EXPECT_TRUE(EncodeToBytes<BmpCodec>(empty, &encoded, &error).empty());
    EXPECT_FALSE(encoded);
    EXPECT_EQ(error, "No image to save");
}

TEST(BmpCodec, IndependentDecoderReadsWhatWeWrite) {
    KELVARA_REQUIRE_PILLOW();
    TempDir folder;
    // One Python script opens each file with Pillow, converts it to RGB and prints its bytes as
    // hex, one line per file in the order written.
    std::string script = "import PIL.Image\n";
    std::vector<std::unique_ptr<RasterImage>> images;
    for (int bpp : {1, 4, 8, 24}) {
        // Images are kept so the expected lines can be built after the script runs.
        auto& image = images.emplace_back(std::make_unique<RasterImage>(9, 4, bpp, ImageFormat::Bmp));
        FillPattern(*image);
        const std::string path = folder / ("depth" + std::to_string(bpp) + ".bmp");
        WriteFile(path, EncodeToBytes<BmpCodec>(*image));
        script += "print(PIL.Image.open('" + path + "').convert('RGB').tobytes().hex())\n";
    }
    std::string output;
    ASSERT_TRUE(RunPillow(script, &output));
    std::istringstream lines(output);
    for (const auto& image : images) {
        SCOPED_TRACE(std::to_string(image->BitsPerPixel()) + " bits");
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::ostringstream expected;
        // Pillow lists rows from the top of the picture, which is our last row.
        for (int y = image->Height() - 1; y >= 0; --y) {
            for (int x = 0; x < image->Width(); ++x) {
                const RGBQUAD color = image->ColorAt(x, y);
                // Pillow prints red, green, blue, so the RGBQUAD channels are taken in that order.
                for (int channel : {color.rgbRed, color.rgbGreen, color.rgbBlue}) {
                    // Two lowercase hex digits per channel, the same form Python's hex() prints.
                    expected << "0123456789abcdef"[channel >> 4] << "0123456789abcdef"[channel & 15];
                }
            }
        }
        EXPECT_EQ(line, expected.str());
    }
}

// Found by fuzzing: row bytes x height of this header do not fit 64 bits.
TEST(BmpCodec, SizesBeyondSixtyFourBitsAreRefused) {
    // 14-byte file header with pixel offset 54 and zero size and reserved fields.
    std::string file = Bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0});
    // Info header: width and height 0x7FFFFFFF, 1 plane, 32 bits, image size 0.
    file += Bytes({40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 32, 0}) + std::string(24, '\0');
    RasterImage image;
    std::string error;
    EXPECT_FALSE(Decode(file, image, &error));
    EXPECT_EQ(error, "BMP dimensions out of range");
}

// A cut file still decodes, but the picture a header declares must stay in proportion to the
// bytes that follow: at most 1024 times them, or 16 MiB whatever the file. A few damaged bytes
// then never get a huge picture allocated (the first case was found by fuzzing: 79 bytes
// declaring 65511 x 768 pixels).
TEST(BmpCodec, DeclaredSizesOutOfProportionToTheStreamAreRefused) {
    struct Case {
        const char* name;
        std::string file;
        bool decodes;
    };
    const std::string fuzzed =
        Bytes({0x42, 0x4d, 0xae, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8a, 0x00, 0x00, 0x00, 0x84, 0xff,
               0xff, 0xff, 0xe7, 0xff, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x03, 0x00,
               0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, 0x00, 0x00, 0xe0, 0x00, 0x00, 0x78, 0xff, 0x04, 0x0f,
               0x78, 0x0f, 0x78, 0x0f, 0x78, 0x00, 0xf8, 0x00, 0xf8, 0x00, 0xf8, 0x00, 0xf8, 0x00, 0xf8});
    // A 5 x 3 file at 24 bits has 15 pixel bytes per 16-byte row, so cutting its last byte removes
    // only padding, and it must still decode.
    const std::string rgb = WriteBmp(Picture(5, 3, 24, HeaderKind::Info));
    // 3000 x 3000 at 8 bits (9 MB) fits the bytes every file may declare; 5000 x 5000 (25 MB)
    // needs at least 25 KB after the header.
    std::string runs;
    // 12500 pairs of count 255 and index 7 make 25,000 bytes; with the closing 0,1 there are
    // 25,002, and 1024 times that is 25,602,048, just above the 25,000,000-byte block.
    for (int i = 0; i < 12500; ++i) runs += Bytes({255, 7});
    const Case cases[] = {
        {"fuzzed 16-bit header of 65511 x 768 in 79 bytes", fuzzed, false},
        {"24 bits, last padding byte missing", rgb.substr(0, rgb.size() - 1), true},
        {"RLE8 of 3000 x 3000 in 2 bytes", WriteBmp(RleSpec(3000, 3000, 8, Bytes({0, 1}))), true},
        {"RLE8 of 5000 x 5000 in 2 bytes", WriteBmp(RleSpec(5000, 5000, 8, Bytes({0, 1}))), false},
        {"RLE8 of 5000 x 5000 in 25002 bytes", WriteBmp(RleSpec(5000, 5000, 8, runs + Bytes({0, 1}))), true},
        {"RLE4 of 40000 x 40000 in 2 bytes", WriteBmp(RleSpec(40000, 40000, 4, Bytes({0, 1}))), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RasterImage image;
        std::string error;
        EXPECT_EQ(Decode(test.file, image, &error), test.decodes) << error;
        if (!test.decodes) {
            EXPECT_EQ(error, "BMP file too short for its dimensions");
            // A refused file leaves no pixels allocated in the image.
            EXPECT_FALSE(image.HasPixels());
        }
    }
}

// Two hex digits per byte; an odd trailing digit is ignored, and a non-hex pair makes std::stoi
// throw.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The files the fuzzer found, byte for byte; each once overflowed an integer (the sanitizer
// builds stop at any overflow).
TEST(BmpCodec, FuzzFindingsDecodeWithoutOverflow) {
    struct Case {
        const char* name;
        std::string file;
        const char* error;  // null: decodes
    };
    // Kept as the fuzzer found it; the second case decodes it as is and the third pads it with
    // zeros.
    const std::string resolution = FromHex(
        "424dae000000000000008a0000007c0000000006000003000000010010000300000024000000000000800000000000000000"
        "000000000000f8000000000000000000000000000000000000000000000000000000009e00250000000035054712382a6400"
        "00000000000000000003000000010000f80000f80908ff07ff07ff07");
    const Case cases[] = {
        {"image size guessed from dimensions beyond 64 bits",
         FromHex("424d6600000000000000360026010018000000000030000000c40e0000c40e00000000000000000000002800000005000000"
                 "0300000026010018000000000030000000c40e0000c40e00000000000000000000076a0a1d6d2f3370544973795f769e0007"
                 "3505122a381d3b4f283e743341990007000007032507064a07096f070c9400"),
         "BMP bit count not supported"},
        // -2147483648 pels per metre; as found, with the rows cut short.
        {"most negative pels per metre, as found", resolution, nullptr},
        {"most negative pels per metre, rows given", resolution + std::string(138 + 3 * 3072 - resolution.size(), '\0'),
         nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RasterImage image;
        std::string error;
        // Success is expected exactly when the case gives no error text, and then the error must
        // stay empty.
        EXPECT_EQ(Decode(test.file, image, &error), test.error == nullptr) << error;
        EXPECT_EQ(error, test.error != nullptr ? test.error : "");
    }
}

}  // namespace
}  // namespace kelvara::test
