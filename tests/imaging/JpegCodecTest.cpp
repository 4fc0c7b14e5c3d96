/*
 * Checks the JPEG codec against libjpeg as the reference. Decodes at 1, 1/2, 1/4 and 1/8 must
 * match libjpeg's RGB output exactly, and encodes must match libjpeg's bytes for the same quality.
 * Refusals are checked too: palette images, two-component files, declared sizes too large to read
 * and unsupported scales. Further tests cover truncated files, CMYK conversion, ignored density
 * and failing writes, and show that a caller's stream is borrowed and not closed. The helpers
 * convert between libjpeg's top-down, red-first rows and the image's bottom-up, blue-first rows,
 * and read the frame header straight from encoded bytes.
 */
#include "imaging/JpegCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/ImageStream.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/imaging/LibjpegReference.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// The encoder's error text when the image has a palette that is not a plain 8-bit grey ramp.
constexpr const char* kPaletteRefused = "JPEG can save only RGB or GreyScale images";
// The error text expected from the encoder whenever the stream takes fewer bytes than the file
// needs.
constexpr const char* kWriteError = "Output file write error --- out of disk space?";

// The same picture as a 24-bit image (rows bottom-up, blue first).
void CopyInto(const LibjpegInput& input, RasterImage& image) {
    // ASSERT inside a void helper only returns from the helper, so callers go on with an image
    // that has no pixels if allocation fails.
    ASSERT_NE(image.Allocate(input.width, input.height, 24, ImageFormat::Bmp), nullptr);
    // Zeroing the whole buffer fixes the row padding bytes, which the loop below never writes, so
    // encodes are repeatable.
    std::memset(image.PixelBits(), 0, image.Header().biSizeImage);
    for (int y = 0; y < input.height; ++y) {
        // libjpeg row 0 is the top, which is the image's last row: for a height of 23, source row
        // 0 lands in image row 22.
        std::uint8_t* row = image.Row(input.height - 1 - y);
        const std::uint8_t* source = input.samples.data() + y * input.width * 3;
        for (int x = 0; x < input.width; ++x) {
            // Red and blue trade places; green stays in the middle.
            row[3 * x] = source[3 * x + 2];
            row[3 * x + 1] = source[3 * x + 1];
            row[3 * x + 2] = source[3 * x];
        }
    }
}

// Byte noise that JPEG cannot compress much, so files are large.
void FillNoise(RasterImage& image) {
    // A fixed seed makes every call produce the same bytes, so files encoded from this image are
    // repeatable.
    std::uint32_t state = 12345;
    for (int y = 0; y < image.Height(); ++y) {
        for (int i = 0; i < image.RowStride(); ++i) {
            state = state * 1103515245u + 12345u;
            // Taking bits 16 to 23 of the state skips the low bits, which repeat with short
            // periods in this kind of generator. The whole stride is filled, padding included.
            image.Row(y)[i] = static_cast<std::uint8_t>(state >> 16);
        }
    }
}

// The picture rows of a decoded image, top-down and red first, as libjpeg gives them.
std::vector<std::uint8_t> TopDownRgb(const RasterImage& image) {
    std::vector<std::uint8_t> out;
    // Starting at Height() - 1 emits the top row first. Only Width() pixels per row are copied, so
    // padding never reaches the result.
    for (int y = image.Height() - 1; y >= 0; --y) {
        const std::uint8_t* row = image.Row(y);
        for (int x = 0; x < image.Width(); ++x) {
            out.push_back(row[3 * x + 2]);
            out.push_back(row[3 * x + 1]);
            out.push_back(row[3 * x]);
        }
    }
    return out;
}

int LargestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // No two bytes can differ by more than 255, so 256 fails every tolerance check when the sizes
    // differ.
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
    return largest;
}

// All zeros means no start-of-frame segment was found.
struct FrameHeader {
    int marker = 0;
    int width = 0;
    int height = 0;
    int components = 0;
};

// The first start-of-frame segment of a JPEG file.
FrameHeader ReadFrameHeader(const std::string& jpeg) {
    auto at = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(jpeg[i])); };
    // Offset 2 skips the start-of-image marker that opens every JPEG file.
    std::size_t i = 2;
    // Ten bytes must remain so that at(i + 9) stays in bounds. The walk ends at the first byte
    // that is not a marker, so it never enters entropy-coded data.
    while (i + 10 <= jpeg.size() && at(i) == 0xFF) {
        const int marker = at(i + 1);
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // The segment runs: length (2 bytes), precision (1), height at i + 5, width at i + 7,
            // component count at i + 9. Width is returned before height to follow the struct's
            // field order.
            return {marker, (at(i + 7) << 8) | at(i + 8), (at(i + 5) << 8) | at(i + 6), at(i + 9)};
        }
        // The two-byte length counts itself but not the marker, hence the extra 2.
        i += 2 + static_cast<std::size_t>((at(i + 2) << 8) | at(i + 3));
    }
    return {};
}

bool Decode(const std::string& bytes, RasterImage& image, std::string* error = nullptr) {
    return DecodeFromBytes<JpegCodec>(bytes, image, error);
}

TEST(JpegCodec, InputThatIsNoJpegFailsWithLibjpegsMessage) {
    RasterImage image;
    std::string error;
    // Error texts pass through from libjpeg. The second one quotes the first two bytes of the
    // input, 'B' and 'M'.
    EXPECT_FALSE(Decode("", image, &error));
    EXPECT_EQ(error, "Empty input file");
    EXPECT_FALSE(Decode("BM and more", image, &error));
    EXPECT_EQ(error, "Not a JPEG file: starts with 0x42 0x4d");
    // A refused decode leaves the image without pixels.
    EXPECT_FALSE(image.HasPixels());
}

TEST(JpegCodec, DecodesLikeLibjpegAtEveryScale) {
    // 101 x 61 divides evenly by none of the scales, so every scaled size is rounded up.
    const std::string file = LibjpegEncode(RgbPicture(101, 61));
    for (int denominator : {1, 2, 4, 8}) {
        SCOPED_TRACE("1/" + std::to_string(denominator));
        const Decoded reference = LibjpegDecode(file, JCS_RGB, denominator);
        ImageStream stream(file.data(), static_cast<std::int64_t>(file.size()));
        RasterImage image;
        ASSERT_TRUE(DecodeJpegScaled(&stream, denominator, image)) << image.ErrorText();
        // Scaled sizes are the ceiling of the quotient. At 1/8 this is (101 + 7) / 8 = 13 wide and
        // (61 + 7) / 8 = 8 high.
        EXPECT_EQ(image.Width(), (101 + denominator - 1) / denominator);
        EXPECT_EQ(image.Height(), (61 + denominator - 1) / denominator);
        EXPECT_EQ(image.BitsPerPixel(), 24);
        EXPECT_EQ(image.Format(), ImageFormat::Jpeg);
        // Rows arrive in blue, green, red order without a separate swap pass, and must be
        // exactly what an RGB decode gives.
        EXPECT_EQ(TopDownRgb(image), reference.samples);
        // The last byte of the stride is expected to be padding past the pixels, and it must be
        // zero.
        EXPECT_EQ(image.Row(0)[image.RowStride() - 1], 0) << "row padding";
    }
}

TEST(JpegCodec, RefusesScalesLibjpegDoesNotOffer) {
    const std::string file = LibjpegEncode(RgbPicture(16, 16));
    // Zero, a scale that is not a power of two, one too large, and a negative value.
    for (int denominator : {0, 3, 16, -2}) {
        ImageStream stream(file.data(), static_cast<std::int64_t>(file.size()));
        // The image starts as 2 x 2 so the test can show that a refused scale leaves it unchanged.
        RasterImage image(2, 2, 24, ImageFormat::Bmp);
        EXPECT_FALSE(DecodeJpegScaled(&stream, denominator, image)) << denominator;
        EXPECT_STREQ(image.ErrorText(), "JPEG scale must be 1, 2, 4 or 8");
        EXPECT_EQ(image.Width(), 2);
    }
}

TEST(JpegCodec, EncodesLikeLibjpegFromRgbRows) {
    const LibjpegInput picture = RgbPicture(37, 23);
    RasterImage image;
    CopyInto(picture, image);
    for (int quality : {1, 75, 100}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        // Quality is stored as a byte, so each value here fits.
        image.SetCompressionQuality(static_cast<std::uint8_t>(quality));
        LibjpegInput reference = picture;
        reference.quality = quality;
        bool encoded = false;
        const std::string file = EncodeToBytes<JpegCodec>(image, &encoded);
        ASSERT_TRUE(encoded);
        // Byte-for-byte equality requires the codec to give libjpeg exactly the settings the
        // reference encoder uses at each quality.
        EXPECT_EQ(file, LibjpegEncode(reference));
    }
}

TEST(JpegCodec, ColourRoundTripKeepsChannelsInPlace) {
    const LibjpegInput picture = RgbPicture(48, 32);
    RasterImage image;
    CopyInto(picture, image);
    // High quality keeps the round-trip error within the 16 allowed below.
    image.SetCompressionQuality(95);
    RasterImage decoded;
    ASSERT_TRUE(Decode(EncodeToBytes<JpegCodec>(image), decoded));
    ASSERT_EQ(decoded.BitsPerPixel(), 24);
    EXPECT_LE(LargestDifference(TopDownRgb(decoded), picture.samples), 16);
    // The decoder reports 72 dpi whatever the file states.
    EXPECT_EQ(decoded.DpiX(), 72);
}

TEST(JpegCodec, QualityExtremesGiveBaselineFiles) {
    RasterImage image(64, 48, 24, ImageFormat::Bmp);
    FillPattern(image);
    std::size_t sizes[2] = {};
    int i = 0;
    for (int quality : {1, 100}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        image.SetCompressionQuality(static_cast<std::uint8_t>(quality));
        const std::string file = EncodeToBytes<JpegCodec>(image);
        const FrameHeader frame = ReadFrameHeader(file);
        // Even at quality 1 the frame must be baseline (C0). Quantization tables that needed 16
        // bits would make libjpeg write an extended frame (C1) instead.
        EXPECT_EQ(frame.marker, 0xC0) << "baseline start of frame";
        EXPECT_EQ(frame.width, 64);
        EXPECT_EQ(frame.height, 48);
        EXPECT_EQ(frame.components, 3);
        sizes[i++] = file.size();
    }
    // Quality 1 must give the smaller file.
    EXPECT_LT(sizes[0], sizes[1]);
}

TEST(JpegCodec, GreyStaysOneComponent) {
    RasterImage image(40, 30, 8, ImageFormat::Bmp);
    // A grey ramp palette makes this 8-bit image count as greyscale rather than as a palette
    // image.
    image.SetGrayRamp();
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < image.RowStride(); ++x) image.Row(y)[x] = static_cast<std::uint8_t>(x * 5 + y * 2);
    }
    const std::string file = EncodeToBytes<JpegCodec>(image);
    EXPECT_EQ(ReadFrameHeader(file).components, 1);

    RasterImage decoded;
    ASSERT_TRUE(Decode(file, decoded));
    ASSERT_EQ(decoded.BitsPerPixel(), 8);
    EXPECT_TRUE(decoded.HasGrayPalette());
    int largest = 0;
    for (int y = 0; y < 30; ++y) {
        // Only the 40 picture bytes of each row are compared, not the padding.
        for (int x = 0; x < 40; ++x) largest = std::max(largest, std::abs(decoded.Row(y)[x] - image.Row(y)[x]));
    }
    EXPECT_LE(largest, 8);
    // Encoding the decoded image again still gives one component, so the decoder's grey palette is
    // one the encoder accepts as greyscale.
    EXPECT_EQ(ReadFrameHeader(EncodeToBytes<JpegCodec>(decoded)).components, 1);
}

TEST(JpegCodec, PaletteImagesAreRefusedBeforeAnythingIsWritten) {
    RasterImage mono(8, 8, 1, ImageFormat::Bmp);
    FillPattern(mono);
    RasterImage colourPalette(8, 8, 8, ImageFormat::Bmp);
    FillPattern(colourPalette);
    // Sixteen grey entries (i, i, i) still cannot go out as one byte per pixel.
    RasterImage fourBitGrey(8, 8, 4, ImageFormat::Bmp);
    for (int i = 0; i < 16; ++i) {
        fourBitGrey.SetPaletteRgba(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                   static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0);
    }
    // The three cases are 1-bit, an 8-bit colour palette and a 4-bit grey palette.
    for (RasterImage* image : {&mono, &colourPalette, &fourBitGrey}) {
        SCOPED_TRACE(std::to_string(image->BitsPerPixel()) + " bits");
        // The flag starts true so the test can see it cleared.
        bool encoded = true;
        std::string error;
        // An empty result shows that nothing was written before the refusal.
        EXPECT_EQ(EncodeToBytes<JpegCodec>(*image, &encoded, &error), "");
        EXPECT_FALSE(encoded);
        EXPECT_EQ(error, kPaletteRefused);
    }
}

TEST(JpegCodec, FileCutMidScanStillDecodes) {
    RasterImage image(64, 64, 24, ImageFormat::Bmp);
    // Noise keeps the file large, so the cut at six tenths falls inside the scan data.
    FillNoise(image);
    image.SetCompressionQuality(90);
    const std::string file = EncodeToBytes<JpegCodec>(image);
    RasterImage full;
    ASSERT_TRUE(Decode(file, full));

    RasterImage cut;
    std::string error;
    // libjpeg's warning for premature end of data is expected not to fail the decode; the missing
    // rows are still filled to the full size.
    ASSERT_TRUE(Decode(file.substr(0, file.size() * 6 / 10), cut, &error)) << error;
    EXPECT_EQ(cut.Width(), 64);
    EXPECT_EQ(cut.Height(), 64);
    // The top of the picture was in the part that arrived.
    EXPECT_EQ(0, std::memcmp(cut.Row(63), full.Row(63), static_cast<std::size_t>(full.RowStride())));
}

TEST(JpegCodec, CmykBecomesTwentyFourBitWithoutAlpha) {
    LibjpegInput input = CmykInput(16, 8, 100);
    // Inks stored inverted, as Adobe files have them: 255 means no ink.
    for (int i = 0; i < 16 * 8; ++i) input.samples.insert(input.samples.end(), {255, 128, 0, 255});
    RasterImage image;
    std::string error;
    ASSERT_TRUE(Decode(LibjpegEncode(input), image, &error)) << error;
    EXPECT_EQ(image.BitsPerPixel(), 24);
    EXPECT_FALSE(image.HasAlphaPlane());
    // Every pixel is the same. With inverted inks, (255, 128, 0, 255) means no cyan, half magenta,
    // full yellow and no black, giving red 255, green 128 and blue 0. Byte 0 holds blue.
    const std::uint8_t* pixel = image.Row(3) + 3 * 5;
    EXPECT_NEAR(pixel[0], 0, 2);
    EXPECT_NEAR(pixel[1], 128, 2);
    EXPECT_NEAR(pixel[2], 255, 2);
}

TEST(JpegCodec, CmykColoursAgreeWithAnIndependentDecoder) {
    KELVARA_REQUIRE_PILLOW();
    TempDir folder;
    const std::string path = folder / "cmyk.jpg";
    std::string output;
    ASSERT_TRUE(RunPillow("import PIL.Image\n"
                          "im = PIL.Image.new('CMYK', (16, 16), (0, 255, 0, 0))\n"
                          "im.paste((200, 0, 60, 40), (0, 8, 16, 16))\n"
                          "im.save('" + path + "', quality=100)\n"
                          "rgb = PIL.Image.open('" + path + "').convert('RGB')\n"
                          "print(*rgb.getpixel((4, 2)), *rgb.getpixel((4, 12)))\n",
                          &output));
    std::istringstream values(output);
    int top[3] = {};
    int bottom[3] = {};
    // Pillow prints the upper pixel's RGB, then the lower pixel's.
    values >> top[0] >> top[1] >> top[2] >> bottom[0] >> bottom[1] >> bottom[2];
    // The stream fails if fewer than six integers were printed.
    ASSERT_TRUE(values);

    RasterImage image;
    ASSERT_TRUE(Decode(ReadFile(path), image));
    // Pillow's y = 2, counted from the top, is row 16 - 1 - 2 in bottom-up storage. Pixel x = 4
    // starts at byte 12.
    const std::uint8_t* upper = image.Row(16 - 1 - 2) + 3 * 4;
    const std::uint8_t* lower = image.Row(16 - 1 - 12) + 3 * 4;
    for (int channel = 0; channel < 3; ++channel) {
        // Channels are read back to front because the image stores blue first.
        EXPECT_NEAR(upper[2 - channel], top[channel], 3) << "upper channel " << channel;
        EXPECT_NEAR(lower[2 - channel], bottom[channel], 3) << "lower channel " << channel;
    }
}

TEST(JpegCodec, TwoComponentFilesAreRefused) {
    LibjpegInput input;
    input.width = 8;
    input.height = 8;
    input.components = 2;
    // An unknown colour space with the space kept makes libjpeg write two untransformed
    // components.
    input.inputSpace = JCS_UNKNOWN;
    input.keepColorSpace = true;
    input.samples.assign(8 * 8 * 2, 100);
    const std::string file = LibjpegEncode(input);
    // Confirms the file really declares two components before the decoder is tried.
    ASSERT_EQ(ReadFrameHeader(file).components, 2);
    RasterImage image;
    std::string error;
    EXPECT_FALSE(Decode(file, image, &error));
    EXPECT_EQ(error, "JPEG with this number of colour components not supported");
}

// The first start-of-frame segment's picture size replaced, the rest of the file kept.
std::string WithDeclaredSize(std::string jpeg, int width, int height) {
    // i + 9 <= size keeps the write at i + 8 in bounds.
    for (std::size_t i = 2; i + 9 <= jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        // Only baseline (C0) and progressive (C2) frames are rewritten.
        if (static_cast<unsigned char>(jpeg[i]) != 0xFF || (marker != 0xC0 && marker != 0xC2)) continue;
        // Height and width are big-endian, height first.
        jpeg[i + 5] = static_cast<char>(height >> 8);
        jpeg[i + 6] = static_cast<char>(height & 0xFF);
        jpeg[i + 7] = static_cast<char>(width >> 8);
        jpeg[i + 8] = static_cast<char>(width & 0xFF);
        break;
    }
    return jpeg;
}

// A damaged header can declare a picture far larger than its few bytes. libjpeg works on the
// full size whatever the output scale, and keeps a multi-scan file's coefficients (two bytes
// a sample) in memory: both are refused before any of that work starts, naming what reading
// the file would need.
TEST(JpegCodec, DeclaredSizesBeyondTheLibraryAreRefused) {
    LibjpegInput grey;
    grey.width = grey.height = 16;
    grey.components = 1;
    grey.inputSpace = JCS_GRAYSCALE;
    grey.progressive = true;
    grey.samples.assign(16 * 16, 90);
    struct Case {
        const char* name;
        std::string file;
        int denominator;
        const char* error;
    };
    // 5,345,938,386 bytes divided by 1,048,576 is about 5098.3, reported rounded up as 5099 MB.
    // The 1/8 case reports the same figure because the full size is what gets checked.
    const Case cases[] = {
        // 65031 x 27402 x 3 bytes: 5,345,938,386 bytes.
        {"colour, 65031 x 27402, at full size", WithDeclaredSize(LibjpegEncode(RgbPicture(16, 16)), 65031, 27402), 1,
         "needs 5099 MB to read, more than the limit"},
        {"colour, 65031 x 27402, at 1/8", WithDeclaredSize(LibjpegEncode(RgbPicture(16, 16)), 65031, 27402), 8,
         "needs 5099 MB to read, more than the limit"},
        // 1.6 GB of picture, but 3.2 GB of coefficients: 5000 x 5000 blocks of 128 bytes.
        {"progressive grey, 40000 x 40000", WithDeclaredSize(LibjpegEncode(grey), 40000, 40000), 1,
         "needs 4578 MB to read, more than the limit"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Confirms the rewrite took effect before the decoder is tried.
        ASSERT_NE(ReadFrameHeader(test.file).width, 16);
        ImageStream stream(test.file.data(), static_cast<std::int64_t>(test.file.size()));
        RasterImage image;
        EXPECT_FALSE(DecodeJpegScaled(&stream, test.denominator, image));
        EXPECT_STREQ(image.ErrorText(), test.error);
        EXPECT_FALSE(image.HasPixels());
    }
}

TEST(JpegCodec, StatedDensityIsNotRead) {
    LibjpegInput input = RgbPicture(8, 8);
    // The file declares 300 dpi; the decode below must still report 72.
    input.densityDpi = 300;
    RasterImage image;
    ASSERT_TRUE(Decode(LibjpegEncode(input), image));
    EXPECT_EQ(image.DpiX(), 72);
    EXPECT_EQ(image.DpiY(), 72);
}

TEST(JpegCodec, ShortWritesFailEvenAtTheEnd) {
    RasterImage image(200, 200, 24, ImageFormat::Bmp);
    FillNoise(image);
    // Noise at quality 100 makes the file exceed one 64 KiB buffer.
    image.SetCompressionQuality(100);
    const std::string whole = EncodeToBytes<JpegCodec>(image);
    // Larger than one 64 KiB buffer, so the cuts below fall in the last flush or earlier.
    ASSERT_GT(whole.size(), 64u * 1024u);

    // 100 bytes fails in the first flush, 64 KiB + 10 fails just past it, one byte short fails in
    // the final flush, and the exact size succeeds.
    for (std::size_t room : {std::size_t{100}, std::size_t{64 * 1024 + 10}, whole.size() - 1, whole.size()}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(whole.size()) + " bytes");
        std::vector<std::uint8_t> block(room);
        ImageStream stream(block.data(), static_cast<std::int64_t>(block.size()));
        JpegCodec codec;
        codec.AliasOf(&image);
        // Only room for the whole file succeeds; even one byte short must fail.
        const bool fits = room == whole.size();
        EXPECT_EQ(codec.EncodeStream(&stream), fits);
        EXPECT_STREQ(codec.ErrorText(), fits ? "" : kWriteError);
        // The stream is borrowed, never taken: it still works after the encoder is done.
        EXPECT_NE(stream.Handle(), nullptr);
    }
}

TEST(JpegCodec, FileStreamStaysTheCallers) {
    TempDir folder;
    const std::string path = folder / "picture.jpg";
    WriteFile(path, LibjpegEncode(RgbPicture(20, 10)));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    {
        // The stream wraps the caller's open file.
        ImageStream stream(file);
        RasterImage image;
        ASSERT_TRUE(DecodeJpegScaled(&stream, 2, image));
        EXPECT_EQ(image.Width(), 10);
        // The stream still holds the same handle after decoding.
        EXPECT_EQ(stream.Handle(), file);
    }
    // After the stream is gone the file still seeks and reads its first byte, 0xFF, so it was not
    // closed.
    EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(file), 0xFF);
    EXPECT_EQ(std::fclose(file), 0);

    RasterImage loaded;
    // Loading by path at 1/4 gives (20 + 3) / 4 = 5.
    ASSERT_TRUE(LoadJpegScaled(path.c_str(), 4, loaded));
    EXPECT_EQ(loaded.Width(), 5);
    // A missing file fails and leaves the previously loaded image as it was.
    EXPECT_FALSE(LoadJpegScaled((folder / "missing.jpg").c_str(), 4, loaded));
    EXPECT_EQ(loaded.Width(), 5);
}

}  // namespace
}  // namespace kelvara::test
