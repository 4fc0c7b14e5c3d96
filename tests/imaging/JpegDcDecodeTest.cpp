#include "imaging/JpegDcDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "tests/imaging/LibjpegReference.h"

namespace kelvara::test {
namespace {

// Ramps with blocks of detail on top, so neighbouring DC values differ in both directions and
// prediction, sign extension and refinement are all exercised.
LibjpegInput Photo(int width, int height, int components = 3) {
    LibjpegInput input;
    input.width = width;
    input.height = height;
    input.components = components;
    input.inputSpace = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int detail = ((x / 8 * 37 + y / 8 * 91) % 97) - 48;
            for (int c = 0; c < components; ++c) {
                const int ramp = c == 0 ? x * 255 / std::max(1, width - 1) : c == 1 ? y * 255 / std::max(1, height - 1) : 128;
                input.samples.push_back(static_cast<std::uint8_t>(std::clamp(ramp + detail * (c + 1), 0, 255)));
            }
        }
    }
    return input;
}

// Stored as YCbCr with luma detail in 8 x 8 blocks and chroma flat over 16 x 16, so that
// subsampled chroma has no frequencies beyond its DC and libjpeg's 1/8 decode is exactly the
// DC: a chroma block taken from the wrong place shows.
LibjpegInput SubsampledPhoto(int width, int height, int lumaH, int lumaV) {
    LibjpegInput input;
    input.width = width;
    input.height = height;
    input.inputSpace = JCS_YCbCr;
    input.lumaH = lumaH;
    input.lumaV = lumaV;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            input.samples.push_back(static_cast<std::uint8_t>(40 + (x / 8 * 37 + y / 8 * 91) % 170));
            input.samples.push_back(static_cast<std::uint8_t>(60 + (x / 16 * 53 + y / 16 * 29) % 130));
            input.samples.push_back(static_cast<std::uint8_t>(70 + (x / 16 * 17 + y / 16 * 71) % 120));
        }
    }
    return input;
}

// Squares of saturated colours, 5 x 6 pixels, so that sharp colour edges cross every chroma
// block: there libjpeg's 1/8 decode of subsampled chroma shows the edge within the block.
LibjpegInput ColourEdges(int width, int height) {
    static const std::uint8_t kColours[6][3] = {{230, 20, 20}, {20, 210, 40}, {30, 40, 240},
                                                {240, 230, 20}, {220, 30, 220}, {20, 220, 230}};
    LibjpegInput input;
    input.width = width;
    input.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* colour = kColours[(x / 5 * 7 + y / 6 * 3 + (x / 5) * (y / 6)) % 6];
            input.samples.insert(input.samples.end(), colour, colour + 3);
        }
    }
    return input;
}

// A flat grey picture with a few patches of colour edges: most chroma blocks have nothing
// beyond their DC, so the AC scans code long runs of empty blocks (end-of-band runs of many
// bits).
LibjpegInput FlatWithPatches(int width, int height) {
    LibjpegInput input = ColourEdges(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool patch = (x / 48 + y / 40) % 7 == 0 && x % 48 < 24 && y % 40 < 20;
            if (!patch) std::fill_n(input.samples.begin() + 3 * (static_cast<std::size_t>(y) * width + x), 3, 128);
        }
    }
    return input;
}

LibjpegInput Progressive(LibjpegInput input) {
    input.progressive = true;
    return input;
}

bool DecodeDc(const std::string& bytes, RasterImage& image) {
    ImageStream stream(static_cast<const void*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    return DecodeProgressiveJpegDc(&stream, image);
}

// The codec's own 1/8 decode of the same bytes, through libjpeg.
void DecodeEighth(const std::string& bytes, JpegCodec& image) {
    ImageStream stream(static_cast<const void*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    EXPECT_TRUE(image.DecodeStreamScaled(&stream, 8)) << image.ErrorText();
}

// The largest difference of any sample, or -1 when the sizes or depths differ.
int LargestDifference(const RasterImage& a, const RasterImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) return -1;
    int largest = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int i = 0; i < a.RowStride(); ++i) largest = std::max(largest, std::abs(a.Row(y)[i] - b.Row(y)[i]));
    }
    return largest;
}

// A DC scan for the components, then the rest as in libjpeg's own script.
std::vector<jpeg_scan_info> OwnScript(bool separateDcScans) {
    std::vector<jpeg_scan_info> scans;
    if (separateDcScans) {
        for (int c = 0; c < 3; ++c) scans.push_back({1, {c, 0, 0, 0}, 0, 0, 0, 0});
    } else {
        scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    }
    for (int c = 0; c < 3; ++c) scans.push_back({1, {c, 0, 0, 0}, 1, 63, 0, 0});
    return scans;
}

// A script whose chroma frequencies come by spectral selection and in several successive
// approximation steps, with the DC whole in one scan: Cb's lowest frequencies at bit 2, the
// rest at bit 1, both refined; Cr in two bands at once.
std::vector<jpeg_scan_info> SteppedChromaScript() {
    return {{3, {0, 1, 2, 0}, 0, 0, 0, 0},  {1, {0, 0, 0, 0}, 1, 63, 0, 0}, {1, {1, 0, 0, 0}, 1, 2, 0, 2},
            {1, {1, 0, 0, 0}, 3, 63, 0, 1}, {1, {1, 0, 0, 0}, 1, 2, 2, 1},  {1, {1, 0, 0, 0}, 1, 63, 1, 0},
            {1, {2, 0, 0, 0}, 1, 9, 0, 0},  {1, {2, 0, 0, 0}, 10, 63, 0, 0}};
}

TEST(JpegDcDecodeTest, MatchesLibjpegAtOneEighth) {
    struct Case {
        const char* name;
        LibjpegInput input;
        // The largest difference allowed: libjpeg's 2 x 2 transform of subsampled chroma rounds
        // twice, ours once.
        int tolerance;
    };
    std::vector<Case> cases;
    cases.push_back({"grey", Progressive(Photo(333, 201, 1)), 0});
    LibjpegInput full = Progressive(Photo(77, 45));
    full.lumaH = full.lumaV = 1;
    cases.push_back({"4:4:4, odd size", full, 0});
    LibjpegInput restarts = full;
    restarts.restartInterval = 3;
    cases.push_back({"4:4:4, restart every 3 MCUs", restarts, 0});
    LibjpegInput coarse = full;
    coarse.quality = 5;
    coarse.baselineTables = false;
    cases.push_back({"4:4:4, 16-bit quantization tables", coarse, 0});
    LibjpegInput own = full;
    own.progressive = false;
    own.scans = OwnScript(true);
    cases.push_back({"4:4:4, one DC scan per component, no successive approximation", own, 0});
    cases.push_back({"1 x 1", [] {
                         LibjpegInput one = Progressive(Photo(1, 1));
                         one.lumaH = one.lumaV = 1;
                         return one;
                     }(), 0});
    cases.push_back({"4:2:0", Progressive(SubsampledPhoto(200, 120, 2, 2)), 1});
    LibjpegInput wide = Progressive(SubsampledPhoto(131, 67, 2, 1));
    wide.restartInterval = 1;
    cases.push_back({"4:2:2, restart every MCU", wide, 1});
    LibjpegInput interleaved = SubsampledPhoto(99, 99, 2, 2);
    interleaved.scans = OwnScript(false);
    cases.push_back({"4:2:0, interleaved DC without successive approximation", interleaved, 1});
    // Sharp colour edges in subsampled chroma, where libjpeg's 2 x 2 transform of a chroma
    // block differs most from its DC.
    cases.push_back({"4:2:0 colour edges", Progressive(ColourEdges(203, 117)), 2});
    LibjpegInput stepped = ColourEdges(160, 96);
    stepped.scans = SteppedChromaScript();
    cases.push_back({"4:2:0 colour edges, bands and several refinements", stepped, 2});
    LibjpegInput edgeRestarts = Progressive(ColourEdges(150, 70));
    edgeRestarts.restartInterval = 2;
    cases.push_back({"4:2:0 colour edges, restart every 2 MCUs", edgeRestarts, 2});
    cases.push_back({"4:2:0, long runs of empty chroma blocks", Progressive(FlatWithPatches(1000, 520)), 2});
    LibjpegInput lumaBelow = Progressive(ColourEdges(97, 75));
    lumaBelow.lumaH = lumaBelow.lumaV = 1;
    lumaBelow.chromaH = lumaBelow.chromaV = 2;
    cases.push_back({"luma sampled below chroma, colour edges", lumaBelow, 2});
    LibjpegInput wideEdges = Progressive(ColourEdges(131, 67));
    wideEdges.lumaH = 2;
    wideEdges.lumaV = 1;
    cases.push_back({"4:2:2 colour edges", wideEdges, 1});
    LibjpegInput wider = Progressive(ColourEdges(133, 61));
    wider.lumaH = 4;
    wider.lumaV = 2;
    cases.push_back({"luma 4 x 2: chroma 2 x 2 per block, each sample twice across", wider, 2});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = LibjpegEncode(c.input);
        RasterImage image(ImageFormat::Bmp);
        ASSERT_TRUE(DecodeDc(bytes, image));
        JpegCodec reference;
        DecodeEighth(bytes, reference);
        EXPECT_EQ(image.Width(), (c.input.width + 7) / 8);
        EXPECT_EQ(image.Height(), (c.input.height + 7) / 8);
        const int difference = LargestDifference(image, reference);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, c.tolerance);
        EXPECT_EQ(image.HasGrayPalette(), c.input.components == 1);
        EXPECT_FALSE(image.IsDamaged());
    }
}

// Everything the reader leaves to libjpeg comes back false with the target untouched.
TEST(JpegDcDecodeTest, LeavesOtherFilesToTheFullDecoder) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    LibjpegInput sequential = Photo(64, 48);
    LibjpegInput arithmetic = Progressive(Photo(64, 48));
    arithmetic.arithmetic = true;
    LibjpegInput rgb = Progressive(Photo(64, 48));
    rgb.keepColorSpace = true;
    LibjpegInput cmyk = Progressive(Photo(32, 32));
    cmyk.components = 4;
    cmyk.inputSpace = JCS_CMYK;
    cmyk.keepColorSpace = true;
    cmyk.samples.assign(32 * 32 * 4, 90);

    // One component per DC scan lets the luma be sampled 4 x 4, which gives chroma 4 x 4
    // samples per block at 1/8.
    LibjpegInput quarterChroma = ColourEdges(64, 64);
    quarterChroma.lumaH = quarterChroma.lumaV = 4;
    quarterChroma.scans = OwnScript(true);

    const std::string progressive = LibjpegEncode(Progressive(Photo(64, 48)));
    const std::size_t firstScan = progressive.find("\xFF\xDA");
    std::string wrongRestart = LibjpegEncode([] {
        LibjpegInput input = Progressive(Photo(64, 48));
        input.restartInterval = 1;
        return input;
    }());
    wrongRestart[wrongRestart.find("\xFF\xD0") + 1] = static_cast<char>(0xD3);

    const std::vector<Case> cases = {
        {"sequential", LibjpegEncode(sequential)},
        {"arithmetic coding", LibjpegEncode(arithmetic)},
        {"RGB stored without transform", LibjpegEncode(rgb)},
        {"CMYK", LibjpegEncode(cmyk)},
        {"chroma 4 x 4 per block", LibjpegEncode(quarterChroma)},
        {"cut inside the first DC scan", progressive.substr(0, firstScan + 16)},
        {"cut before any scan", progressive.substr(0, firstScan)},
        {"restart markers out of order", wrongRestart},
        {"not a JPEG", "GIF89a"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image(3, 2, 24, ImageFormat::Bmp);
        ASSERT_TRUE(image.HasPixels());
        EXPECT_FALSE(DecodeDc(c.bytes, image));
        EXPECT_EQ(image.Width(), 3);
        EXPECT_EQ(image.Height(), 2);
    }
}

// The reader stops as soon as it has what it needs: libjpeg's script completes the DC in its
// seventh scan and subsampled chroma's frequencies in the ninth, before the luma's last one.
// What follows them here is a second frame header, which the reader would refuse on sight.
TEST(JpegDcDecodeTest, StopsReadingOnceItHasWhatItNeeds) {
    LibjpegInput full = Progressive(Photo(120, 80));
    full.lumaH = full.lumaV = 1;
    const LibjpegInput subsampled = Progressive(ColourEdges(120, 80));
    for (const LibjpegInput& input : {full, subsampled}) {
        SCOPED_TRACE(input.lumaH == 1 ? "4:4:4" : "4:2:0");
        const std::string bytes = LibjpegEncode(input);
        RasterImage whole(ImageFormat::Bmp);
        ASSERT_TRUE(DecodeDc(bytes, whole));
        const std::string refused = bytes.substr(0, bytes.rfind("\xFF\xDA")) + "\xFF\xC1\x00\x0B\x08";
        RasterImage image(ImageFormat::Bmp);
        ASSERT_TRUE(DecodeDc(refused, image));
        EXPECT_EQ(LargestDifference(image, whole), 0);
    }
}

// Once the DC is complete, a file that ends inside a later scan still gives its thumbnail,
// from what arrived and marked damaged (as libjpeg makes do with it); before that it is left
// to libjpeg.
TEST(JpegDcDecodeTest, AFileCutAfterItsDcGivesWhatArrived) {
    const std::string bytes = LibjpegEncode(Progressive(ColourEdges(203, 117)));
    JpegCodec reference;
    DecodeEighth(bytes, reference);
    // The ninth scan refines Cb's frequencies; the eighth, Cr's; the seventh completes the DC.
    std::vector<std::size_t> scans;
    for (std::size_t at = bytes.find("\xFF\xDA"); at != std::string::npos; at = bytes.find("\xFF\xDA", at + 2)) {
        scans.push_back(at);
    }
    ASSERT_EQ(scans.size(), 10u);
    RasterImage cutInRefinement(ImageFormat::Bmp);
    ASSERT_TRUE(DecodeDc(bytes.substr(0, (scans[7] + scans[8]) / 2), cutInRefinement));
    EXPECT_EQ(cutInRefinement.Width(), reference.Width());
    EXPECT_EQ(cutInRefinement.Height(), reference.Height());
    EXPECT_TRUE(cutInRefinement.IsDamaged());
    RasterImage cutInDcRefinement(3, 2, 24, ImageFormat::Bmp);
    EXPECT_FALSE(DecodeDc(bytes.substr(0, (scans[6] + scans[7]) / 2), cutInDcRefinement));
    EXPECT_EQ(cutInDcRefinement.Width(), 3);
}

TEST(JpegDcDecodeTest, ACancelRequestStopsIt) {
    const std::string bytes = LibjpegEncode(Progressive(Photo(64, 48)));
    RasterImage image(3, 2, 24, ImageFormat::Bmp);
    RequestCancel(image);
    EXPECT_FALSE(DecodeDc(bytes, image));
    EXPECT_EQ(image.Width(), 3);
}

}  // namespace
}  // namespace kelvara::test
