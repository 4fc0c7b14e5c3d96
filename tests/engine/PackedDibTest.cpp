/*
 * Exercises the packed-DIB loader and painter and the BMP writers. MakeBmp builds .bmp bytes from
 * BmpFields by hand and MemoryFile serves them through fmemopen, so Load's header checks and
 * derived offsets are probed one field at a time. The PackedDibPaint fixture paints the default 2
 * x 2 picture into a 6 x 6 memory context. Writing tests save Qt images of several formats through
 * bitmap handles, check the headers byte by byte and the pixels against Pillow, and cover
 * failures: no file, FileException, a write cut short by a size limit. PaintedSurface gives the
 * capture tests a context with one painted rectangle.
 */
#include "engine/PackedDib.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileException.h"
#include "platform/qt/Drawing.h"
#include "tests/imaging/CodecOracle.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

// Stores value little-endian in size bytes from at, overwriting in place; the caller keeps at +
// size within the string. Put(bytes, 0, 0x4D42, 2) writes 0x42, then 0x4D.
void Put(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads size bytes little-endian, starting from the last and shifting each earlier byte in below
// it.
std::uint32_t Get(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The fields of a hand-made .bmp file; the defaults make a valid 2 x 2 24-bit one whose rows
// (bottom first) are blue, green / red, white.
struct BmpFields {
    // Written little-endian by Put, 0x4D42 becomes the two bytes B, M.
    std::uint16_t type = 0x4D42;
    std::uint32_t pixelOffset = 0;  // 0: right after the table
    std::uint32_t headerSize = 40;
    std::int32_t width = 2;
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::string table;  // colour table (and masks) as written
    std::string gap;    // bytes between the table and the rows
    // Each row is 2 pixels * 3 bytes = 6, padded to 8; the explicit length 16 is needed because
    // the literal holds zero bytes that would otherwise end the string.
    std::string pixels = std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00"  // blue, green, padding
                                     "\x00\x00\xFF\xFF\xFF\xFF\x00\x00",  // red, white, padding
                                     16);
};

std::string MakeBmp(const BmpFields& f) {
    // 14 bytes of file header, then a 40-byte info header; fields not set here, such as the image
    // size, stay 0.
    std::string bytes(14 + 40, '\0');
    Put(bytes, 0, f.type, 2);
    Put(bytes, 14, f.headerSize, 4);
    Put(bytes, 18, static_cast<std::uint32_t>(f.width), 4);
    Put(bytes, 22, static_cast<std::uint32_t>(f.height), 4);
    Put(bytes, 26, f.planes, 2);
    Put(bytes, 28, f.bits, 2);
    Put(bytes, 30, f.compression, 4);
    Put(bytes, 46, f.colorsUsed, 4);
    bytes += f.table;
    bytes += f.gap;
    // The pixel offset is patched only after the table and gap are appended, so the default points
    // just past them: 54 for the plain file, 58 with a 4-byte gap.
    Put(bytes, 10, f.pixelOffset != 0 ? f.pixelOffset : static_cast<std::uint32_t>(bytes.size()), 4);
    bytes += f.pixels;
    // The file size at offset 2 is written last, once the rows are in.
    Put(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    return bytes;
}

// A FILE over a copy of the bytes.
struct MemoryFile {
    // data is declared before file, so it is built first and fmemopen reads over this object's own
    // copy, which lives as long as the MemoryFile.
    explicit MemoryFile(const std::string& bytes) : data(bytes), file(fmemopen(data.data(), data.size(), "rb")) {}
    ~MemoryFile() {
        // fmemopen gives null on failure, so only an opened stream is closed.
        if (file != nullptr) std::fclose(file);
    }
    std::string data;
    std::FILE* file;
};

TEST(PackedDibLoad, RefusesFilesWhoseHeadersDoNotFit) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Builds a file that differs from the valid default only in what change sets.
    auto with = [](auto change) {
        BmpFields fields;
        change(fields);
        return MakeBmp(fields);
    };
    const std::string valid = MakeBmp(BmpFields{});
    const Case cases[] = {
        {"not BM", with([](BmpFields& f) { f.type = 0x4E50; })},
        {"shorter than its headers", valid.substr(0, 50)},
        {"rows cut short", valid.substr(0, valid.size() - 1)},
        {"header size beyond the file", with([](BmpFields& f) { f.headerSize = 2000; })},
        {"core header size", with([](BmpFields& f) { f.headerSize = 12; })},
        {"zero width", with([](BmpFields& f) { f.width = 0; })},
        {"negative width", with([](BmpFields& f) { f.width = -2; })},
        {"zero height", with([](BmpFields& f) { f.height = 0; })},
        {"height of INT_MIN", with([](BmpFields& f) { f.height = INT32_MIN; })},
        {"width above the cap", with([](BmpFields& f) { f.width = 70000; })},
        {"huge rows claimed", with([](BmpFields& f) {
             // 65535 * 65535 pixels at 4 bytes each claim about 17 GB of rows, more than 32 bits
             // can count, in a file of a few dozen bytes.
             f.width = 65535;
             f.height = 65535;
             f.bits = 32;
         })},
        {"seven bits", with([](BmpFields& f) { f.bits = 7; })},
        {"two planes", with([](BmpFields& f) { f.planes = 2; })},
        {"run-length compression", with([](BmpFields& f) {
             f.bits = 8;
             f.compression = BI_RLE8;
         })},
        {"bit fields at 24 bits", with([](BmpFields& f) { f.compression = BI_BITFIELDS; })},
        {"300 colours", with([](BmpFields& f) {
             // An 8-bit table holds at most 256 colours; 300 is refused even with a full 1200-byte
             // table present.
             f.bits = 8;
             f.colorsUsed = 300;
             f.table = std::string(1200, '\0');
         })},
        {"17 colours at 4 bits", with([](BmpFields& f) {
             // 4 bits index at most 16 colours, so a count of 17 is refused.
             f.bits = 4;
             f.colorsUsed = 17;
             f.table = std::string(68, '\0');
         })},
        {"colour table missing", with([](BmpFields& f) {
             // An 8-bit file with a colour count of 0 needs a 256-entry table of 1024 bytes, but
             // only 8 bytes follow the header.
             f.bits = 8;
             f.pixels = std::string(8, '\x01');
         })},
    };
    for (const Case& c : cases) {
        PackedDib dib;
        MemoryFile file(c.bytes);
        // Every refusal leaves no block or header, a width of 0 and the same message.
        EXPECT_FALSE(dib.Load(file.file)) << c.name;
        EXPECT_EQ(dib.GetBlock(), nullptr) << c.name;
        EXPECT_EQ(dib.GetHeader(), nullptr) << c.name;
        EXPECT_EQ(dib.GetWidth(), 0u) << c.name;
        EXPECT_EQ(dib.LastMessage(), "Problem in LoadBitMapFile") << c.name;
    }
}

TEST(PackedDibLoad, ValidFilesAndWhatTheirHeadersLeaveOut) {
    struct Case {
        const char* name;
        BmpFields fields;
        std::uint32_t width, height, imageSize, colours;
        std::size_t bitsOffset;  // from the block's start
    };
    BmpFields paletted;
    paletted.bits = 8;
    paletted.table = std::string(1024, '\x7F');
    paletted.pixels = std::string(8, '\x03');
    BmpFields fewColours;
    fewColours.bits = 4;
    fewColours.colorsUsed = 3;
    fewColours.table = std::string(12, '\x10');
    fewColours.pixels = std::string(8, '\x12');
    BmpFields topDown;
    // A negative height marks top-down rows; GetHeight still reports 2.
    topDown.height = -2;
    BmpFields gap;
    gap.gap = "GAP!";
    BmpFields masks;
    masks.bits = 16;
    masks.compression = BI_BITFIELDS;
    // Bit fields at 16 bits bring three 4-byte masks, 12 bytes that sit between the header and the
    // rows.
    masks.table = std::string("\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12);
    masks.pixels = std::string(8, '\x55');
    // Image sizes are derived when the header leaves them 0: rows round up to 4 bytes, so 24 bits
    // give 6 -> 8 bytes * 2 rows = 16, while 8, 4 and 16 bits give 2, 1 and 4 bytes -> 4 * 2 = 8.
    // A colour count of 0 at 8 bits means 256 entries. The bits offset counts from the info
    // header: 40 plus the table, the masks or the gap.
    const Case cases[] = {
        {"24 bits, no image size", BmpFields{}, 2, 2, 16, 0, 40},
        {"8 bits, colour count left 0", paletted, 2, 2, 8, 256, 40 + 1024},
        {"4 bits, three colours", fewColours, 2, 2, 8, 3, 40 + 12},
        {"top-down rows", topDown, 2, 2, 16, 0, 40},
        {"a gap before the rows", gap, 2, 2, 16, 0, 44},
        {"16-bit bit fields", masks, 2, 2, 8, 0, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedDib dib;
        MemoryFile file(MakeBmp(c.fields));
        ASSERT_TRUE(dib.Load(file.file));
        EXPECT_EQ(dib.GetWidth(), c.width);
        EXPECT_EQ(dib.GetHeight(), c.height);
        EXPECT_EQ(dib.GetImageSize(), c.imageSize);
        EXPECT_EQ(dib.GetColorCount(), c.colours);
        // The rows are found through the file's pixel offset, not by assuming they follow the
        // table, as the gap case shows.
        EXPECT_EQ(dib.GetBits() - dib.GetBlock(), static_cast<std::ptrdiff_t>(c.bitsOffset));
        EXPECT_EQ(std::memcmp(dib.GetBits(), c.fields.pixels.data(), c.fields.pixels.size()), 0);
        // The derived size is also written back into the header's biSizeImage.
        EXPECT_EQ(dib.GetHeader()->biSizeImage, c.imageSize);
        EXPECT_TRUE(dib.LastMessage().empty());
    }
}

TEST(PackedDibLoad, FromAPathAndItsMessages) {
    test::TempDir folder;
    PackedDib dib;
    EXPECT_FALSE(dib.LoadFile(folder / "missing.bmp"));
    // The failure message names the file that could not be opened.
    EXPECT_NE(dib.LastMessage().find("missing.bmp"), std::string::npos) << dib.LastMessage();
    EXPECT_FALSE(dib.LoadFile(folder.Path()));  // a folder is not a file

    test::WriteFile(folder / "ok.bmp", MakeBmp(BmpFields{}));
    ASSERT_TRUE(dib.LoadFile(folder / "ok.bmp"));
    // TraceInfo lists the loaded header; NumColors is 0 for this 24-bit file.
    EXPECT_EQ(dib.TraceInfo(), "Width(2) Height(2) NumColors(0)\r\nbiBitCount(24) biClrUsed(0)\r\n");
    // A failed load leaves no block behind.
    test::WriteFile(folder / "bad.bmp", "BM but nothing else");
    EXPECT_FALSE(dib.LoadFile(folder / "bad.bmp"));
    EXPECT_EQ(dib.GetBits(), nullptr);
}

TEST(PackedDibLoad, CreatePaletteSwapsTheTableIntoRgbOrder) {
    BmpFields fields;
    fields.bits = 1;
    fields.table = std::string("\x10\x20\x30\x00\xA0\xB0\xC0\x00", 8);  // blue, green, red, 0
    fields.pixels = std::string(8, '\x80');
    PackedDib dib;
    MemoryFile file(MakeBmp(fields));
    ASSERT_TRUE(dib.Load(file.file));
    // The palette is version 0x300 with 256 entries; entries past the file's two stay 0, and each
    // is swapped from blue, green, red into red, green, blue.
    const LogicalPalette palette = dib.CreatePalette();
    EXPECT_EQ(palette.version, 0x300);
    EXPECT_EQ(palette.count, 256);
    EXPECT_EQ(palette.entries[1].red, 0xC0);
    EXPECT_EQ(palette.entries[1].green, 0xB0);
    EXPECT_EQ(palette.entries[1].blue, 0xA0);
    EXPECT_EQ(palette.entries[2].red, 0);
}

class PackedDibPaint : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp makes a 6 x 6 surface selected into dc_, then loads the default 2 x 2 file; a
        // failed ASSERT here stops the test before its body.
        surface_ = CreateCompatibleBitmap(dc_, 6, 6);
        dc_.SelectBitmap(&surface_);
        MemoryFile file(MakeBmp(BmpFields{}));
        ASSERT_TRUE(dib_.Load(file.file));
    }
    // dc_ drops surface_ before the members are destroyed in reverse order, which takes surface_
    // before dc_.
    void TearDown() override { dc_.SelectBitmap(nullptr); }

    // COLORREF keeps red in the low byte, so pure blue is 0xFF0000.
    static constexpr COLORREF kBlue = 0xFF0000, kGreen = 0x00FF00, kRed = 0x0000FF, kWhite = 0xFFFFFF;
    DeviceContext dc_;
    BitmapHandle surface_;
    PackedDib dib_;
};

TEST_F(PackedDibPaint, NaturalScaledAndPartSizes) {
    // All zeros paint the whole picture at its natural size at (0, 0); (2, 0) lies outside the 2 x
    // 2 picture and keeps its 0.
    dib_.Paint(&dc_, 0, 0, 0, 0, 0, 0, 0, 0, SRCCOPY);
    EXPECT_TRUE(dib_.LastMessage().empty());
    EXPECT_EQ(dc_.GetPixel(0, 0), kRed);  // the file's last row is the picture's top
    EXPECT_EQ(dc_.GetPixel(1, 0), kWhite);
    EXPECT_EQ(dc_.GetPixel(0, 1), kBlue);
    EXPECT_EQ(dc_.GetPixel(2, 0), 0u);

    // A 4 x 4 destination at (2, 2) doubles each pixel: (3, 3) is in the top-left quadrant, red,
    // and (5, 5) in the bottom-right, green.
    dib_.Paint(&dc_, 2, 2, 4, 4, 0, 0, 0, 0, SRCCOPY);
    EXPECT_EQ(dc_.GetPixel(3, 3), kRed);
    EXPECT_EQ(dc_.GetPixel(5, 5), kGreen);

    // The source origin counts from the bitmap's bottom-left: (1, 0) is green.
    dib_.Paint(&dc_, 0, 5, 1, 1, 1, 0, 1, 1, SRCCOPY);
    EXPECT_EQ(dc_.GetPixel(0, 5), kGreen);
}

TEST_F(PackedDibPaint, ASourceOutsideTheBitmapIsReported) {
    // Source x 5 lies beyond the width of 2.
    dib_.Paint(&dc_, 0, 0, 1, 1, 5, 0, 1, 1, SRCCOPY);
    EXPECT_EQ(dib_.LastMessage(), "startingPt is not in the image rectangle");
    // Starting at (1, 1) with width 2 ends at x 3, past the right edge.
    dib_.Paint(&dc_, 0, 0, 1, 1, 1, 1, 2, 1, SRCCOPY);
    EXPECT_EQ(dib_.LastMessage(), "endingPt is not in the image rectangle");
    // A 2 x 2 source at the origin fits exactly, and the successful paint clears the earlier
    // message.
    dib_.Paint(&dc_, 0, 0, 1, 1, 0, 0, 2, 2, SRCCOPY);
    EXPECT_TRUE(dib_.LastMessage().empty());
}

TEST_F(PackedDibPaint, LoadAsBitmapSelectsThePicture) {
    DeviceContext memory;
    PackedDib dib;
    SIZE size;
    MemoryFile file(MakeBmp(BmpFields{}));
    // LoadAsBitmap reports the size and leaves the picture selected in memory, whose (1, 1) in
    // top-first coordinates is the bottom row's green.
    ASSERT_TRUE(dib.LoadAsBitmap(file.file, &memory, &size));
    EXPECT_EQ(size.cx, 2);
    EXPECT_EQ(size.cy, 2);
    EXPECT_EQ(memory.GetPixel(1, 1), kGreen);
    memory.SelectBitmap(nullptr);
    MemoryFile bad(std::string("XX"));
    // Two bytes are not a BMP, so LoadAndPaint fails.
    EXPECT_FALSE(dib.LoadAndPaint(bad.file, &dc_, 0, 0, 0, 0, 0, 0, 0, 0, SRCCOPY));
}

// ---- Writing ----------------------------------------------------------------------------------

QImage Pattern(QImage::Format format) {
    // Drawn in 32-bit RGB and then converted, so every format gets the same picture within its own
    // precision; no channel goes above 203.
    QImage image(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 50, y * 100 + 3, (x + y) * 30));
    }
    return image.convertToFormat(format);
}

QImage Indexed() {
    QImage image(5, 3, QImage::Format_Indexed8);
    image.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0), qRgb(0, 255, 128)});
    for (int y = 0; y < 3; ++y) {
        // Index (x + y) % 3 uses all three table entries on every row.
        for (int x = 0; x < 5; ++x) image.setPixel(x, y, static_cast<uint>((x + y) % 3));
    }
    return image;
}

QImage Mono() {
    // Nine pixels make each row span two bytes; row 0 alternates, row 1 sets every third pixel.
    QImage image(9, 2, QImage::Format_MonoLSB);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int x = 0; x < 9; ++x) {
        image.setPixel(x, 0, x % 2);
        image.setPixel(x, 1, x % 3 == 0);
    }
    return image;
}

// Bitmap handles turn unpaintable formats into 32 bits; these are set directly to stand for
// device bitmaps of lower depths.
BitmapHandle HandleOf(const QImage& image) {
    BitmapHandle handle;
    handle.Image() = image;
    return handle;
}

TEST(BmpFileWriting, EachDepthAsAnIndependentDecoderReadsIt) {
    KELVARA_REQUIRE_PILLOW();
    struct Case {
        const char* name;
        QImage image;
        int bits;
        std::uint32_t pixelOffset;
    };
    // Offsets are 14 + 40 = 54 without a table; 8-bit files add 256 entries * 4 = 1024 bytes,
    // 1-bit files 2 * 4 = 8. 16-bit input is written at 24 bits.
    const Case cases[] = {
        {"32-bit", Pattern(QImage::Format_RGB32), 32, 54},
        {"32-bit with alpha", Pattern(QImage::Format_ARGB32), 32, 54},
        {"24-bit", Pattern(QImage::Format_RGB888), 24, 54},
        {"16-bit becomes 24-bit", Pattern(QImage::Format_RGB16), 24, 54},
        {"8-bit indices with 256 entries", Indexed(), 8, 14 + 40 + 1024},
        {"8-bit grey", Pattern(QImage::Format_Grayscale8), 8, 14 + 40 + 1024},
        {"1-bit", Mono(), 1, 14 + 40 + 8},
    };
    test::TempDir folder;
    std::vector<std::string> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapHandle bitmap = HandleOf(c.image);
        const std::string path = folder / (std::string(c.name) + ".bmp");
        ASSERT_TRUE(SaveBitmapToBmpFile(path, &bitmap));
        EXPECT_EQ(bitmap.Image().format(), c.image.format()) << "the caller's bitmap is left as it was";
        const std::string bytes = test::ReadFile(path);
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        // The size field at offset 2 must equal the real file length, and a positive height at
        // offset 22 means bottom-up rows.
        EXPECT_EQ(Get(bytes, 2, 4), bytes.size());
        EXPECT_EQ(Get(bytes, 10, 4), c.pixelOffset);
        EXPECT_EQ(Get(bytes, 14, 4), 40u);
        EXPECT_EQ(static_cast<std::int32_t>(Get(bytes, 22, 4)), c.image.height()) << "bottom-up rows";
        EXPECT_EQ(Get(bytes, 28, 2), static_cast<std::uint32_t>(c.bits));
        EXPECT_EQ(Get(bytes, 30, 4), BI_RGB);
        files.push_back(bytes);
    }
    std::vector<std::string> pillow;
    // Pillow returns each picture as a hex string of 8 digits per pixel; the first three pairs are
    // compared as red, green, blue.
    ASSERT_TRUE(test::ReadWithPillow(folder, files, &pillow));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QImage& image = cases[i].image;
        ASSERT_EQ(pillow[i].size(), static_cast<std::size_t>(image.width() * image.height() * 8)) << cases[i].name;
        std::size_t at = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x, at += 8) {
                const QRgb expected = image.pixel(x, y);
                // stoi with base 16 turns each two-digit pair into a channel value.
                const int theirs[3] = {std::stoi(pillow[i].substr(at, 2), nullptr, 16),
                                       std::stoi(pillow[i].substr(at + 2, 2), nullptr, 16),
                                       std::stoi(pillow[i].substr(at + 4, 2), nullptr, 16)};
                ASSERT_EQ(theirs[0], qRed(expected)) << cases[i].name << " at " << x << ", " << y;
                ASSERT_EQ(theirs[1], qGreen(expected)) << cases[i].name << " at " << x << ", " << y;
                ASSERT_EQ(theirs[2], qBlue(expected)) << cases[i].name << " at " << x << ", " << y;
            }
        }
    }
}

TEST(BmpFileWriting, APaletteDecidesWhatIndicesMean) {
    LogicalPalette palette;
    palette.entries[2] = PaletteEntry{1, 2, 3, 0};
    // The block is a 40-byte header, a 1024-byte table and 3 rows of 5 one-byte indices padded to
    // 8: 40 + 1024 + 24.
    const PackedDibBlock block = DdbToDib(HandleOf(Indexed()), BI_RGB, &palette);
    ASSERT_EQ(block.size(), 40u + 1024 + 8 * 3);
    // Table entries are 4 bytes each, so entry 2 starts at 40 + 8, stored blue, green, red: the
    // palette's (1, 2, 3) rather than the image's own third colour.
    EXPECT_EQ(block[40 + 8], 3);  // entry 2: blue, green, red
    EXPECT_EQ(block[40 + 9], 2);
    EXPECT_EQ(block[40 + 10], 1);
    EXPECT_EQ(block[40 + 4], 0);  // entry 1 comes from the palette too
}

TEST(BmpFileWriting, NothingIsWrittenWhenThereIsNothingToConvert) {
    test::TempDir folder;
    const std::string path = folder / "thumb.bmp";
    const BitmapHandle none;
    // An empty handle and a null pointer both return false without creating the file.
    EXPECT_FALSE(SaveBitmapToBmpFile(path, &none));
    EXPECT_FALSE(SaveBitmapToBmpFile(path, nullptr));
    EXPECT_FALSE(test::FileExists(path));
    // An existing file is not truncated either.
    test::WriteFile(path, "old thumbnail");
    // With an old file present, the refusal leaves its bytes as they were.
    EXPECT_FALSE(SaveBitmapToBmpFile(path, &none));
    EXPECT_EQ(test::ReadFile(path), "old thumbnail");

    // DdbToDib gives an empty block for bit-field and run-length requests.
    EXPECT_TRUE(DdbToDib(HandleOf(Pattern(QImage::Format_RGB32)), BI_BITFIELDS, nullptr).empty());
    EXPECT_TRUE(DdbToDib(HandleOf(Pattern(QImage::Format_RGB32)), BI_RLE8, nullptr).empty());
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // WriteBmpFile refuses an empty block and a 12-byte block of zeros.
    EXPECT_FALSE(WriteBmpFile(file, PackedDibBlock{}));
    EXPECT_FALSE(WriteBmpFile(file, PackedDibBlock(12, 0)));
    std::fclose(file);
}

TEST(BmpFileWriting, AFileThatCannotBeCreatedRaisesFileException) {
    test::TempDir folder;
    const BitmapHandle bitmap(Pattern(QImage::Format_RGB32));
    // A path under folders that do not exist, and the temporary folder itself.
    const std::string paths[] = {folder / "no/such/folder/thumb.bmp", folder.Path()};
    for (const std::string& path : paths) {
        try {
            SaveBitmapToBmpFile(path, &bitmap);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const FileException& error) {
            // The exception carries the path that failed.
            EXPECT_EQ(error.Path(), path);
        }
    }
    // The missing folders are not created on the way.
    EXPECT_FALSE(test::FileExists(folder / "no"));
}

TEST(BmpFileWriting, DevicesAreNeverWrittenTo) {
    struct stat status {};
    // Skipped where the system has no /dev/full; writes to it fail, and the save must raise
    // FileException.
    if (::stat("/dev/full", &status) != 0) GTEST_SKIP() << "no /dev/full";
    const BitmapHandle bitmap(Pattern(QImage::Format_RGB32));
    EXPECT_THROW(SaveBitmapToBmpFile("/dev/full", &bitmap), FileException);
}

// Under a file size limit the write fails part-way (as on a full disk).
bool WriteUnderASizeLimit(const std::string& path) {
    // With SIGXFSZ ignored, passing the size limit makes the write fail with an error instead of
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // 100 bytes is less than the file: 54 header bytes plus 5 * 4 * 3 = 60 bytes of 32-bit rows
    // make 114.
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    const BitmapHandle bitmap(Pattern(QImage::Format_RGB32));
    try {
        SaveBitmapToBmpFile(path, &bitmap);
    } catch (const FileException&) {
        // Success means the exception was raised and no partial file was left behind.
        return !test::FileExists(path);
    }
    return false;
}

TEST(BmpFileWriting, AFailedWriteRaisesAndLeavesNoFile) {
    // The limit and the signal setting change the whole process, so they run in a death-test
    // child; the threadsafe style starts the child by re-running the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir folder;
    const std::string path = folder / "thumb.bmp";
    // The child exits 0 only when WriteUnderASizeLimit returned true; the empty pattern accepts
    // any error output.
    EXPECT_EXIT(std::exit(WriteUnderASizeLimit(path) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A memory context over a black bitmap with one rectangle painted in a colour.
class PaintedSurface {
public:
    // bitmap_ is initialised from dc, which works because dc is declared first and so is built
    // first; the surface is then filled black everywhere before the one painted rectangle.
    PaintedSurface(int width, int height, const RECT& painted, COLORREF colour)
        : bitmap_(CreateCompatibleBitmap(dc, width, height)) {
        dc.SelectBitmap(&bitmap_);
        dc.FillRect(RECT{0, 0, width, height}, 0x000000);
        dc.FillRect(painted, colour);
    }
    // Deselects before the members are destroyed; bitmap_, declared last, goes first.
    ~PaintedSurface() { dc.SelectBitmap(nullptr); }

    DeviceContext dc;

private:
    BitmapHandle bitmap_;
};

TEST(BmpFileWriting, CapturedAreasStartAtTheRectangle) {
    PaintedSurface surface(8, 8, RECT{3, 4, 5, 6}, 0x0000FF);
    const DeviceContext& dc = surface.dc;
    BitmapHandle captured;
    // Capturing exactly the painted 2 x 2 rectangle gives a 2 x 2 bitmap that is red throughout.
    ASSERT_TRUE(CaptureDcArea(dc, RECT{3, 4, 5, 6}, captured));
    int width = 0, height = 0;
    GetBitmapSize(captured, &width, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(ToColorRef(captured.Image().pixel(1, 1)), 0x0000FFu);
    // A rectangle of zero width, left equal to right, captures nothing.
    EXPECT_FALSE(CaptureDcArea(dc, RECT{3, 3, 3, 9}, captured));

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(WriteDcAreaAsBmp(file, dc, RECT{0, 0, 3, 2}));
    // ftell after the write is the file length: 54 header bytes plus 2 rows of 3 pixels * 4 bytes
    // = 78.
    EXPECT_EQ(std::ftell(file), 14 + 40 + 3 * 4 * 2);
    std::fclose(file);
}

TEST(BmpFileWriting, WindowAreasAreCapturedAndWrittenOnlyWithAWindow) {
    PaintedSurface surface(6, 4, RECT{2, 1, 4, 3}, 0x00FF00);
    const DeviceContext& window = surface.dc;
    test::TempDir folder;
    // A 3 x 2 area with a window is written; a null window or a zero-width area writes nothing.
    // RECT{2, 1, 5, 3} covers surface columns 2 to 4, of which 2 and 3 were painted green and 4
    // stays black.
    const struct {
        const char* name;
        const DeviceContext* clientArea;
        RECT rect;
        bool written;
    } cases[] = {
        {"area.bmp", &window, RECT{2, 1, 5, 3}, true},
        {"no-window.bmp", nullptr, RECT{2, 1, 5, 3}, false},
        {"empty.bmp", &window, RECT{2, 1, 2, 3}, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        BitmapHandle captured;
        EXPECT_EQ(CaptureWindowArea(item.clientArea, item.rect, captured), item.written);
        EXPECT_EQ(SaveWindowAreaAsBmp(folder / item.name, item.clientArea, item.rect), item.written);
        EXPECT_EQ(test::FileExists(folder / item.name), item.written);
        if (!item.written) continue;
        RasterImage written;
        ASSERT_TRUE(written.LoadFile((folder / item.name).c_str(), ImageFormat::Bmp));
        ASSERT_EQ(written.Width(), 3);
        ASSERT_EQ(written.Height(), 2);
        // Rows from the bottom: the captured area's top-left pixel is green, its right column black.
        EXPECT_EQ(RasterImage::QuadToColorRef(written.ColorAt(0, 1)), 0x00FF00u);
        // In the loaded BMP, y 1 is the top row; x 2 is surface column 4, outside the painted
        // rectangle.
        EXPECT_EQ(RasterImage::QuadToColorRef(written.ColorAt(2, 1)), 0x000000u);
        // The captured bitmap itself is top-first: its (1, 0) is surface (3, 1), inside the green
        // rectangle.
        EXPECT_EQ(ToColorRef(captured.Image().pixel(1, 0)), 0x00FF00u);
    }
    // Saving into a folder that does not exist raises FileException.
    EXPECT_THROW(SaveWindowAreaAsBmp(folder / "missing/area.bmp", &window, RECT{0, 0, 2, 2}), FileException);
}

}  // namespace
}  // namespace kelvara
