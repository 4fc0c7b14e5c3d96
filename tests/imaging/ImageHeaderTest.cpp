#include "imaging/ImageHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "imaging/DecodeMemory.h"
#include "imaging/ImageStream.h"
#include "tests/support/OddPictures.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

// A BMP stored top down: the same file with its height negated.
std::string TopDown(std::string bmp) {
    std::int32_t height = 0;
    for (int i = 0; i < 4; ++i) height |= static_cast<std::int32_t>(static_cast<unsigned char>(bmp[22 + i])) << (8 * i);
    const auto negated = static_cast<std::uint32_t>(-height);
    for (int i = 0; i < 4; ++i) bmp[22 + i] = static_cast<char>((negated >> (8 * i)) & 0xFF);
    return bmp;
}

std::optional<ImageHeader> HeaderOf(const std::string& bytes, ImageFormat format) {
    ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return ReadImageHeader(&stream, format);
}

constexpr std::int64_t kRowsAndTables = std::int64_t{256} << 10;

// The picture the header tells of, at its depth, with its alpha plane when it has one.
std::int64_t PictureTold(const ImageHeader& header) {
    const std::int64_t width = header.size.cx;
    const std::int64_t height = header.size.cy;
    const std::int64_t picture = (width * header.bitsPerPixel + 31) / 32 * 4 * height + 40 + 256 * 4;
    return picture + (header.alpha ? width * height : 0);
}

// What the header tells the decode holds: the picture and what the decoder holds beside it;
// the decoders' rows and tables besides.
std::int64_t Told(const ImageHeader& header) { return PictureTold(header) + header.decoderBytes + kRowsAndTables; }

// Each decoder's header step tells the size it decodes, and the decode holds to a limit:
// within what the header tells it decodes; with room for the picture alone, a decoder that
// holds more beside it (libjpeg's coefficients, a flipped or turned copy) fails, and with less
// than the picture every decode fails, the limit seen as passed.
TEST(ImageHeaderTest, EachDecodeHoldsToWhatItsHeaderTells) {
    test::TempDir folder;
    RasterImage colour;
    test::MakePhotoLikePicture(colour, 640, 480);
    RasterImage grey;
    test::MakePhotoLikePicture(grey, 640, 480, 8);
    test::WriteTiff(folder / "turned.tif", colour, true);
    struct Case {
        const char* name;
        ImageFormat format;
        std::string bytes;
        SIZE size;
    };
    const Case cases[] = {
        {"JPEG", ImageFormat::Jpeg, test::EncodeJpeg(colour, test::JpegScans::Interleaved), SIZE{640, 480}},
        {"progressive JPEG", ImageFormat::Jpeg, test::EncodeJpeg(colour, test::JpegScans::Progressive), SIZE{640, 480}},
        {"JPEG, a scan per component", ImageFormat::Jpeg, test::EncodeJpeg(colour, test::JpegScans::OnePerComponent),
         SIZE{640, 480}},
        {"PNG", ImageFormat::Png, test::EncodeWithCodec(colour, ImageFormat::Png), SIZE{640, 480}},
        {"GIF", ImageFormat::Gif, test::EncodeGif(grey), SIZE{640, 480}},
        {"BMP", ImageFormat::Bmp, test::EncodeWithCodec(colour, ImageFormat::Bmp), SIZE{640, 480}},
        {"top-down BMP", ImageFormat::Bmp, TopDown(test::EncodeWithCodec(colour, ImageFormat::Bmp)), SIZE{640, 480}},
        {"grey TIFF", ImageFormat::Tiff, test::EncodeWithCodec(grey, ImageFormat::Tiff), SIZE{640, 480}},
        {"turned TIFF", ImageFormat::Tiff, test::ReadFile(folder / "turned.tif"), SIZE{640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ImageHeader> header = HeaderOf(c.bytes, c.format);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->size.cx, c.size.cx);
        EXPECT_EQ(header->size.cy, c.size.cy);
        {
            const DecodeMemoryScope limit(Told(*header));
            RasterImage decoded;
            ASSERT_TRUE(decoded.DecodeMemory(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), c.format))
                << decoded.ErrorText();
            EXPECT_EQ(decoded.Width(), c.size.cx);
            EXPECT_EQ(decoded.Height(), c.size.cy);
            EXPECT_EQ(decoded.BitsPerPixel(), header->bitsPerPixel);
            EXPECT_FALSE(limit.Exceeded());
        }
        std::int64_t tooLittle[] = {PictureTold(*header) + (std::int64_t{64} << 10), PictureTold(*header) / 2};
        for (const std::int64_t bytes : tooLittle) {
            if (bytes > PictureTold(*header) && header->decoderBytes < kRowsAndTables) continue;
            SCOPED_TRACE(bytes);
            const DecodeMemoryScope limit(bytes);
            RasterImage decoded;
            EXPECT_FALSE(decoded.DecodeMemory(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), c.format));
            EXPECT_TRUE(limit.Exceeded());
        }
    }
}

// A limit stands for the allocations the decode makes on its own thread while it lasts, and
// gives back what the decode freed: decodes one after another under one limit each fit.
TEST(ImageHeaderTest, ALimitCountsWhatIsHeldNotWhatWasEverTaken) {
    RasterImage colour;
    test::MakePhotoLikePicture(colour, 320, 240);
    const std::string jpeg = test::EncodeJpeg(colour, test::JpegScans::Progressive);
    const std::optional<ImageHeader> header = HeaderOf(jpeg, ImageFormat::Jpeg);
    ASSERT_TRUE(header.has_value());
    {
        const DecodeMemoryScope limit(Told(*header));
        for (int i = 0; i < 5; ++i) {
            RasterImage decoded;
            EXPECT_TRUE(decoded.DecodeMemory(jpeg.data(), static_cast<std::int64_t>(jpeg.size()), ImageFormat::Jpeg))
                << i;
        }
        EXPECT_FALSE(limit.Exceeded());
        EXPECT_GT(limit.PeakBytes(), header->decoderBytes);
        EXPECT_LE(limit.PeakBytes(), Told(*header));
        EXPECT_EQ(DecodeMemoryLeft(), Told(*header));
    }
    // Without a scope nothing is limited.
    EXPECT_EQ(DecodeMemoryLeft(), -1);
}

}  // namespace
}  // namespace kelvara
