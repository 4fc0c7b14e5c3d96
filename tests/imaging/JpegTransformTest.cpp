#include "imaging/JpegTransform.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/JpegCodec.h"
#include "tests/imaging/JpegTurnSupport.h"
#include "tests/imaging/LibjpegReference.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

std::string Bytes(const TurnedJpeg& turned) { return std::string(turned.bytes.begin(), turned.bytes.end()); }

// One marker segment: FF, code, the length word (counting itself), the data.
std::string Segment(int code, const std::string& data) {
    const std::size_t length = data.size() + 2;
    return std::string{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} +
           data;
}

// The segments of a file before its first scan, as (code, data) in file order.
std::vector<std::pair<int, std::string>> SegmentsBeforeScan(const std::string& file) {
    std::vector<std::pair<int, std::string>> segments;
    std::size_t at = 2;
    while (at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF) {
        const int code = static_cast<unsigned char>(file[at + 1]);
        const std::size_t length =
            static_cast<std::size_t>(static_cast<unsigned char>(file[at + 2])) << 8 | static_cast<unsigned char>(file[at + 3]);
        segments.emplace_back(code, file.substr(at + 4, length - 2));
        if (code == 0xDA) break;
        at += 2 + length;
    }
    return segments;
}

std::vector<std::pair<int, std::string>> AppAndCommentSegments(const std::string& file) {
    std::vector<std::pair<int, std::string>> kept;
    for (const auto& segment : SegmentsBeforeScan(file)) {
        if ((segment.first >= 0xE0 && segment.first <= 0xEF) || segment.first == 0xFE) kept.push_back(segment);
    }
    return kept;
}

// The file with `extra` segments inserted after its own JFIF header.
std::string WithSegmentsAfterJfif(const std::string& file, const std::string& extra) {
    const std::size_t jfifEnd = 2 + 2 + (static_cast<std::size_t>(static_cast<unsigned char>(file[4])) << 8 |
                                         static_cast<unsigned char>(file[5]));
    return file.substr(0, jfifEnd) + extra + file.substr(jfifEnd);
}

struct TurnCase {
    const char* name;
    int width;
    int height;
    bool grey;
    QuarterTurn turn;
    JpegTurnStatus expected;
};

class JpegQuarterTurn : public ::testing::TestWithParam<TurnCase> {};

// Colour files are written with 16 x 16 MCUs, grey ones with 8 x 8. A right turn brings the
// bottom edge to the left, a left turn the right edge to the top: only those must be whole.
TEST_P(JpegQuarterTurn, TurnsLosslesslyWhereTheEdgesAreWholeBlocks) {
    const TurnCase& c = GetParam();
    RasterImage picture(c.width, c.height, 24, ImageFormat::Bmp);
    FillPhotoLike(picture);
    if (c.grey) {
        ASSERT_TRUE(picture.ToGray());
    }
    const std::string original = EncodeJpeg(picture, 92);
    const std::unique_ptr<RasterImage> before = DecodedJpeg(original);

    const TurnedJpeg once = TurnJpegBytes(original, c.turn);
    ASSERT_EQ(once.status, c.expected);
    const std::unique_ptr<RasterImage> turned = DecodedJpeg(Bytes(once));
    ASSERT_EQ(turned->Width(), c.height);
    ASSERT_EQ(turned->Height(), c.width);
    // Turned back in memory, the picture is the one the file held.
    ASSERT_TRUE(c.turn == QuarterTurn::Left ? turned->RotateRight90() : turned->RotateLeft90());
    EXPECT_LT(MeanDifference(*DecodedJpeg(original), *turned), c.expected == JpegTurnStatus::Lossless ? 0.5 : 2.0);

    // Four turns: where every one is lossless, the very bytes the file began with.
    std::string file = original;
    bool allLossless = true;
    for (int turn = 0; turn < 4; ++turn) {
        const TurnedJpeg next = TurnJpegBytes(file, c.turn);
        ASSERT_TRUE(Succeeded(next.status)) << turn;
        allLossless = allLossless && next.status == JpegTurnStatus::Lossless;
        file = Bytes(next);
        // Each turn swaps the picture's axes: an odd number of them, the tables' too.
        EXPECT_TRUE(TablesNoCoarser(file, original, turn % 2 == 0)) << "turn " << turn;
    }
    if (allLossless) {
        EXPECT_TRUE(file == original) << "the bytes changed";
        return;
    }
    // Re-encodes on shifted block grids lose a little each; the four together stay within one
    // level of what the single encode at 92 lost, as four at 75 would not.
    const double singleLoss = MeanDifference(picture, *DecodedJpeg(original));
    EXPECT_LE(MeanDifference(picture, *DecodedJpeg(file)), singleLoss + 1.0) << "one encode at 92 loses " << singleLoss;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegQuarterTurn,
    ::testing::Values(TurnCase{"whole_left", 64, 48, false, QuarterTurn::Left, JpegTurnStatus::Lossless},
                      TurnCase{"whole_right", 64, 48, false, QuarterTurn::Right, JpegTurnStatus::Lossless},
                      TurnCase{"grey_whole_right", 40, 24, true, QuarterTurn::Right, JpegTurnStatus::Lossless},
                      TurnCase{"odd_left", 101, 67, false, QuarterTurn::Left, JpegTurnStatus::Reencoded},
                      TurnCase{"odd_right", 101, 67, false, QuarterTurn::Right, JpegTurnStatus::Reencoded},
                      TurnCase{"grey_odd_left", 43, 24, true, QuarterTurn::Left, JpegTurnStatus::Reencoded},
                      // Whole blocks across, a partial row at the bottom: a left turn moves
                      // that row to the right edge, where it may stay; a right turn would
                      // move it to the left.
                      TurnCase{"partial_bottom_left", 96, 67, false, QuarterTurn::Left, JpegTurnStatus::Lossless},
                      TurnCase{"partial_bottom_right", 96, 67, false, QuarterTurn::Right, JpegTurnStatus::Reencoded}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Sampling { Full, HalfWidth, Quarter, Grey };  // 4:4:4, 4:2:2, 4:2:0, one component

struct CodingCase {
    Sampling sampling;
    bool progressive;
    bool wholeBlocks;
    QuarterTurn turn;
};

std::string CodingCaseName(const CodingCase& c) {
    static const char* const kSamplings[] = {"s444", "s422", "s420", "grey"};
    return std::string(kSamplings[static_cast<int>(c.sampling)]) + (c.progressive ? "_progressive" : "_baseline") +
           (c.wholeBlocks ? "_whole" : "_odd") + (c.turn == QuarterTurn::Left ? "_left" : "_right");
}

// The photo-like picture with fine luminance and coarse chrominance tables (qualities 90 and
// 30), in the case's sampling and mode; 64 x 48 is whole MCUs for every sampling, 101 x 67 is
// not for any.
std::string CodingCaseFile(const CodingCase& c) {
    LibjpegInput input = c.wholeBlocks ? PhotoLikeInput(64, 48, c.sampling == Sampling::Grey)
                                       : PhotoLikeInput(101, 67, c.sampling == Sampling::Grey);
    input.quality = 90;
    input.chromaQuality = 30;
    input.lumaH = c.sampling == Sampling::Full || c.sampling == Sampling::Grey ? 1 : 2;
    input.lumaV = c.sampling == Sampling::Quarter ? 2 : 1;
    input.chromaH = input.chromaV = 1;
    input.progressive = c.progressive;
    return LibjpegEncode(input);
}

// The code of the file's first start-of-frame marker: C0 baseline, C2 progressive.
int FrameMarkerOf(const std::string& file) {
    for (const auto& segment : SegmentsBeforeScan(file)) {
        if (IsJpegFrameMarker(segment.first)) return segment.first;
    }
    return 0;
}

// The PSNR of a photo-like file against the picture it was encoded from: what one encode at
// its coding loses.
double FirstEncodePsnr(const std::string& file, bool grey) {
    const std::unique_ptr<RasterImage> decoded = DecodedJpeg(file);
    RasterImage source(decoded->Width(), decoded->Height(), 24, ImageFormat::Bmp);
    FillPhotoLike(source);
    if (grey) {
        EXPECT_TRUE(source.ToGray());
    }
    return Psnr(source, *decoded);
}

class JpegTurnCoding : public ::testing::TestWithParam<CodingCase> {};

// Whether the blocks move or the picture is encoded again, the turned file codes the picture
// as the original did: the same components, each one's sampling swapped with the axes, the
// same mode, and tables no coarser than the original's. Moved blocks carry their tables
// transposed with them; a re-encode takes the finer of each entry and its transpose.
TEST_P(JpegTurnCoding, KeepsTheOriginalsCoding) {
    const CodingCase& c = GetParam();
    const std::string original = CodingCaseFile(c);
    const std::optional<JpegLayout> before = ReadJpegLayout(original);
    ASSERT_TRUE(before);
    ASSERT_EQ(FrameMarkerOf(original), c.progressive ? 0xC2 : 0xC0);

    const TurnedJpeg turned = TurnJpegBytes(original, c.turn);
    ASSERT_EQ(turned.status, c.wholeBlocks ? JpegTurnStatus::Lossless : JpegTurnStatus::Reencoded);
    const std::string file = Bytes(turned);
    const std::optional<JpegLayout> after = ReadJpegLayout(file);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->width, before->height);
    EXPECT_EQ(after->height, before->width);
    EXPECT_EQ(after->progressive, c.progressive);
    EXPECT_EQ(FrameMarkerOf(file), c.progressive ? 0xC2 : 0xC0);
    ASSERT_EQ(after->components.size(), before->components.size());
    for (std::size_t i = 0; i < after->components.size(); ++i) {
        const JpegLayout::Component& was = before->components[i];
        const JpegLayout::Component& now = after->components[i];
        EXPECT_EQ(now.horizontal, was.vertical) << "component " << i;
        EXPECT_EQ(now.vertical, was.horizontal) << "component " << i;
        if (c.wholeBlocks) {
            EXPECT_EQ(now.table, Transposed(was.table)) << "component " << i;
        }
    }
    EXPECT_TRUE(TablesNoCoarser(file, original, true));
    if (!c.wholeBlocks) {
        EXPECT_TRUE(TablesNoCoarser(file, original, false));
    }

    std::unique_ptr<RasterImage> expected = DecodedJpeg(original);
    ASSERT_TRUE(c.turn == QuarterTurn::Left ? expected->RotateLeft90() : expected->RotateRight90());
    const double psnr = Psnr(*expected, *DecodedJpeg(file));
    if (c.wholeBlocks) {
        // The same coefficients: only the decoder's rounding and chroma upsampling, which do
        // not turn exactly with the picture, may differ.
        EXPECT_GE(psnr, 45.0);
        return;
    }
    // Encoded again at tables no coarser than the first encode's, the decoded picture (already
    // without the detail that encode dropped) loses less than the first encode did: 0.1 to
    // 0.9 dB more PSNR here. A margin of 1 dB below still fails the encoder's defaults at one
    // quality for all tables, which lose some 3 dB more than the first encode on colour.
    const double firstEncode = FirstEncodePsnr(original, c.sampling == Sampling::Grey);
    EXPECT_GE(psnr, firstEncode - 1.0) << "the first encode reached " << firstEncode << " dB";
}

std::vector<CodingCase> AllCodingCases() {
    std::vector<CodingCase> cases;
    for (const Sampling sampling : {Sampling::Full, Sampling::HalfWidth, Sampling::Quarter, Sampling::Grey}) {
        for (const bool progressive : {false, true}) {
            for (const bool wholeBlocks : {true, false}) {
                for (const QuarterTurn turn : {QuarterTurn::Left, QuarterTurn::Right}) {
                    cases.push_back({sampling, progressive, wholeBlocks, turn});
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, JpegTurnCoding, ::testing::ValuesIn(AllCodingCases()),
                         [](const auto& info) { return CodingCaseName(info.param); });

// Moved blocks are the stored coefficients themselves: every turn of a progressive file gives
// a progressive file, and the fourth gives the original's very pixels back.
TEST(JpegTurnTest, FourLosslessTurnsOfAProgressiveFileKeepItsPixels) {
    for (const Sampling sampling : {Sampling::Full, Sampling::HalfWidth, Sampling::Quarter, Sampling::Grey}) {
        const CodingCase c{sampling, true, true, QuarterTurn::Left};
        SCOPED_TRACE(CodingCaseName(c));
        const std::string original = CodingCaseFile(c);
        std::string file = original;
        for (int turn = 0; turn < 4; ++turn) {
            const TurnedJpeg next = TurnJpegBytes(file, c.turn);
            ASSERT_EQ(next.status, JpegTurnStatus::Lossless) << turn;
            file = Bytes(next);
            EXPECT_EQ(FrameMarkerOf(file), 0xC2) << turn;
        }
        EXPECT_EQ(MeanDifference(*DecodedJpeg(original), *DecodedJpeg(file)), 0.0);
    }
}

// 4 x 2 luminance over 2 x 1 chrominance is 12 blocks per MCU, more than one scan may
// interleave: such a file holds one component a scan, and its turn is written the same way.
TEST(JpegTurnTest, AFrameTooLargeToInterleaveTurnsInScansOfOneComponent) {
    const auto scan = [](int component, int first, int last) {
        jpeg_scan_info info{};
        info.comps_in_scan = 1;
        info.component_index[0] = component;
        info.Ss = first;
        info.Se = last;
        return info;
    };
    const std::vector<jpeg_scan_info> sequential = {scan(0, 0, 63), scan(1, 0, 63), scan(2, 0, 63)};
    const std::vector<jpeg_scan_info> progressive = {scan(0, 0, 0),  scan(1, 0, 0),  scan(2, 0, 0),
                                                     scan(0, 1, 63), scan(1, 1, 63), scan(2, 1, 63)};
    for (const bool isProgressive : {false, true}) {
        SCOPED_TRACE(isProgressive ? "progressive" : "baseline");
        LibjpegInput input = PhotoLikeInput(101, 67, false);
        input.quality = 90;
        input.lumaH = 4;
        input.lumaV = 2;
        input.chromaH = 2;
        input.chromaV = 1;
        input.progressive = isProgressive;
        input.scans = isProgressive ? progressive : sequential;
        const std::string original = LibjpegEncode(input);

        const TurnedJpeg turned = TurnJpegBytes(original, QuarterTurn::Right);
        ASSERT_EQ(turned.status, JpegTurnStatus::Reencoded);
        const std::optional<JpegLayout> after = ReadJpegLayout(Bytes(turned));
        ASSERT_TRUE(after);
        ASSERT_EQ(after->components.size(), 3u);
        EXPECT_EQ(after->components[0].horizontal, 2);
        EXPECT_EQ(after->components[0].vertical, 4);
        EXPECT_EQ(after->components[2].horizontal, 1);
        EXPECT_EQ(after->components[2].vertical, 2);
        EXPECT_EQ(FrameMarkerOf(Bytes(turned)), isProgressive ? 0xC2 : 0xC0);
        std::unique_ptr<RasterImage> expected = DecodedJpeg(original);
        ASSERT_TRUE(expected->RotateRight90());
        EXPECT_GE(Psnr(*expected, *DecodedJpeg(Bytes(turned))), FirstEncodePsnr(original, false) - 1.0);
    }
}

struct MarkerCase {
    const char* name;
    int height;
    JpegTurnStatus expected;
};

class JpegTurnMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(JpegTurnMarkers, KeepTheOriginalsMetadata) {
    const MarkerCase& c = GetParam();
    const std::string exif = std::string("Exif\0\0", 6) + "MM orientation 6";
    const std::string profile = std::string("ICC_PROFILE\0\x01\x01", 14) + "profile bytes";
    const std::string original = WithSegmentsAfterJfif(
        PhotoLikeJpeg(48, c.height, 88), Segment(0xE1, exif) + Segment(0xE2, profile) + Segment(0xFE, "a comment"));
    const TurnedJpeg turned = TurnJpegBytes(original, QuarterTurn::Right);
    ASSERT_EQ(turned.status, c.expected);
    // The same APPn and COM segments in the same order: one JFIF header, the EXIF block as
    // it was (orientation included), the profile and the comment.
    EXPECT_EQ(AppAndCommentSegments(Bytes(turned)), AppAndCommentSegments(original));
    EXPECT_EQ(DecodedJpeg(Bytes(turned))->Width(), c.height);
}

INSTANTIATE_TEST_SUITE_P(Paths, JpegTurnMarkers,
                         ::testing::Values(MarkerCase{"lossless", 32, JpegTurnStatus::Lossless},
                                           MarkerCase{"reencoded", 36, JpegTurnStatus::Reencoded}),
                         [](const auto& info) { return std::string(info.param.name); });

// A CMYK file is decoded to RGB for a re-encode; its Adobe marker (which says how the old
// channels were coded) and its ink profile would make readers take the new file's colours
// wrongly, so they stay behind.
TEST(JpegTurnTest, ReencodedCmykLeavesItsColourMarkersBehind) {
    LibjpegInput input = CmykInput(21, 13, 90);
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            for (int ink : {x * 12, 255 - y * 19, 128, 200}) input.samples.push_back(static_cast<std::uint8_t>(ink));
        }
    }
    const std::string profile = std::string("ICC_PROFILE\0\x01\x01", 14) + "CMYK inks";
    const std::string original = WithSegmentsAfterJfif(LibjpegEncode(input), Segment(0xE2, profile));
    ASSERT_NE(original.find("Adobe"), std::string::npos);

    const TurnedJpeg turned = TurnJpegBytes(original, QuarterTurn::Left);
    ASSERT_EQ(turned.status, JpegTurnStatus::Reencoded);
    const std::string file = Bytes(turned);
    EXPECT_EQ(file.find("Adobe"), std::string::npos);
    EXPECT_EQ(file.find("ICC_PROFILE"), std::string::npos);
    const std::unique_ptr<RasterImage> expected = DecodedJpeg(original);
    ASSERT_TRUE(expected->RotateLeft90());
    EXPECT_LT(MeanDifference(*expected, *DecodedJpeg(file)), 3.0);
}

TEST(JpegTurnTest, WhatIsNoJpegIsNotTurned) {
    const std::string file = PhotoLikeJpeg(32, 32, 75);
    for (const std::string& bytes : {std::string(), std::string("no JPEG here"), file.substr(0, 30)}) {
        const TurnedJpeg turned = TurnJpegBytes(bytes, QuarterTurn::Left);
        EXPECT_EQ(turned.status, JpegTurnStatus::Unreadable) << bytes.size();
        EXPECT_TRUE(turned.bytes.empty());
    }
}

// A file cut short has no lossless turn (TurboJPEG stops at the warning); it is turned as far
// as it decodes, as any decoder shows it, and said to be damaged.
TEST(JpegTurnTest, TruncatedFileIsTurnedAsFarAsItReads) {
    const std::string file = PhotoLikeJpeg(64, 48, 90);
    EXPECT_FALSE(TurnJpegBytes(file, QuarterTurn::Right).damaged);
    const std::string cut = file.substr(0, file.size() * 2 / 3);
    const TurnedJpeg turned = TurnJpegBytes(cut, QuarterTurn::Right);
    ASSERT_EQ(turned.status, JpegTurnStatus::Reencoded);
    EXPECT_TRUE(turned.damaged);
    const std::unique_ptr<RasterImage> picture = DecodedJpeg(Bytes(turned));
    EXPECT_EQ(picture->Width(), 48);
    EXPECT_EQ(picture->Height(), 64);
}

// The lossless transform would hold (and clear) every coefficient the header claims: a few
// hundred bytes claiming 30000 x 30000 pixels must not cost gigabytes.
TEST(JpegTurnTest, AHeaderClaimingAHugePictureCostsNoMemory) {
    std::string file = PhotoLikeJpeg(32, 32, 75);
    const std::size_t frame = file.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // FF C0, length word, precision, then height and width.
    for (const std::size_t at : {frame + 5, frame + 7}) {
        file[at] = static_cast<char>(30000 >> 8);
        file[at + 1] = static_cast<char>(30000 & 0xFF);
    }
    rusage before{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    EXPECT_EQ(TurnJpegBytes(file, QuarterTurn::Right).status, JpegTurnStatus::Unreadable);
    rusage after{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "growth of the peak, in kilobytes";
}

TEST(JpegTurnTest, FileIsReplacedOnlyByACompleteTurn) {
    TempDir dir;
    const std::string path = dir / "photo.jpg";
    const std::string original = PhotoLikeJpeg(64, 32, 92);
    WriteFile(path, original);
    ASSERT_EQ(TurnJpegFile(path.c_str(), QuarterTurn::Left).status, JpegTurnStatus::Lossless);
    EXPECT_EQ(DecodedJpeg(ReadFile(path))->Width(), 32);
    ASSERT_EQ(TurnJpegFile(path.c_str(), QuarterTurn::Right).status, JpegTurnStatus::Lossless);
    EXPECT_EQ(ReadFile(path), original);

    WriteFile(dir / "text.jpg", "not a photo");
    EXPECT_EQ(TurnJpegFile((dir / "text.jpg").c_str(), QuarterTurn::Left).status, JpegTurnStatus::Unreadable);
    EXPECT_EQ(ReadFile(dir / "text.jpg"), "not a photo");
    EXPECT_EQ(TurnJpegFile((dir / "missing.jpg").c_str(), QuarterTurn::Left).status, JpegTurnStatus::Unreadable);
    EXPECT_FALSE(FileExists(dir / "missing.jpg"));
    // A folder cannot be replaced.
    EXPECT_EQ(TurnJpegFile(dir.Path().c_str(), QuarterTurn::Left).status, JpegTurnStatus::Unreadable);
}

}  // namespace
}  // namespace kelvara::test
