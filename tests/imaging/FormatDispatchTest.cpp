/*
 * Tests how RasterImage hands decoding, encoding, loading and saving to a per-format codec, and
 * that a refused or failed operation leaves the image's pixel block, format, quality and error
 * text as they were. A scripted codec built on RasterImage stands in for a format, so that
 * DecodeWith, DecodeFrameWith, EncodeWith and EncodeFramesWith can be driven with known bytes. A
 * real BMP codec covers round trips through files, including wide paths that reach the file system
 * as UTF-8. The fixture prepares a 4 by 4 image in SetUp and records its pixel block pointer,
 * which ExpectImageUnchanged compares against. The last group checks ReplaceFileWith, which keeps
 * the old file when encoding fails, keeps an existing file's permissions and links, and leaves no
 * stray entry in the folder.
 */
#include "imaging/FormatDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "imaging/ImageStream.h"
#include "imaging/RasterImage.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// The exact text the dispatch sets when no codec handles a format or an operation; it is compared
// with EXPECT_STREQ, so the wording here must match the dispatch's character for character.
constexpr const char* kUnsupported = "Unsupported operation for this format";
// A quality the scripted encoder fails on after writing part of its output.
constexpr std::uint8_t kFailingQuality = 13;

// A codec of a made-up format, to drive the dispatch without a real one. Its files are "OK",
// then a width and a height byte. It writes "IMG <width> <height> <quality> <saved path>".
class ScriptedCodec : public RasterImage {
public:
    // The codec reports itself as TGA, so a decoded image takes that format, and the attribute
    // test can tell the decoder's block from the fixture's JPEG one.
    ScriptedCodec() : RasterImage(ImageFormat::Tga) {}

    // Fails on a missing or wrong two-byte signature and on a zero width or height, each time with
    // a text starting "Scripted decoder: ". Otherwise it allocates a 24-bit picture, fills every
    // row with 0x5A and sets 300 dpi, which are the values DecodedImageReplacesPixelsAndAttributes
    // looks for.
    bool DecodeStream(ImageStream* stream) {
        char signature[2] = {};
        if (stream->Read(signature, 1, 2) != 2 || std::memcmp(signature, "OK", 2) != 0) {
            SetErrorText("Scripted decoder: bad signature");
            return false;
        }
        const int width = stream->GetByte();
        const int height = stream->GetByte();
        if (width <= 0 || height <= 0 || Allocate(width, height, 24, ImageFormat::Tga) == nullptr) {
            SetErrorText("Scripted decoder: bad size");
            return false;
        }
        // Fills RowStride bytes per row. For a 3 by 2 image at 24 bits, the first 9 bytes of each
        // row are pixel data, so Row(1)[8] is 0x5A.
        for (int y = 0; y < height; ++y) std::memset(Row(y), 0x5A, static_cast<std::size_t>(RowStride()));
        SetDpiX(300);
        // Shows which frame the decoder was asked for.
        Attributes().frameCount = FrameIndex() + 1;
        return true;
    }

    // The saved path comes last in the text, so an empty SavedPath leaves a trailing space, as in
    // "IMG 4 4 40 ".
    bool EncodeStream(ImageStream* stream) {
        const std::string text = "IMG " + std::to_string(Width()) + " " + std::to_string(Height()) + " " +
                                 std::to_string(CompressionQuality()) + " " + SavedPath();
        // Writes half of the text before failing, so callers can check that a partial write
        // neither damages the stream's target nor replaces an old file.
        if (CompressionQuality() == kFailingQuality) {
            stream->Write(text.data(), 1, text.size() / 2);
            SetErrorText("Scripted encoder: disk full");
            return false;
        }
        return stream->Write(text.data(), 1, text.size()) == text.size();
    }

    // Records the codec's quality and then each frame's width in order. For example, quality 40
    // with frames 4 and 7 pixels wide gives "FRAMES 40 4 7".
    bool EncodeFrames(ImageStream* stream, RasterImage** frames, int count) {
        std::string text = "FRAMES";
        text += ' ' + std::to_string(CompressionQuality());
        for (int i = 0; i < count; ++i) text += ' ' + std::to_string(frames[i]->Width());
        return stream->Write(text.data(), 1, text.size()) == text.size();
    }
};

// Takes only the first UsedSize bytes of the memory stream, which are the part actually written.
std::string Written(const ImageStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.UsedSize()));
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps only the permission bits and drops the file type. A failed stat is reported, and the
// zero-initialised result then gives 0.
mode_t Permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// An image with pixels, a quality and an error text that a failed operation must leave alone.
class FormatDispatchTest : public testing::Test {
protected:
    // Row 2 byte 3 set to 0xC3 and quality 40 differ from what the scripted decoder produces, so
    // ExpectImageUnchanged can tell whether a failed call replaced them. block_ keeps the pixel
    // block's address, because a new block means the image was reallocated even when the values
    // match.
    void SetUp() override {
        ASSERT_NE(image_.Allocate(4, 4, 8, ImageFormat::Jpeg), nullptr);
        image_.Row(2)[3] = 0xC3;
        image_.SetCompressionQuality(40);
        image_.SetErrorText("previous");
        block_ = image_.Dib();
    }

    void ExpectImageUnchanged() {
        EXPECT_EQ(image_.Dib(), block_);
        EXPECT_EQ(image_.Width(), 4);
        EXPECT_EQ(image_.Format(), ImageFormat::Jpeg);
        EXPECT_EQ(image_.CompressionQuality(), 40);
        EXPECT_EQ(image_.Row(2)[3], 0xC3);
    }

    RasterImage image_{ImageFormat::Jpeg};
    const std::uint8_t* block_ = nullptr;
    TempDir folder_;
};

// Values 8, -1 and 100 cast to ImageFormat name no codec. Every entry point must refuse them with
// kUnsupported, which replaces the reset "previous" text each time, and must leave the pixels
// alone.
TEST_F(FormatDispatchTest, FormatsWithoutACodecAreRefused) {
    const std::string bytes = "OK\x02\x02";
    for (int value : {8, -1, 100}) {
        SCOPED_TRACE(value);
        const auto format = static_cast<ImageFormat>(value);
        ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        image_.SetErrorText("previous");
        EXPECT_FALSE(image_.DecodeStream(&stream, format));
        EXPECT_STREQ(image_.ErrorText(), kUnsupported);
        image_.SetErrorText("previous");
        EXPECT_FALSE(image_.DecodeMemory(bytes.data(), static_cast<std::int64_t>(bytes.size()), format));
        EXPECT_STREQ(image_.ErrorText(), kUnsupported);
        image_.SetErrorText("previous");
        EXPECT_FALSE(image_.EncodeStream(&stream, format));
        EXPECT_STREQ(image_.ErrorText(), kUnsupported);
        EXPECT_FALSE(RasterImage::CanEncode(format));
        ExpectImageUnchanged();
    }
    // PCX is read only, and only GIF and TIFF write several frames.
    ImageStream out(StreamKind::Memory);
    ASSERT_NE(out.Open(nullptr, nullptr), nullptr);
    EXPECT_FALSE(RasterImage::CanEncode(ImageFormat::Pcx));
    EXPECT_FALSE(image_.EncodeStream(&out, ImageFormat::Pcx));
    EXPECT_STREQ(image_.ErrorText(), kUnsupported);
    RasterImage* frames[] = {&image_};
    for (ImageFormat format : {ImageFormat::Bmp, ImageFormat::Png, ImageFormat::Pcx}) {
        image_.SetErrorText("previous");
        EXPECT_FALSE(image_.EncodeFrames(&out, frames, 1, format));
        EXPECT_STREQ(image_.ErrorText(), kUnsupported);
    }
    // UsedSize still being 0 shows that none of the refused encodes wrote a single byte to the
    // stream.
    EXPECT_EQ(out.UsedSize(), 0);
    ExpectImageUnchanged();
}

// Each path fails at opening. The error text stays "previous", so a failure to open sets no text
// of its own, unlike a format refusal, which sets kUnsupported.
TEST_F(FormatDispatchTest, LoadFileThatCannotBeOpenedKeepsEverything) {
    WriteFile(folder_ / "plain", "OK\x01\x01");
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
    ::mkdir((folder_ / "folder").c_str(), 0700);
    // The cases are a missing file, a folder, a FIFO, a path below a plain file, and the empty
    // string.
    for (const std::string& path : {folder_ / "missing.bmp", folder_ / "folder", folder_ / "pipe",
                                    folder_ / "plain/below", std::string()}) {
        SCOPED_TRACE(path);
        // A FIFO is refused without waiting for a writer.
        EXPECT_FALSE(image_.LoadFile(path.c_str(), ImageFormat::Bmp));
        EXPECT_STREQ(image_.ErrorText(), "previous");
        ExpectImageUnchanged();
    }
    // A null path also fails without touching the image.
    EXPECT_FALSE(image_.LoadFile(nullptr, ImageFormat::Bmp));
    ExpectImageUnchanged();
}

TEST_F(FormatDispatchTest, LoadFileOpensThePathAsGiven) {
    // Capitals and a backslash are ordinary name bytes: the file is found and handed on to the
    // dispatch, which refuses the format.
    const std::string path = folder_ / "Photo\\A.BMP";
    WriteFile(path, "OK\x01\x01");
    // The lower-case spelling names no file, so loading stops before the dispatch and the old text
    // stays. The exact spelling reaches the dispatch and gets kUnsupported.
    EXPECT_FALSE(image_.LoadFile((folder_ / "photo\\a.bmp").c_str(), static_cast<ImageFormat>(8)));
    EXPECT_STREQ(image_.ErrorText(), "previous");
    EXPECT_FALSE(image_.LoadFile(path.c_str(), static_cast<ImageFormat>(8)));
    EXPECT_STREQ(image_.ErrorText(), kUnsupported);
    ExpectImageUnchanged();
}

// PCX can be read but not written, so SaveFile must refuse before opening the target. The existing
// file keeps all its bytes, and no new.pcx appears.
TEST_F(FormatDispatchTest, SaveInAFormatThatCannotBeWrittenLeavesTheFolderAlone) {
    const std::string existing = folder_ / "existing.pcx";
    // The explicit length of 16 keeps the zero byte and what follows it; built from the literal
    // alone, the string would end at the zero.
    const std::string original("original \0 bytes", 16);
    WriteFile(existing, original);

    std::string path = existing;
    EXPECT_FALSE(image_.SaveFile(path.c_str(), ImageFormat::Pcx));
    EXPECT_STREQ(image_.ErrorText(), kUnsupported);
    EXPECT_EQ(ReadFile(existing), original);
    // The image keeps its own copy of the path.
    path.assign(path.size(), 'x');
    // SavedPath holds the target even though the save was refused, and it is unaffected by
    // overwriting the caller's string.
    EXPECT_EQ(image_.SavedPath(), existing);

    EXPECT_FALSE(image_.SaveFile((folder_ / "new.pcx").c_str(), ImageFormat::Pcx));
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"existing.pcx"});
    ExpectImageUnchanged();
}

// Three bad inputs: a wrong signature, a zero width (the length 4 keeps the zero byte in the
// string), and no bytes at all. Each must replace the error text with the decoder's own reason yet
// keep the pixel block.
TEST_F(FormatDispatchTest, FailedDecodeKeepsThePixels) {
    for (const std::string& bytes : {std::string("XX\x02\x02"), std::string("OK\x00\x02", 4), std::string()}) {
        ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        EXPECT_FALSE(DecodeWith<ScriptedCodec>(image_, &stream));
        EXPECT_STRNE(image_.ErrorText(), "previous") << "the decoder's reason replaces the old text";
        // 18 is the length of the "Scripted decoder: " prefix.
        EXPECT_EQ(std::strncmp(image_.ErrorText(), "Scripted decoder: ", 18), 0);
        ExpectImageUnchanged();
    }
}

// The fixture's frame index 2 and quality 40 must both give way to the fresh codec's values. The
// frame index becomes 0 and the quality 75, and the decoder records frameCount as 0 + 1 = 1.
TEST_F(FormatDispatchTest, DecodedImageReplacesPixelsAndAttributes) {
    const std::string bytes = "OK\x03\x02";
    ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    image_.SetFrameIndex(2);
    ASSERT_TRUE(DecodeWith<ScriptedCodec>(image_, &stream));
    EXPECT_EQ(image_.Width(), 3);
    EXPECT_EQ(image_.Height(), 2);
    EXPECT_EQ(image_.BitsPerPixel(), 24);
    // 3 pixels at 24 bits are 9 bytes, so index 8 is the last pixel byte of row 1.
    EXPECT_EQ(image_.Row(1)[8], 0x5A);
    EXPECT_EQ(image_.RecordedWidth(), 3);
    // The whole attribute block is the decoder's.
    EXPECT_EQ(image_.Format(), ImageFormat::Tga);
    EXPECT_EQ(image_.CompressionQuality(), 75);
    EXPECT_EQ(image_.DpiX(), 300);
    EXPECT_STREQ(image_.ErrorText(), "");
    EXPECT_EQ(image_.FrameIndex(), 0) << "single-image decoders are not told the frame";
    EXPECT_EQ(image_.FrameCount(), 1);
}

// DecodeFrameWith passes frame index 2 on to the codec, which records 2 + 1 = 3 as frameCount.
TEST_F(FormatDispatchTest, MultiImageDecoderIsToldTheFrame) {
    const std::string bytes = "OK\x01\x01";
    ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    image_.SetFrameIndex(2);
    ASSERT_TRUE(DecodeFrameWith<ScriptedCodec>(image_, &stream));
    EXPECT_EQ(image_.FrameIndex(), 2);
    EXPECT_EQ(image_.FrameCount(), 3);
}

// The borrowed codec writes the fixture image's own size, quality and saved path. A successful
// encode leaves the error text as it was.
TEST_F(FormatDispatchTest, EncoderWritesTheImageItBorrows) {
    image_.SetSavedPath("/photos/a.tif");
    ImageStream stream(StreamKind::Memory);
    ASSERT_NE(stream.Open(nullptr, nullptr), nullptr);
    ASSERT_TRUE(EncodeWith<ScriptedCodec>(image_, &stream));
    EXPECT_EQ(Written(stream), "IMG 4 4 40 /photos/a.tif");
    EXPECT_STREQ(image_.ErrorText(), "previous");
    ExpectImageUnchanged();

    // Quality 13 makes the scripted encoder write half its text and fail. Its reason is copied to
    // the image, and the quality is set back to 40 so that ExpectImageUnchanged still holds.
    image_.SetCompressionQuality(kFailingQuality);
    EXPECT_FALSE(EncodeWith<ScriptedCodec>(image_, &stream));
    EXPECT_STREQ(image_.ErrorText(), "Scripted encoder: disk full");
    image_.SetCompressionQuality(40);
    ExpectImageUnchanged();

    RasterImage second(7, 1, 24, ImageFormat::Gif);
    RasterImage* frames[] = {&image_, &second};
    ImageStream framesStream(StreamKind::Memory);
    ASSERT_NE(framesStream.Open(nullptr, nullptr), nullptr);
    // The frames encoder takes quality 40 from image_ and each frame's width, 4 and then 7.
    ASSERT_TRUE(EncodeFramesWith<ScriptedCodec>(image_, &framesStream, frames, 2));
    EXPECT_EQ(Written(framesStream), "FRAMES 40 4 7");
    ExpectImageUnchanged();
}

// Saving over "an older photo" must replace it in place, leaving only photo.bmp. Loading into the
// fixture then replaces everything with the BMP decoder's values, including quality 75.
TEST_F(FormatDispatchTest, RealCodecRoundTripsThroughFiles) {
    RasterImage source(5, 3, 24, ImageFormat::Bmp);
    for (int y = 0; y < 3; ++y) {
        // Each row's 15 bytes (5 pixels at 24 bits) get the value y * 40 + i, so row 2 byte 14 is
        // 94. A swapped or shifted row therefore shows up in the comparison.
        for (int i = 0; i < 15; ++i) source.Row(y)[i] = static_cast<std::uint8_t>(y * 40 + i);
    }
    const std::string path = folder_ / "photo.bmp";
    WriteFile(path, "an older photo");
    ASSERT_TRUE(source.SaveFile(path.c_str(), ImageFormat::Bmp)) << source.ErrorText();
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"photo.bmp"});

    ASSERT_TRUE(image_.LoadFile(path.c_str(), ImageFormat::Bmp)) << image_.ErrorText();
    EXPECT_EQ(image_.Width(), 5);
    EXPECT_EQ(image_.Height(), 3);
    EXPECT_EQ(image_.Format(), ImageFormat::Bmp);
    EXPECT_EQ(image_.CompressionQuality(), 75);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(image_.Row(y), source.Row(y), 15), 0) << "row " << y;
}

// The temporary folders have ASCII paths, which widen byte by byte.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The folder is created through its UTF-8 bytes, and the file is saved through the wide name. A
// matching SavedPath and a successful narrow load show that the wide path was turned into those
// same UTF-8 bytes.
TEST_F(FormatDispatchTest, WidePathsReachTheFileAsUtf8) {
    RasterImage source(3, 2, 24, ImageFormat::Bmp);
    for (int y = 0; y < 2; ++y) std::memset(source.Row(y), 0x40 + y, 9);
    ::mkdir((folder_ / "Fotos_\xC3\xA4").c_str(), 0700);
    const std::wstring widePath = Widen(folder_.Path()) + L"/Fotos_\u00E4/Bild_\u20AC.bmp";
    const std::string utf8Path = folder_ / "Fotos_\xC3\xA4/Bild_\xE2\x82\xAC.bmp";

    ASSERT_TRUE(source.SaveFileW(widePath.c_str(), ImageFormat::Bmp)) << source.ErrorText();
    EXPECT_EQ(source.SavedPath(), utf8Path);
    ASSERT_TRUE(image_.LoadFile(utf8Path.c_str(), ImageFormat::Bmp)) << image_.ErrorText();
    EXPECT_EQ(image_.Width(), 3);

    RasterImage wide(ImageFormat::Bmp);
    ASSERT_TRUE(wide.LoadFileW(widePath.c_str(), ImageFormat::Bmp)) << wide.ErrorText();
    EXPECT_EQ(wide.Height(), 2);
    // Row 1 was filled with 0x41 over its 9 bytes, so its last byte checks that the whole row came
    // through the wide load.
    EXPECT_EQ(wide.Row(1)[8], 0x41);
}

// 0xD800 is a lone surrogate with no UTF-8 form, so conversion fails before any file is touched.
// No file appears, SavedPath stays empty and the error text is still "previous".
TEST_F(FormatDispatchTest, WidePathThatIsNoTextTouchesNothing) {
    const std::wstring surrogate = Widen(folder_.Path()) + L"/a" + wchar_t(0xD800) + L".bmp";
    EXPECT_FALSE(image_.SaveFileW(surrogate.c_str(), ImageFormat::Bmp));
    EXPECT_FALSE(image_.LoadFileW(surrogate.c_str(), ImageFormat::Bmp));
    EXPECT_FALSE(image_.LoadFileW(nullptr, ImageFormat::Bmp));
    EXPECT_FALSE(image_.SaveFileW(nullptr, ImageFormat::Bmp));
    EXPECT_STREQ(image_.ErrorText(), "previous");
    EXPECT_TRUE(image_.SavedPath().empty());
    EXPECT_TRUE(FolderEntries(folder_.Path()).empty());
    ExpectImageUnchanged();
}

// A BMP that starts right but continues with garbage must fail with a reason of its own, neither
// the old text nor an empty one, and must keep the old pixels.
TEST_F(FormatDispatchTest, DamagedFileKeepsThePixels) {
    const std::string path = folder_ / "damaged.bmp";
    WriteFile(path, std::string("BM\x10\0\0\0garbage", 13));
    EXPECT_FALSE(image_.LoadFile(path.c_str(), ImageFormat::Bmp));
    EXPECT_STRNE(image_.ErrorText(), "previous");
    EXPECT_STRNE(image_.ErrorText(), "");
    ExpectImageUnchanged();
}

// ---- Replacing a file only once the new one is complete ------------------------------------

TEST_F(FormatDispatchTest, SaveCreatesANewFileWithTheUsualPermissions) {
    // ScopedUmask applies umask 027 for this test, clearing group write and every permission for
    // others. The expected 0640 shows that the new file's mode was filtered through that mask.
    const ScopedUmask mask(027);
    const std::string path = folder_ / "new.tga";
    ASSERT_TRUE(ReplaceFileWith(image_, path.c_str(), EncodeWith<ScriptedCodec>));
    // The text ends in a space because the fixture's SavedPath is empty when the encoder runs.
    EXPECT_EQ(ReadFile(path), "IMG 4 4 40 ");
    EXPECT_EQ(Permissions(path), 0640u);
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"new.tga"});
}

// The old file is longer than the new text and has mode 0604. After the save, its content is
// exactly the new text with no leftover tail, and its mode is unchanged.
TEST_F(FormatDispatchTest, SaveReplacesAnExistingFileAndKeepsItsPermissions) {
    const std::string path = folder_ / "photo.tga";
    WriteFile(path, "an older and longer photo");
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(ReplaceFileWith(image_, path.c_str(), EncodeWith<ScriptedCodec>));
    EXPECT_EQ(ReadFile(path), "IMG 4 4 40 ");
    EXPECT_EQ(Permissions(path), 0604u);
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"photo.tga"});
}

TEST_F(FormatDispatchTest, FailedEncodeLeavesTheOldFile) {
    const std::string path = folder_ / "photo.tga";
    const std::string original = "the photo as it was";
    WriteFile(path, original);
    image_.SetCompressionQuality(kFailingQuality);

    // Both an existing target and a new one are tried. The failed encode keeps photo.tga as it
    // was, creates no new.tga, and leaves no temporary file in the folder.
    EXPECT_FALSE(ReplaceFileWith(image_, path.c_str(), EncodeWith<ScriptedCodec>));
    EXPECT_STREQ(image_.ErrorText(), "Scripted encoder: disk full");
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_FALSE(ReplaceFileWith(image_, (folder_ / "new.tga").c_str(), EncodeWith<ScriptedCodec>));
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"photo.tga"}) << "no temporary is left";
}

// The disk fills while the file is written: the reason is the system's, not the encoder's.
TEST_F(FormatDispatchTest, SaveIntoAFullFolderSaysWhy) {
    // FullFolder supplies a folder on a filled file system; where the environment cannot provide
    // one, the test is skipped with the reason it gives.
    const FullFolder full;
    if (!full.Available()) GTEST_SKIP() << full.Why();
    EXPECT_FALSE(ReplaceFileWith(image_, (full / "photo.tga").c_str(), EncodeWith<ScriptedCodec>));
    EXPECT_STREQ(image_.ErrorText(), "No space left on device");
    // Only the filler file remains, so the partly written output was removed.
    EXPECT_EQ(FolderEntries(full.Path()), std::vector<std::string>{FullFolder::kFiller}) << "no temporary is left";
}

// Saving through a symbolic link must write the file the link points to and keep the link itself
// as a link. The real folder holding only photo.tga afterwards shows that no temporary file stays
// beside the target.
TEST_F(FormatDispatchTest, SaveThroughALinkRewritesTheFileItNames) {
    ::mkdir((folder_ / "real").c_str(), 0700);
    const std::string real = folder_ / "real/photo.tga";
    const std::string link = folder_ / "link.tga";
    WriteFile(real, "old");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

    ASSERT_TRUE(ReplaceFileWith(image_, link.c_str(), EncodeWith<ScriptedCodec>));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "IMG 4 4 40 ");
    EXPECT_EQ(FolderEntries(folder_ / "real"), std::vector<std::string>{"photo.tga"});
}

// A FIFO and a folder are refused by their type, and a missing parent folder fails with the
// system's message. The text is reset before each case, so each reason is shown to be freshly set.
// Afterwards only the untouched FIFO and the empty folder remain.
TEST_F(FormatDispatchTest, SaveRefusesTargetsThatAreNotFiles) {
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
    ::mkdir((folder_ / "folder").c_str(), 0700);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {folder_ / "pipe", "not a regular file"},
        {folder_ / "folder", "not a regular file"},
        {folder_ / "missing/new.tga", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        image_.SetErrorText("previous");
        EXPECT_FALSE(ReplaceFileWith(image_, c.path.c_str(), EncodeWith<ScriptedCodec>));
        EXPECT_STREQ(image_.ErrorText(), c.reason);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(folder_ / "pipe"));
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "folder"));
    EXPECT_EQ(FolderEntries(folder_.Path()), (std::vector<std::string>{"folder", "pipe"}));
}

}  // namespace
}  // namespace kelvara::test
