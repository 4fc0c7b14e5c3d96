#include "publishing/container/JpegLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "publishing/container/ResourceContainer.h"
#include "tests/publishing/JpegTestPhotos.h"

namespace kelvara::test {
namespace {

bool Layout(const std::string& bytes, JpegLayout& layout) { return ReadJpegLayout(MemoryByteSource(bytes), layout); }

// The flat grey JPEG's frame with three components, each sent in a scan of its own.
std::string ComponentsOneScanAtATime() {
    std::string jpeg = FlatGreyJpeg(40, 24);
    const auto frame = jpeg.find("\xFF\xC0");
    // Frame length 17, three components with 2x2, 1x1 and 1x1 sampling.
    jpeg.replace(frame, 13, std::string("\xFF\xC0\x00\x11\x08\x00\x18\x00\x28\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00", 19));
    return jpeg;
}

TEST(JpegLayout, FrameAndFirstScanDecideWhetherCoefficientsAreBuffered) {
    const struct {
        const char* name;
        std::string bytes;
        int frameMarker, width, height, components, firstScanComponents;
        bool buffered;
    } cases[] = {
        {"baseline colour", EncodedPhoto(QuarteredPhoto(120, 80)), 0xC0, 120, 80, 3, 3, false},
        {"progressive colour", LibjpegPhoto(QuarteredPhoto(120, 80), JpegScans::Progressive), 0xC2, 120, 80, 3, 3, true},
        {"colour, a scan per component",
         LibjpegPhoto(QuarteredPhoto(120, 80), JpegScans::ComponentPerScan), 0xC0, 120, 80, 3, 1, true},
        {"flat grey", FlatGreyJpeg(10000, 10000), 0xC0, 10000, 10000, 1, 1, false},
        {"flat grey marked progressive", FlatGreyJpeg(10000, 10000, true), 0xC2, 10000, 10000, 1, 1, true},
        {"one component a scan", ComponentsOneScanAtATime(), 0xC0, 40, 24, 3, 1, true},
        // Both as libjpeg reads them: a segment of nothing, and a data byte that is no marker.
        {"a length shorter than itself",
         std::string("\xFF\xD8\xFF\xE0\x00\x00", 6) + FlatGreyJpeg(16, 8).substr(2), 0xC0, 16, 8, 1, 1, false},
        {"a stuffed zero between segments",
         std::string("\xFF\xD8\xFF\x00", 4) + FlatGreyJpeg(16, 8).substr(2), 0xC0, 16, 8, 1, 1, false},
        {"fill bytes and stray bytes before a marker",
         "\xFF\xD8" "ab\xFF\xFF\xFF" + FlatGreyJpeg(16, 8).substr(2), 0xC0, 16, 8, 1, 1, false},
    };
    for (const auto& item : cases) {
        JpegLayout layout;
        ASSERT_TRUE(Layout(item.bytes, layout)) << item.name;
        EXPECT_EQ(layout.frameMarker, item.frameMarker) << item.name;
        EXPECT_EQ(layout.width, item.width) << item.name;
        EXPECT_EQ(layout.height, item.height) << item.name;
        EXPECT_EQ(static_cast<int>(layout.components.size()), item.components) << item.name;
        EXPECT_EQ(layout.firstScanComponents, item.firstScanComponents) << item.name;
        EXPECT_EQ(layout.DecodedFromBufferedCoefficients(), item.buffered) << item.name;
    }
}

TEST(JpegLayout, CoefficientBytesCountWholeMcusOfEachComponent) {
    JpegLayout grey;
    grey.width = grey.height = 10000;
    grey.components = {{1, 1}};
    EXPECT_EQ(grey.CoefficientBytes(), 1250LL * 1250 * 128);

    // 17 x 17 in 4:2:0: luma 3 x 3 blocks padded to 4 x 4 for its 2 x 2 sampling, each chroma
    // 2 x 2 blocks.
    JpegLayout subsampled;
    subsampled.width = subsampled.height = 17;
    subsampled.components = {{2, 2}, {1, 1}, {1, 1}};
    EXPECT_EQ(subsampled.CoefficientBytes(), (16 + 4 + 4) * 128);
}

TEST(JpegLayout, BytesWithoutAFrameAndAScanAreNoLayout) {
    const std::string photo = FlatGreyJpeg(64, 48);
    const std::string scan = "\xFF\xDA";
    const std::string cases[] = {
        "",
        "slideshow",
        "\xFF\xD8",
        photo.substr(0, photo.find(scan)),                    // cut before its scan
        photo.substr(0, photo.find("\xFF\xC0")) + photo.substr(photo.find("\xFF\xC4")),  // no frame
        "\xFF\xD8\xFF\xD9",                                   // ends at once
        "\xFF\xD8\xFF\xE0\x00\x01",                           // a length shorter than itself, then nothing
        "\xFF\xD8\xFF\xE1\xFF\xF0 an APP1 segment longer than the file",
    };
    for (const std::string& bytes : cases) {
        JpegLayout layout;
        EXPECT_FALSE(Layout(bytes, layout)) << QByteArray::fromStdString(bytes).toHex().toStdString();
    }
}

// Bytes from memory, remembering how far into them a reader went.
class WatchedSource : public MemoryByteSource {
public:
    using MemoryByteSource::MemoryByteSource;
    bool Read(std::uint64_t offset, void* buffer, std::size_t size) const override {
        furthest = std::max<std::uint64_t>(furthest, offset + size);
        return MemoryByteSource::Read(offset, buffer, size);
    }
    mutable std::uint64_t furthest = 0;
};

TEST(JpegLayout, OnlyTheMarkersBeforeTheFirstScanAreRead) {
    // 390 KB of scan data behind a header of a few hundred bytes.
    const std::string photo = FlatGreyJpeg(10000, 10000);
    const WatchedSource source(photo);
    JpegLayout layout;
    ASSERT_TRUE(ReadJpegLayout(source, layout));
    EXPECT_GT(source.furthest, photo.find("\xFF\xDA") + 4);
    EXPECT_LE(source.furthest, 4096u);
}

}  // namespace
}  // namespace kelvara::test
