/*
 * Checks RewriteAsSingleScanJpeg, which turns a JPEG whose coefficients are spread over several
 * scans into a baseline file with one scan of all components. Each result is read back with
 * ReadJpegLayout: the frame must be 0xC0 and the first scan must hold every component, so it is no
 * longer decoded from buffered coefficients. Both files are also decoded with Qt and their pixels
 * compared. Further tests check that marker segments are carried over once each, that refusals
 * give a reason and leave the output untouched, and that a file cut inside its scans is still
 * rewritten.
 */
#include "publishing/PhotoPackageJpeg.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include "publishing/container/JpegLayout.h"
#include "publishing/container/ResourceContainer.h"
#include "tests/publishing/JpegTestPhotos.h"

namespace kelvara::test {
namespace {

// With `upright` false the EXIF orientation is ignored, so pixel comparisons see the stored
// picture. QImageReader::read returns a null image on failure.
QImage DecodedJpeg(const std::string& bytes, bool upright = false) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(upright);
    return reader.read();
}

TEST(SingleScanJpeg, EveryLayoutOfScansBecomesOneScanWithTheSamePixels) {
    // 157 x 93 is a multiple of neither 8 nor 16, so blocks and units at the right and bottom
    // edges are partial.
    const QImage colour = DetailedPhoto(157, 93);  // odd sizes: partial blocks and units at the edges
    const QImage grey = DetailedPhoto(157, 93).convertToFormat(QImage::Format_Grayscale8);
    const struct {
        const char* name;
        std::string bytes;
        int components;
    } cases[] = {
        {"progressive 4:2:0", LibjpegPhoto(colour, JpegScans::Progressive), 3},
        {"progressive 4:4:4", LibjpegPhoto(colour, JpegScans::Progressive, 1), 3},
        {"progressive grey", LibjpegPhoto(grey, JpegScans::Progressive), 1},
        {"a scan per component", LibjpegPhoto(colour, JpegScans::ComponentPerScan), 3},
        {"already one scan", LibjpegPhoto(colour, JpegScans::Baseline), 3},
    };
    for (const auto& item : cases) {
        std::string singleScan, error;
        ASSERT_TRUE(RewriteAsSingleScanJpeg(item.bytes, singleScan, error)) << item.name << ": " << error;
        EXPECT_TRUE(error.empty()) << item.name;
        JpegLayout layout;
        ASSERT_TRUE(ReadJpegLayout(MemoryByteSource(singleScan), layout)) << item.name;
        EXPECT_EQ(layout.frameMarker, 0xC0) << item.name;
        EXPECT_EQ(static_cast<int>(layout.components.size()), item.components) << item.name;
        EXPECT_EQ(layout.firstScanComponents, item.components) << item.name;
        EXPECT_FALSE(layout.DecodedFromBufferedCoefficients()) << item.name;

        // The decoded images must match exactly, not merely closely.
        const QImage before = DecodedJpeg(item.bytes), after = DecodedJpeg(singleScan);
        // Without this check, two failed decodes would compare equal as null images.
        ASSERT_FALSE(before.isNull()) << item.name;
        EXPECT_EQ(after, before) << item.name;
    }
}

TEST(SingleScanJpeg, TheMarkersOfTheFileGoWithItOnceEach) {
    const std::string comment = "taken on the pier";
    const std::string multiPicture = std::string("MPF\0", 4) + std::string(300, '\x5A');
    // WithSegment inserts right after the start-of-image marker, so the segment added last ends up
    // first.
    std::string source = LibjpegPhoto(DetailedPhoto(120, 80), JpegScans::Progressive);
    source = WithSegment(source, 0xFE, comment);
    source = WithSegment(source, 0xE2, multiPicture);
    source = WithSegment(source, 0xE1, TurnedRightExif());
    std::string singleScan, error;
    ASSERT_TRUE(RewriteAsSingleScanJpeg(source, singleScan, error)) << error;

    for (const std::string& body : {comment, multiPicture, TurnedRightExif()}) {
        EXPECT_NE(singleScan.find(body), std::string::npos) << body.substr(0, 11);
    }
    const std::string jfif("JFIF\0", 5);
    EXPECT_NE(singleScan.find(jfif), std::string::npos);
    // Equal first and last positions mean the JFIF segment appears exactly once.
    EXPECT_EQ(singleScan.find(jfif), singleScan.rfind(jfif));
    // Shown upright the same way: the orientation came along.
    const QImage upright = DecodedJpeg(singleScan, true);
    // Orientation 6 shows the 120 x 80 picture turned a quarter, as 80 x 120.
    EXPECT_EQ(upright.size(), QSize(80, 120));
    EXPECT_EQ(upright, DecodedJpeg(source, true));
}

TEST(SingleScanJpeg, WhatCannotBeRewrittenIsRefusedWithAReason) {
    const std::string photo = LibjpegPhoto(DetailedPhoto(160, 96), JpegScans::Progressive, 1);
    const struct {
        const char* name;
        std::string bytes;
        std::int64_t maxCoefficientBytes;
        // The expected error is matched as a prefix. An empty prefix matches any message.
        std::string error;  // how the reason starts; empty: any libjpeg message
    } cases[] = {
        {"empty", "", kMaxRewrittenCoefficientBytes, ""},
        {"no JPEG", "a note saved under a photo's name", kMaxRewrittenCoefficientBytes, ""},
        {"cut before its picture", photo.substr(0, photo.find("\xFF\xDA")), kMaxRewrittenCoefficientBytes, ""},
        {"more blocks in a unit than one scan holds",
         LibjpegPhoto(DetailedPhoto(160, 96), JpegScans::ComponentPerScan, 4), kMaxRewrittenCoefficientBytes,
         "Sampling factors too large"},
        // 20 x 12 blocks of three components: 92,160 bytes.
        {"coefficients above the bound", photo, 92159, "its coefficients would take"},
    };
    for (const auto& item : cases) {
        std::string singleScan = "untouched", error;
        EXPECT_FALSE(RewriteAsSingleScanJpeg(item.bytes, singleScan, error, item.maxCoefficientBytes)) << item.name;
        // A refusal must not touch the output string.
        EXPECT_EQ(singleScan, "untouched") << item.name;
        EXPECT_FALSE(error.empty()) << item.name;
        // rfind with position 0 can match only at the start, so this tests that the error begins
        // with the expected text.
        EXPECT_EQ(error.rfind(item.error, 0), 0u) << item.name << ": " << error;
    }
    std::string singleScan, error;
    // At exactly the byte count the rewrite succeeds, so the bound itself is allowed.
    EXPECT_TRUE(RewriteAsSingleScanJpeg(photo, singleScan, error, 92160)) << error;
}

TEST(SingleScanJpeg, AFileCutInItsScansIsRewrittenAsFarAsItReads) {
    // Cut halfway through the data of its last scan.
    const std::string photo = LibjpegPhoto(DetailedPhoto(160, 96), JpegScans::Progressive);
    const std::size_t lastScan = photo.rfind("\xFF\xDA");
    // More than 200 bytes behind the last scan marker make the halfway cut land inside its data.
    ASSERT_GT(photo.size() - lastScan, 200u);
    std::string singleScan, error;
    ASSERT_TRUE(RewriteAsSingleScanJpeg(photo.substr(0, lastScan + (photo.size() - lastScan) / 2), singleScan, error)) << error;
    const QImage decoded = DecodedJpeg(singleScan);
    // The cut file still yields a picture of full size.
    EXPECT_EQ(decoded.size(), QSize(160, 96));
    JpegLayout layout;
    ASSERT_TRUE(ReadJpegLayout(MemoryByteSource(singleScan), layout));
    EXPECT_FALSE(layout.DecodedFromBufferedCoefficients());
}

}  // namespace
}  // namespace kelvara::test
