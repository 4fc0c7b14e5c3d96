/*
 * Tests the JPEG decoder: DecodePhoto from a byte string with an optional pixel limit, DecodePhoto
 * from a byte source fitted into a frame, and DecodedPhotoSize, the size a stored photo is decoded
 * at for a frame. Photos are built, encoded and decoded, then compared with the originals or with
 * Qt's reader decoding the same bytes at the same size, which must match to the last channel
 * value. Refusals are checked too: sizes above the limit, progressive pictures over the memory
 * bound, other formats and bytes that are no picture, each with its error text and a null image.
 */
#include "player/PhotoDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

// Peak resident set size of this process so far, which getrusage reports in kilobytes on Linux;
// being a peak, it only rises once memory use passes every earlier high point.
long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(PhotoDecoder, DecodesAJpegPhoto) {
    const QImage original = QuarteredPhoto(120, 80);
    PlayerImage photo;
    std::string error;
    // JPEG is lossy, so the pixels are compared by mean channel difference; only the size must
    // match exactly.
    ASSERT_TRUE(DecodePhoto(EncodedPhoto(original), photo, error)) << error;
    ASSERT_EQ(ToQSize(photo.Size()), original.size());
    EXPECT_LT(MeanChannelDifference(ToQImage(photo), original), 6.0);
}

TEST(PhotoDecoder, RefusesADeclaredSizeAboveTheLimitBeforeDecoding) {
    // 30000 x 30000 would take 3.6 GB; the refusal must come from the header alone.
    const long peakBefore = PeakResidentKilobytes();
    PlayerImage photo;
    std::string error;
    EXPECT_FALSE(DecodePhoto(JpegClaimingSize(30000, 30000), photo, error));
    // 30000 x 30000 is 900,000,000 pixels, nine times the default limit of 100,000,000.
    EXPECT_EQ(error, "picture of 30000 x 30000 pixels exceeds the limit of 100000000 pixels");
    EXPECT_TRUE(photo.IsNull());
    // 64 * 1024 kilobytes is 64 MB, so no buffer for the declared size can have been allocated.
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 64 * 1024);
}

TEST(PhotoDecoder, TheLimitCountsPixelsNotSides) {
    struct Case {
        int width, height;
        std::int64_t limit;
        bool decodes;
    };
    // The limit is compared with width times height: 100 x 50 and 5000 x 1 both give 5000 and
    // pass, while 100 x 51 gives 5100 and 1 x 5001 gives 5001 and are refused.
    const Case cases[] = {
        {100, 50, 5000, true},   // exactly at the limit
        {100, 51, 5000, false},  // one row more
        {5000, 1, 5000, true},   // a long thin strip within the pixel count
        {1, 5001, 5000, false},
    };
    for (const Case& item : cases) {
        PlayerImage photo;
        std::string error;
        const std::string bytes = EncodedPhoto(QuarteredPhoto(item.width, item.height));
        EXPECT_EQ(DecodePhoto(bytes, photo, error, item.limit), item.decodes)
            << item.width << " x " << item.height << ": " << error;
        EXPECT_EQ(photo.IsNull(), !item.decodes);
    }
}

TEST(PhotoDecoder, BytesThatAreNoPictureGiveAnError) {
    // Empty bytes, plain text, four bytes alone, and a real JPEG cut to its first 200 bytes.
    const std::string cases[] = {"", "slideshow", std::string("\xFF\xD8\xFF\xE0", 4),
                                 EncodedPhoto(QuarteredPhoto(64, 48)).substr(0, 200)};
    for (const std::string& bytes : cases) {
        PlayerImage photo;
        std::string error;
        // A cut JPEG may decode partly; what matters is a clean answer either way.
        if (!DecodePhoto(bytes, photo, error)) {
            EXPECT_TRUE(photo.IsNull());
            EXPECT_FALSE(error.empty());
        }
    }
    PlayerImage photo;
    std::string error;
    EXPECT_FALSE(DecodePhoto("slideshow", photo, error));
    // rfind at position 0 checks only that the error starts with this prefix.
    EXPECT_EQ(error.rfind("cannot decode picture", 0), 0u) << error;
}

// The JPEG stored turned a quarter to the left, so it shows turned to the right.
std::string TurnedByExif(const std::string& jpeg) { return WithSegment(jpeg, 0xE1, TurnedRightExif()); }

// Decodes through the byte-source overload, fitting into frame; photo is assigned even on failure,
// so callers can check that it is null.
bool DecodeInFrame(const std::string& bytes, QSize frame, QImage& photo, std::string& error) {
    PlayerImage decoded;
    const bool done = DecodePhoto(MemoryByteSource(bytes), ToPlayerSize(frame), decoded, error);
    photo = ToQImage(decoded);
    return done;
}

TEST(PhotoDecoder, PhotosLargerThanTheFrameAreDecodedAtItsSizeUpright) {
    const std::string wide = EncodedPhoto(QuarteredPhoto(400, 200));
    // Fitting keeps the aspect ratio: 400 x 200 in 100 x 100 scales by a quarter to 100 x 50;
    // upright it is 200 x 400, giving 50 x 100, or 100 x 200 in a 100 x 400 frame. 10000 x 10000
    // is exactly the default limit, so it decodes, to 600 x 600.
    const struct {
        const char* name;
        std::string bytes;
        QSize frame, decoded;
    } cases[] = {
        {"wide photo, square frame", wide, QSize(100, 100), QSize(100, 50)},
        {"smaller than the frame: whole", wide, QSize(800, 600), QSize(400, 200)},
        {"no frame: whole", wide, QSize(), QSize(400, 200)},
        {"stored sideways, shown upright", TurnedByExif(wide), QSize(100, 100), QSize(50, 100)},
        {"stored sideways, tall frame", TurnedByExif(wide), QSize(100, 400), QSize(100, 200)},
        {"100 megapixels", FlatGreyJpeg(10000, 10000), QSize(800, 600), QSize(600, 600)},
    };
    for (const auto& item : cases) {
        QImage photo;
        std::string error;
        ASSERT_TRUE(DecodeInFrame(item.bytes, item.frame, photo, error)) << item.name << ": " << error;
        EXPECT_EQ(photo.size(), item.decoded) << item.name;
    }
    // Upright: the red quarter, top left as stored, is top right once turned to the right.
    QImage turned;
    std::string error;
    ASSERT_TRUE(DecodeInFrame(TurnedByExif(wide), QSize(100, 100), turned, error)) << error;
    // The upright image is 50 x 100, so (40, 10) lies in its top right quarter and (10, 10) in its
    // top left.
    EXPECT_GT(QColor(turned.pixel(40, 10)).red(), 150);
    EXPECT_LT(QColor(turned.pixel(10, 10)).red(), 100);
}

// The photos are the pixels Qt's reader gave the player at the same size: libjpeg's scale, then
// the smooth scaling the rest of the way. (Qt scaled grey pictures on by plain interpolation;
// the player averages them as it does colour ones.)
TEST(PhotoDecoder, DecodesAsQtsReaderAtTheSameSize) {
    const std::string detailed = EncodedPhoto(DetailedPhoto(400, 300));
    // 200 x 150 is exactly half of 400 x 300; 150 x 150 needs less than half, so a smooth step
    // follows; 1600 x 1200 in 150 x 100 needs a twelfth, below libjpeg's smallest scale of an
    // eighth.
    const struct {
        const char* name;
        std::string bytes;
        QSize frame;
    } cases[] = {
        {"whole", detailed, QSize(800, 600)},
        {"libjpeg's half and no more", detailed, QSize(200, 150)},
        {"libjpeg's half, then smoothly", detailed, QSize(150, 150)},
        {"an eighth, then smoothly", EncodedPhoto(DetailedPhoto(1600, 1200)), QSize(150, 100)},
        {"grey", EncodedPhoto(DetailedPhoto(400, 300).convertToFormat(QImage::Format_Grayscale8)), QSize(800, 600)},
        {"grey halved", EncodedPhoto(DetailedPhoto(400, 300).convertToFormat(QImage::Format_Grayscale8)), QSize(200, 150)},
    };
    for (const auto& item : cases) {
        QImage ours;
        std::string error;
        ASSERT_TRUE(DecodeInFrame(item.bytes, item.frame, ours, error)) << item.name << ": " << error;
        QByteArray data = QByteArray::fromStdString(item.bytes);
        QBuffer buffer(&data);
        QImageReader reader(&buffer, "jpeg");
        // Qt's reader is asked for the size DecodedPhotoSize gives, so both decode at the same
        // size and must agree in every channel.
        reader.setScaledSize(ToQSize(DecodedPhotoSize(ToPlayerSize(reader.size()), ToPlayerSize(item.frame))));
        const QImage qts = reader.read();
        ASSERT_EQ(ours.size(), qts.size()) << item.name;
        EXPECT_EQ(LargestChannelDifference(ours, qts), 0) << item.name;
    }
}

// Each of EXIF's eight orientations turns and mirrors the photo as Qt's reader did, in both
// byte orders of the EXIF block.
TEST(PhotoDecoder, EveryExifOrientationShowsAsQtShowedIt) {
    const std::string stored = EncodedPhoto(DetailedPhoto(48, 32));
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (const bool bigEndian : {true, false}) {
            // The turned-right block with its orientation (a 16-bit value at byte 8 of the
            // entry) written in the block's byte order.
            std::string exif = TurnedRightExif();
            if (!bigEndian) {
                // For little-endian, the block's header and its entry are overwritten at the same
                // offsets, keeping the block's length.
                exif.replace(6, 8, std::string("II\x2A\x00\x08\x00\x00\x00", 8));
                exif.replace(14, 12, std::string("\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00", 12));
            }
            // Orientations 1 to 8 fit in one byte: big-endian stores it in the second byte of the
            // 16-bit value, little-endian in the first.
            exif[bigEndian ? 6 + 18 + 1 : 6 + 18] = static_cast<char>(orientation);
            const std::string bytes = WithSegment(stored, 0xE1, exif);
            QImage ours;
            std::string error;
            ASSERT_TRUE(DecodeInFrame(bytes, QSize(), ours, error)) << orientation << ": " << error;
            // setDevice replaces the file name the reader was built with; setAutoTransform makes
            // Qt apply the EXIF orientation.
            QImageReader reader(QStringLiteral("unused"));
            QByteArray data = QByteArray::fromStdString(bytes);
            QBuffer buffer(&data);
            reader.setDevice(&buffer);
            reader.setAutoTransform(true);
            const QImage qts = reader.read();
            ASSERT_EQ(ours.size(), qts.size()) << "orientation " << orientation << (bigEndian ? " MM" : " II");
            EXPECT_EQ(LargestChannelDifference(ours, qts), 0) << "orientation " << orientation << (bigEndian ? " MM" : " II");
        }
}

TEST(PhotoDecoder, APictureInSeveralScansIsRefusedAboveTheMemoryBoundFromItsHeader) {
    QImage photo;
    std::string error;
    // Several scans means a progressive JPEG; this one is refused from its header alone.
    EXPECT_FALSE(DecodeInFrame(FlatGreyJpeg(10000, 10000, true), QSize(800, 600), photo, error));
    EXPECT_EQ(error, "picture of 10000 x 10000 pixels in several scans would need 190 MB to decode, more than the 64 MB allowed");
    EXPECT_TRUE(photo.isNull());
    // Within the bound it decodes.
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(QuarteredPhoto(300, 200)));
    // 300 x 200 written progressively stays within the bound and fits 150 x 150 at 150 x 100.
    ASSERT_TRUE(DecodeInFrame(progressive.toStdString(), QSize(150, 150), photo, error)) << error;
    EXPECT_EQ(photo.size(), QSize(150, 100));
}

TEST(PhotoDecoder, OnlyJpegFilesAreDecoded) {
    for (const char* format : {"PNG", "BMP", "GIF"}) {
        PlayerImage photo;
        std::string error;
        EXPECT_FALSE(DecodePhoto(EncodedPhoto(QuarteredPhoto(40, 30), format), photo, error)) << format;
        EXPECT_EQ(error.rfind("cannot decode picture: not a JPEG file", 0), 0u) << format << ": " << error;
    }
}

TEST(PhotoDecoder, DecodedSizeFitsTheFrameAndNeverGrows) {
    // Fitting scales by the smaller ratio, never above 1: 4000 x 3000 scales by 1080 / 3000 = 0.36
    // to 1440 x 1080, 3000 x 4000 by 0.27 to 810 x 1080, 2000 x 100 by 0.96 to 1920 x 96; smaller
    // photos and an empty frame keep their size.
    const struct {
        QSize stored, frame, decoded;
    } cases[] = {
        {QSize(4000, 3000), QSize(1920, 1080), QSize(1440, 1080)},
        {QSize(3000, 4000), QSize(1920, 1080), QSize(810, 1080)},
        {QSize(1920, 1080), QSize(1920, 1080), QSize(1920, 1080)},
        {QSize(640, 480), QSize(1920, 1080), QSize(640, 480)},
        {QSize(2000, 100), QSize(1920, 1080), QSize(1920, 96)},
        {QSize(640, 480), QSize(), QSize(640, 480)},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(ToQSize(DecodedPhotoSize(ToPlayerSize(item.stored), ToPlayerSize(item.frame))), item.decoded)
            << item.stored.width() << " x " << item.stored.height();
    }
}

}  // namespace
}  // namespace kelvara::test
