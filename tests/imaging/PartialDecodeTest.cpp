// Files that decode only in part (cut short, or corrupt where the format lets the decoder go
// on) mark the decoded image damaged; whole files and harmless oddities do not. The decoders
// say so only through that mark, never on the standard error stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "imaging/BmpCodec.h"
#include "imaging/GifCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/TiffCodec.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/imaging/LibjpegReference.h"
#include "tests/imaging/TiffTestFiles.h"

namespace kelvara::test {
namespace {

// Encodes a width x height picture of the depth (24, or 8 with a palette of its own).
template <typename Codec>
std::string EncodedGradient(int width, int height, int bpp) {
    RasterImage image(width, height, bpp, ImageFormat::Bmp);
    if (bpp == 8) {
        for (int i = 0; i < 256; ++i) {
            image.SetPaletteRgba(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 40,
                                 static_cast<std::uint8_t>(255 - i), 0);
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (bpp == 8) {
                image.SetIndexAt(x, y, static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
            } else {
                image.SetColorRefAt(x, y, MakeColorRef(static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 7), 90));
            }
        }
    }
    return EncodeToBytes<Codec>(image);
}

std::string Jpeg() { return EncodedGradient<JpegCodec>(256, 192, 24); }
std::string Png() { return EncodedGradient<PngCodec>(40, 30, 24); }
std::string Gif() { return EncodedGradient<GifCodec>(40, 30, 8); }
std::string Bmp(int width) { return EncodedGradient<BmpCodec>(width, 6, 24); }

std::string CutBy(const std::string& bytes, std::size_t count) { return bytes.substr(0, bytes.size() - count); }

// Stray bytes before a marker, which libjpeg passes over with a warning.
std::string JpegWithBytesBefore(const std::string& file, const char* marker) {
    const std::size_t at = file.rfind(marker);
    return file.substr(0, at) + "\x01\x02\x03" + file.substr(at);
}

// A photo in 16 x 16 blocks, each of its restart intervals one block.
std::string JpegWithRestarts() {
    LibjpegInput input = RgbPicture(128, 64);
    input.restartInterval = 1;
    return LibjpegEncode(input);
}

// An end-of-image marker in the middle of the scan's data: the rest of the picture is lost.
std::string JpegWithAMarkerInsideItsScan() {
    std::string file = Jpeg();
    const std::size_t scan = file.find("\xFF\xDA");
    file.replace(scan + (file.size() - scan) / 2, 2, "\xFF\xD9");
    return file;
}

// The restart marker after the fifth interval renumbered, so an interval is lost.
std::string JpegWithALostRestart() {
    std::string file = JpegWithRestarts();
    const std::size_t marker = file.find("\xFF\xD4");
    file[marker + 1] = '\xD6';
    return file;
}

// The JFIF header's major version (after SOI, APP0 marker and length, "JFIF\0") set to 2.
std::string JpegOfAnUnknownJfifRevision() {
    std::string file = Jpeg();
    file[11] = 2;
    return file;
}

// A tEXt chunk whose CRC does not match, right after the header: an ancillary chunk libpng
// skips with a warning.
std::string PngWithABadAncillaryChunk() {
    const std::string file = Png();
    const std::string chunk = std::string("\0\0\0\x04tEXta=bc\0\0\0\0", 16);
    return file.substr(0, 33) + chunk + file.substr(33);
}

// A 4 x 1 grey PackBits page whose single run repeats `count` bytes of 0x80.
std::string PackBitsRun(int count) {
    const std::string run = Bytes({1 - count, 0x80});
    return HandMadeTiff({{256, 3, 4}, {257, 3, 1}, {258, 3, 8}, {259, 3, 32773}, {262, 3, 1}, {277, 3, 1}, {278, 3, 1}},
                        run);
}

using Decoder = std::function<bool(const std::string&, RasterImage&)>;

template <typename Codec>
Decoder With() {
    return [](const std::string& bytes, RasterImage& image) { return DecodeFromBytes<Codec>(bytes, image); };
}

TEST(PartialDecodeTest, OnlyFilesReadInPartAreMarkedDamagedAndNothingIsPrinted) {
    struct Case {
        const char* name;
        Decoder decode;
        std::string bytes;
        bool damaged;
    };
    const Case cases[] = {
        {"JPEG whole", With<JpegCodec>(), Jpeg(), false},
        {"JPEG cut in half", With<JpegCodec>(), Jpeg().substr(0, Jpeg().size() / 2), true},
        {"JPEG without its end marker", With<JpegCodec>(), CutBy(Jpeg(), 2), true},
        {"JPEG with a lost restart", With<JpegCodec>(), JpegWithALostRestart(), true},
        {"JPEG with a marker inside its scan", With<JpegCodec>(), JpegWithAMarkerInsideItsScan(), true},
        {"JPEG of an unknown JFIF revision", With<JpegCodec>(), JpegOfAnUnknownJfifRevision(), false},
        {"PNG whole", With<PngCodec>(), Png(), false},
        {"PNG with a corrupt ancillary chunk", With<PngCodec>(), PngWithABadAncillaryChunk(), true},
        {"GIF whole", With<GifCodec>(), Gif(), false},
        {"GIF without its trailer", With<GifCodec>(), CutBy(Gif(), 1), false},
        {"GIF cut inside its pixels", With<GifCodec>(), Gif().substr(0, Gif().size() * 2 / 3), true},
        {"TIFF run that fits", With<TiffCodec>(), PackBitsRun(4), false},
        {"TIFF run beyond its row", With<TiffCodec>(), PackBitsRun(8), true},
        {"BMP whole", With<BmpCodec>(), Bmp(5), false},
        {"BMP without the last row's padding", With<BmpCodec>(), CutBy(Bmp(5), 1), false},
        {"BMP cut inside its rows", With<BmpCodec>(), CutBy(Bmp(5), 20), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RasterImage image;
        testing::internal::CaptureStderr();
        const bool decoded = test.decode(test.bytes, image);
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(decoded);
        EXPECT_GT(image.Height(), 0);
        EXPECT_EQ(image.IsDamaged(), test.damaged);
        EXPECT_EQ(printed, "");
    }
}

// Stray bytes before a marker cost no pixel: the photo decodes as its clean twin does and is
// not called damaged, wherever the bytes stand.
TEST(PartialDecodeTest, StrayJpegBytesLoseNoPixel) {
    struct Case {
        const char* name;
        std::string clean;
        const char* marker;
    };
    const Case cases[] = {
        {"before the frame", Jpeg(), "\xFF\xC0"},
        {"before the scan", Jpeg(), "\xFF\xDA"},
        {"before the end marker", Jpeg(), "\xFF\xD9"},
        {"before a restart marker", JpegWithRestarts(), "\xFF\xD3"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RasterImage clean;
        ASSERT_TRUE(DecodeFromBytes<JpegCodec>(test.clean, clean));
        RasterImage stray;
        testing::internal::CaptureStderr();
        const bool decoded = DecodeFromBytes<JpegCodec>(JpegWithBytesBefore(test.clean, test.marker), stray);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(decoded);
        EXPECT_FALSE(stray.IsDamaged());
        ASSERT_EQ(stray.Height(), clean.Height());
        ASSERT_EQ(stray.RowStride(), clean.RowStride());
        EXPECT_EQ(std::memcmp(stray.Row(0), clean.Row(0),
                              static_cast<std::size_t>(clean.RowStride()) * clean.Height()),
                  0);
    }
}

// A damaged decode says so whichever image receives it; a later whole decode into the same
// image clears the mark.
TEST(PartialDecodeTest, TheMarkTravelsWithTheDecodedPicture) {
    RasterImage image;
    const std::string cut = Jpeg().substr(0, Jpeg().size() / 2);
    ASSERT_TRUE(image.DecodeMemory(cut.data(), static_cast<std::int64_t>(cut.size()), ImageFormat::Jpeg));
    EXPECT_TRUE(image.IsDamaged());
    const std::string whole = Jpeg();
    ASSERT_TRUE(image.DecodeMemory(whole.data(), static_cast<std::int64_t>(whole.size()), ImageFormat::Jpeg));
    EXPECT_FALSE(image.IsDamaged());
}

}  // namespace
}  // namespace kelvara::test
