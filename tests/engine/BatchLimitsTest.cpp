#include "engine/BatchLimits.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/BatchMessages.h"
#include "engine/BatchOrdering.h"
#include "imaging/DecodeMemory.h"
#include "tests/engine/BatchRunSupport.h"
#include "tests/imaging/PngWriting.h"
#include "tests/support/OddPictures.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

using test::EncodeGif;
using test::EncodeJpeg;
using test::JpegHeaderOnly;
using test::JpegScans;
using test::MakePhotoLikePicture;
using test::TempDir;
using test::WithoutFileHeader;
using test::WithStrayByteBeforeFrame;
using test::WithStrayByteBeforeImage;
using test::WriteFile;
using test::WriteTiff;

BatchTarget Resized(int width, int height) {
    return {BatchTarget::Kind::Resize, PixelSize{width, height}, static_cast<double>(width), static_cast<double>(height)};
}

TEST(BatchLimitsTest, AResizedPictureBeyondWhatItsFormatOrAnImageHoldsIsRefused) {
    struct Case {
        const char* name;
        BatchTarget target;
        int bitsPerPixel;
        ImageFormat save;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"keeps its size", BatchTarget{}, 24, ImageFormat::Jpeg, std::nullopt},
        {"an ordinary enlargement", Resized(25600, 16000), 24, ImageFormat::Jpeg, std::nullopt},
        // 51200 x 32000 x 3 bytes pass what one image may hold; one byte a pixel does not.
        {"colour beyond the bytes of an image", Resized(51200, 32000), 24, ImageFormat::Jpeg,
         "the resized picture would be 51200 x 32000 pixels, too large"},
        {"grey within them", Resized(51200, 32000), 8, ImageFormat::Png, std::nullopt},
        {"the widest JPEG", Resized(65500, 10), 24, ImageFormat::Jpeg, std::nullopt},
        {"wider than JPEG stores", Resized(65501, 10), 24, ImageFormat::Jpeg,
         "the resized picture would be 65501 x 10 pixels, too large"},
        {"as wide as PNG", Resized(65501, 10), 24, ImageFormat::Png, std::nullopt},
        {"taller than JPEG stores", Resized(10, 65535), 8, ImageFormat::Jpeg,
         "the resized picture would be 10 x 65535 pixels, too large"},
        {"as tall as BMP", Resized(10, 65535), 8, ImageFormat::Bmp, std::nullopt},
        {"beyond any image", BatchTarget{BatchTarget::Kind::TooLarge, PixelSize{}, 80000, 60000}, 1, ImageFormat::Gif,
         "the resized picture would be 80000 x 60000 pixels, too large"},
        {"beyond counting", BatchTarget{BatchTarget::Kind::TooLarge, PixelSize{}, 2.5e16, INFINITY}, 24, ImageFormat::Jpeg,
         "the resized picture would be 2.5e+16 x inf pixels, too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResizeRefusal(c.target, c.bitsPerPixel, c.save), c.expected);
    }
}

// The JPEG limit is libjpeg's own: the widest picture it writes, and one pixel more.
TEST(BatchLimitsTest, TheJpegSideLimitIsTheEncodersOwn) {
    TempDir folder;
    for (const int width : {kMaxJpegSide, kMaxJpegSide + 1}) {
        SCOPED_TRACE(width);
        RasterImage image(width, 1, 8, ImageFormat::Bmp);
        image.SetGrayRamp();
        EXPECT_EQ(image.SaveFile((folder / "wide.jpg").c_str(), ImageFormat::Jpeg), width <= kMaxJpegSide);
    }
}

BatchFileContext ContextOf(const BatchRunSettings& settings) {
    BatchFileContext context;
    context.settings = settings;
    context.outputFolder = "/out";
    context.thumbnailFolder = "/thumbs";
    return context;
}

std::int64_t Estimate(int width, int height, double percent, int decoderBytes = 0) {
    BatchRunSettings settings;
    settings.percent = percent;
    ImageHeader header;
    header.size = SIZE{width, height};
    header.decoderBytes = decoderBytes;
    return EstimateBatchFileBytes(header, BatchTargetSize(settings, width, height), *BatchFormatForPath("a.jpg"),
                                  ContextOf(settings));
}

// The estimate holds what a file holds at once: the picture read and the one made from it.
TEST(BatchLimitsTest, TheEstimateHoldsTheInputAndTheOutputPicture) {
    struct Case {
        int width, height;
        double percent;
    };
    const Case cases[] = {{2560, 1600, 1000}, {5472, 3648, 50}, {100, 100, 30000}, {12000, 8400, 90}, {7, 9, 25}};
    for (const Case& c : cases) {
        const std::int64_t output = PictureBytes(static_cast<std::int64_t>(c.width * c.percent / 100),
                                                 static_cast<std::int64_t>(c.height * c.percent / 100), 24);
        EXPECT_GE(Estimate(c.width, c.height, c.percent), PictureBytes(c.width, c.height, 24) + output)
            << c.width << " x " << c.height << " at " << c.percent << " %";
    }
    // The coefficients a progressive JPEG keeps come on top of its picture.
    EXPECT_GE(Estimate(4000, 3000, 25, 36000000), PictureBytes(4000, 3000, 24) + 36000000);
    // In the default budget twenty-megapixel photos halved go eight at a time; a photo
    // enlarged ten times goes alone.
    EXPECT_LE(8 * Estimate(5472, 3648, 50), kDefaultBatchMemoryBudget);
    EXPECT_GT(2 * Estimate(2560, 1600, 1000), kDefaultBatchMemoryBudget);
}

// What the run decides of a file before it starts it, from the header alone: a picture too
// large to make is refused unread and holds nothing.
TEST(BatchLimitsTest, APlanDecidesFromTheHeaderAlone) {
    TempDir folder;
    WriteFile(folder / "photo.jpg", JpegHeaderOnly(2560, 1600));
    WriteFile(folder / "notes.jpg", "no picture\n");
    WriteFile(folder / "notes.txt", "no picture\n");
    struct Case {
        const char* name;
        const char* file;
        double percent;
        std::int64_t machineMemory;
        std::optional<std::string> refusal;
        std::int64_t bytes;  // -1: the estimate from the header
    };
    const Case cases[] = {
        {"made", "photo.jpg", 1000, 0, std::nullopt, -1},
        {"too large", "photo.jpg", 2000, 0, "the resized picture would be 51200 x 32000 pixels, too large", 0},
        {"too large for the machine", "photo.jpg", 400, std::int64_t{64} << 20,
         "the resized picture would be 10240 x 6400 pixels, too large for this computer's memory", 0},
        {"kept, too large for the machine", "photo.jpg", 100, std::int64_t{1} << 20,
         "the picture is 2560 x 1600 pixels, too large for this computer's memory", 0},
        {"no header", "notes.jpg", 2000, 0, std::nullopt, UnknownBatchFileBytes(11)},
        {"not read", "notes.txt", 2000, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRunSettings settings;
        settings.percent = c.percent;
        BatchFileContext context = ContextOf(settings);
        context.machineMemory = c.machineMemory;
        const BatchFilePlan plan = PlanBatchFile(folder / c.file, context);
        EXPECT_EQ(plan.refusal, c.refusal);
        const std::int64_t expected =
            c.bytes >= 0 ? c.bytes
                         : EstimateBatchFileBytes(*ReadPictureHeader(folder / c.file, ImageFormat::Jpeg),
                                                  BatchTargetSize(settings, 2560, 1600), *BatchFormatForPath(c.file),
                                                  context);
        EXPECT_EQ(plan.bytes, expected);
    }
}

// Odd files other programs write, each decodable, beside what the plan makes of them.
struct OddFile {
    const char* name;
    std::string bytes;
    SIZE decoded;
};

// The picture (24 bits) with an alpha ramp, as an interlaced RGBA PNG: the decoder reads its
// seven passes into the picture.
std::string InterlacedRgbaPng(const RasterImage& picture) {
    const int width = picture.Width();
    const int height = picture.Height();
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = picture.Row(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            rows[y].insert(rows[y].end(), {source[3 * x + 2], source[3 * x + 1], source[3 * x],
                                           static_cast<png_byte>((x + y) & 0xFF)});
        }
        pointers.push_back(rows[y].data());
    }
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, test::AppendToString, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const bool written = test::WritePngRows(png, info, pointers.data());
    png_destroy_write_struct(&png, &info);
    if (!written) throw std::runtime_error("PNG not written");
    return bytes;
}

// The picture as 16-bit RGB in one Deflate strip: libtiff decodes the whole strip, twice the
// picture's bytes, at once.
void WriteSixteenBitTiffInOneStrip(const std::string& path, const RasterImage& picture) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("TIFF not opened");
    const int width = picture.Width();
    const int height = picture.Height();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    std::vector<std::uint16_t> line(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = picture.Row(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) line[3 * x + c] = static_cast<std::uint16_t>(row[3 * x + 2 - c] * 257);
        }
        if (TIFFWriteScanline(tiff, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            TIFFClose(tiff);
            throw std::runtime_error("TIFF row not written");
        }
    }
    TIFFClose(tiff);
}

std::vector<OddFile> OddButDecodableFiles(const std::string& scratch) {
    RasterImage colour;
    MakePhotoLikePicture(colour, 640, 480);
    RasterImage grey;
    MakePhotoLikePicture(grey, 640, 480, 8);
    const std::string bmp = test::EncodeWithCodec(colour, ImageFormat::Bmp);
    WriteTiff(scratch + "/turned.tif", colour, true);
    WriteSixteenBitTiffInOneStrip(scratch + "/one strip.tif", colour);
    return {
        {"stray byte.jpg", WithStrayByteBeforeFrame(EncodeJpeg(colour, JpegScans::Interleaved)), SIZE{640, 480}},
        {"scan per component.jpg", EncodeJpeg(colour, JpegScans::OnePerComponent), SIZE{640, 480}},
        {"progressive.jpg", EncodeJpeg(colour, JpegScans::Progressive), SIZE{640, 480}},
        {"stray byte.gif", WithStrayByteBeforeImage(EncodeGif(grey)), SIZE{640, 480}},
        {"no file header.bmp", WithoutFileHeader(bmp), SIZE{640, 480}},
        {"turned.tif", test::ReadFile(scratch + "/turned.tif"), SIZE{640, 480}},
        {"interlaced.png", InterlacedRgbaPng(colour), SIZE{640, 480}},
        {"one strip of 16 bits.tif", test::ReadFile(scratch + "/one strip.tif"), SIZE{640, 480}},
    };
}

// What the decode of a file holds at its peak as the plan reckons it: the picture (24 bits,
// and an alpha plane but for JPEG) with what its decoder holds beside it. The decoders' rows
// and tables come on top, within the plan's margin; a few rows of a small picture at most.
std::int64_t DecodeStep(const ImageHeader& header, ImageFormat format) {
    const std::int64_t pixels = std::int64_t{header.size.cx} * header.size.cy;
    return PictureBytes(header.size.cx, header.size.cy, 24) + (format == ImageFormat::Jpeg ? 0 : pixels) +
           header.decoderBytes;
}
constexpr std::int64_t kDecoderRows = std::int64_t{256} << 10;

// A file the decoders read is planned by what they read (an interlaced PNG's passes read into
// its picture, a TIFF's one strip of twice the picture's bytes): its header through its
// decoder's own header step (never the reckoning of a file whose header cannot be read), at the size the
// decoder makes; and its decode, counted allocation by allocation, holds no more than the
// plan's decode step (the picture and the decoder's own memory: every coefficient of a JPEG
// of several scans, a TIFF's turned copy).
TEST(BatchLimitsTest, AnOddButDecodableFileIsPlannedByWhatItsDecoderReads) {
    TempDir folder;
    BatchRunSettings settings;
    settings.percent = 50;
    const BatchFileContext context = ContextOf(settings);
    for (const OddFile& file : OddButDecodableFiles(folder.Path())) {
        SCOPED_TRACE(file.name);
        const std::string path = folder / file.name;
        WriteFile(path, file.bytes);
        const ImageFormat format = BatchFormatForPath(path)->load;
        const std::optional<ImageHeader> header = ReadPictureHeader(path, format);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->size.cx, file.decoded.cx);
        EXPECT_EQ(header->size.cy, file.decoded.cy);
        const BatchFilePlan plan = PlanBatchFile(path, context);
        EXPECT_FALSE(plan.refusal.has_value());
        EXPECT_EQ(plan.bytes, EstimateBatchFileBytes(*header, BatchTargetSize(settings, header->size.cx, header->size.cy),
                                                     *BatchFormatForPath(path), context));

        RasterImage decoded;
        std::int64_t peak = 0;
        {
            const DecodeMemoryScope counted(0);
            ASSERT_TRUE(decoded.LoadFile(path.c_str(), format)) << decoded.ErrorText();
            peak = counted.PeakBytes();
        }
        EXPECT_EQ(decoded.Width(), file.decoded.cx);
        EXPECT_EQ(decoded.Height(), file.decoded.cy);
        EXPECT_GT(peak, PictureBytes(file.decoded.cx, file.decoded.cy, decoded.BitsPerPixel()) / 2);
        EXPECT_LE(peak, DecodeStep(*header, format) + kDecoderRows);
        EXPECT_GE(plan.bytes, peak);
        // Held to what the plan admits, as the run holds it, the file is made.
        const DecodeMemoryScope admitted(plan.bytes);
        RasterImage again;
        EXPECT_TRUE(again.LoadFile(path.c_str(), format)) << again.ErrorText();
    }
}

// A TIFF stored 6600 x 100 under orientation 6 is a 100 x 6600 picture: to a height of 1000 it
// is 15 pixels wide, not 66000 (beyond any image).
TEST(BatchLimitsTest, ATurnedTiffIsPlannedUpright) {
    TempDir folder;
    RasterImage upright;
    MakePhotoLikePicture(upright, 100, 6600);
    WriteTiff(folder / "turned.tif", upright, true);
    BatchRunSettings settings;
    settings.action = ResizeAction::Height;
    settings.height = 1000;
    const BatchFilePlan plan = PlanBatchFile(folder / "turned.tif", ContextOf(settings));
    EXPECT_EQ(plan.refusal, std::nullopt);
    EXPECT_GT(plan.bytes, PictureBytes(100, 6600, 24));
}

// A file whose header cannot be read is reckoned by its size: the largest picture its bytes
// could make, never a small fixed figure.
TEST(BatchLimitsTest, AnUnreadHeaderIsReckonedByTheFilesSize) {
    EXPECT_GT(UnknownBatchFileBytes(0), std::int64_t{16} << 20);
    EXPECT_GE(UnknownBatchFileBytes(std::int64_t{1} << 20), 3 * (std::int64_t{1032} << 20));
    EXPECT_LT(UnknownBatchFileBytes(std::int64_t{1} << 20), UnknownBatchFileBytes(std::int64_t{2} << 20));
    EXPECT_EQ(UnknownBatchFileBytes(std::int64_t{1} << 40), UnknownBatchFileBytes(std::int64_t{1} << 30));
    EXPECT_GE(UnknownBatchFileBytes(std::int64_t{1} << 40), 3 * kMaxImageBytes);
}

// The file's whole work as the only file of a run, under its own name.
BatchFileResult ProcessAlone(const std::string& path, const BatchFileContext& context, const BatchFilePlan& plan) {
    NamingSequence names(1, false);
    OrderedWrites writes;
    BatchFolder outputs;
    BatchFolder thumbnails;
    BatchFileOrder order{names, writes, outputs, thumbnails};
    return ProcessBatchFile(0, path, context, order, plan);
}

// The decode holds to what the file was admitted with: a decode that would allocate more
// fails the file by name, and nothing is written; admitted as planned, the same file is made.
TEST(BatchLimitsTest, ADecodePastItsAdmittedBytesFailsTheFileByName) {
    TempDir folder;
    ASSERT_EQ(::mkdir((folder / "out").c_str(), 0700), 0);
    RasterImage colour;
    MakePhotoLikePicture(colour, 640, 480);
    const std::string path = folder / "scans.jpg";
    WriteFile(path, EncodeJpeg(colour, JpegScans::OnePerComponent));
    BatchRunSettings settings;
    settings.percent = 50;
    BatchFileContext context = ContextOf(settings);
    context.outputFolder = folder / "out";
    context.thumbnailFolder.clear();
    const BatchFilePlan planned = PlanBatchFile(path, context);
    // Room for the picture, not for the coefficients libjpeg asks for once it starts.
    const std::int64_t pictureOnly = PictureBytes(640, 480, 24) + (std::int64_t{256} << 10);
    for (const std::int64_t admitted : {pictureOnly, planned.bytes}) {
        SCOPED_TRACE(admitted);
        BatchFilePlan plan = planned;
        plan.bytes = admitted;
        const BatchFileResult result = ProcessAlone(path, context, plan);
        if (admitted == planned.bytes) {
            EXPECT_EQ(result.written, 1);
            EXPECT_TRUE(result.notices.empty());
        } else {
            EXPECT_EQ(result.written, 0);
            EXPECT_EQ(result.notices,
                      (std::vector<BatchNotice>{WM_BATCH_FILE_FAILED{path, "needs more memory than its header says"}}));
            EXPECT_FALSE(test::FileExists(folder / "out/scans.jpg"));
        }
    }
}

// A photo is called damaged only when pixels were lost: stray bytes before a marker leave it
// written and unnamed, a photo cut short or with a lost part is written and named.
TEST(BatchLimitsTest, OnlyAJpegThatLostPixelsIsCalledDamaged) {
    TempDir folder;
    ASSERT_EQ(::mkdir((folder / "out").c_str(), 0700), 0);
    RasterImage colour;
    MakePhotoLikePicture(colour, 320, 240);
    const std::string whole = EncodeJpeg(colour, JpegScans::Interleaved);
    const std::size_t end = whole.rfind("\xFF\xD9");
    const std::size_t scan = whole.find("\xFF\xDA");
    std::string broken = whole;
    broken.replace(scan + (end - scan) / 2, 2, "\xFF\xD9");
    struct Case {
        const char* name;
        std::string bytes;
        bool damaged;
    };
    const Case cases[] = {
        {"strayframe.jpg", WithStrayByteBeforeFrame(whole), false},
        {"strayend.jpg", whole.substr(0, end) + "\x00\x17" + whole.substr(end), false},
        {"cut.jpg", whole.substr(0, whole.size() * 2 / 3), true},
        {"lostpart.jpg", broken, true},
    };
    BatchRunSettings settings;
    BatchFileContext context = ContextOf(settings);
    context.outputFolder = folder / "out";
    context.thumbnailFolder.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / std::string(c.name);
        const std::string output = folder / (std::string("out/") + c.name);
        WriteFile(path, c.bytes);
        const BatchFileResult result = ProcessAlone(path, context, PlanBatchFile(path, context));
        EXPECT_EQ(result.written, 1);
        const std::vector<BatchNotice> named{WM_BATCH_FILE_DAMAGED{path, output}};
        EXPECT_EQ(result.notices, c.damaged ? named : std::vector<BatchNotice>{});
        EXPECT_TRUE(test::FileExists(output));
    }
}

// Little-endian fields of hand-made files.
std::string Le16(int value) { return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)}; }
std::string Le32(int value) { return Le16(value & 0xFFFF) + Le16((value >> 16) & 0xFFFF); }

// Files of layouts a run met with the wrong word: a GIF whose first image is empty is named
// as such, and a bitmap with the short OS/2 header is made.
TEST(BatchLimitsTest, OddLayoutsAreMadeOrNamedByWhatTheyAre) {
    TempDir folder;
    ASSERT_EQ(::mkdir((folder / "out").c_str(), 0700), 0);
    const std::string emptyGif = std::string("GIF89a") + Le16(3) + Le16(2) + std::string("\x80\0\0", 3) +
                                 std::string(6, '\x40') + "," + Le16(0) + Le16(0) + Le16(0) + Le16(0) +
                                 std::string("\0\x02\0;", 4);
    // A 4 x 2 picture of 24 bits: the file header, the 16-byte header, two rows of 12 bytes.
    const std::string os2Bmp = "BM" + Le32(14 + 16 + 24) + Le32(0) + Le32(14 + 16) + Le32(16) + Le32(4) + Le32(2) +
                               Le16(1) + Le16(24) + std::string(24, '\x7F');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<BatchNotice> notices;
    };
    const Case cases[] = {
        {"empty.gif", emptyGif,
         {WM_BATCH_FILE_FAILED{folder / "empty.gif", "The GIF's first image is empty (0 pixels wide or high)"}}},
        {"short header.bmp", os2Bmp, {}},
    };
    BatchFileContext context = ContextOf(BatchRunSettings{});
    context.outputFolder = folder / "out";
    context.thumbnailFolder.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / std::string(c.name);
        WriteFile(path, c.bytes);
        const BatchFileResult result = ProcessAlone(path, context, PlanBatchFile(path, context));
        EXPECT_EQ(result.notices, c.notices);
        EXPECT_EQ(result.written, c.notices.empty() ? 1 : 0);
    }
}

}  // namespace
}  // namespace kelvara
