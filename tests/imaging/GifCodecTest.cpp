/*
 * Tests GifCodec decoding and encoding against giflib's gifbuild, which writes GIF files from a
 * text description and dumps them back as text. BuildGif turns FrameSpec lists into that text and
 * runs the tool, and DumpGif parses a dump into colour maps and index lists. Hand-assembled files
 * (GifHead, Descriptor, LzwData) cover damaged and edge-case input without the tool, and
 * CountClearCodes reads the LZW stream to confirm that the encoder resets its string table. Index
 * lists run top row first, while the images keep row 0 at the bottom, so IndicesOf and Paletted
 * flip the rows. Tests that rely on gifbuild skip when it is absent, while encoding tests use it
 * only as an extra check.
 */
#include "imaging/GifCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/GifLzw.h"
#include "imaging/ImageStream.h"
#include "tests/imaging/CodecOracle.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// ---- giflib's gifbuild as independent writer and reader ----------------------------------

bool GifbuildAvailable() { return RunShellCommand("command -v gifbuild").ExitedWith(0); }

// Skips the calling test when gifbuild is not on the path. The do/while wrapper makes the macro a
// single statement, so it can follow an if.
#define KELVARA_REQUIRE_GIFBUILD()                                              \
    do {                                                                        \
        if (!GifbuildAvailable()) GTEST_SKIP() << "giflib-tools (gifbuild) absent"; \
    } while (false)

// Runs a shell command with `input` as its standard input; its standard output.
std::string RunTool(const std::string& command, const std::string& input) {
    // A nonzero exit is reported as a test failure, but the output is still returned, so the
    // caller goes on with whatever the tool wrote.
    ProcessOptions options;
    options.input = input;
    const ProcessResult run = RunShellCommand(command, options);
    EXPECT_TRUE(run.ExitedWith(0)) << command << ": " << run.Describe() << "\n" << run.errors;
    return run.output;
}

// The colours of a test table; never white, so padding with white can be told apart.
RGBQUAD TableColour(int index, int salt = 0) {
    // The uint8_t casts wrap each channel. Because 37 is odd, the red channel alone differs for
    // all 256 indices, and salt shifts red so that local maps (salt 100) get other colours than
    // the global one.
    return Rgb(static_cast<std::uint8_t>(index * 37 + salt), static_cast<std::uint8_t>(255 - index * 11),
               static_cast<std::uint8_t>(index * 5));
}

// One image of a file gifbuild is to write.
struct FrameSpec {
    int width = 0;
    int height = 0;
    std::vector<int> indices;  // top row first
    int left = 0;
    int top = 0;
    bool interlaced = false;
    int localEntries = 0;  // a local colour table of this size (salt 100), or none
    bool control = false;  // a graphic control extension before the image
    // Disposal, delay and transparent are written only when control is set. Transparent -1 is
    // passed to gifbuild as it stands and is expected back as no transparency.
    int disposal = 0;
    int delay = 0;
    int transparent = -1;
};

// (x * 7 + y * 13 + x * y + salt) % entries mixes both coordinates, so rows differ and a row
// mix-up shows. For example, x = 1 and y = 1 with salt 0 give 21 % 16 = 5.
std::vector<int> PatternIndices(int width, int height, int entries, int salt = 0) {
    std::vector<int> indices;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) indices.push_back((x * 7 + y * 13 + x * y + salt) % entries);
    }
    return indices;
}

FrameSpec Frame(int width, int height, int entries, int salt = 0) {
    FrameSpec frame;
    frame.width = width;
    frame.height = height;
    frame.indices = PatternIndices(width, height, entries, salt);
    return frame;
}

void AppendMap(std::ostringstream& text, int entries, int salt) {
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD colour = TableColour(i, salt);
        text << "\trgb " << int{colour.rgbRed} << ' ' << int{colour.rgbGreen} << ' ' << int{colour.rgbBlue} << '\n';
    }
    text << "end\n\n";
}

// Writes the screen and its global map, then for each frame an optional graphics control block,
// the position, the interlace flag, an optional local map, and the raster as two hex digits per
// index, one line per row.
std::string BuildGif(int screenWidth, int screenHeight, int globalEntries, const std::vector<FrameSpec>& frames) {
    std::ostringstream text;
    text << "screen width " << screenWidth << "\nscreen height " << screenHeight << "\nscreen colors " << globalEntries
         << "\nscreen background 0\npixel aspect byte 0\n\nscreen map\n";
    AppendMap(text, globalEntries, 0);
    for (const FrameSpec& frame : frames) {
        if (frame.control) {
            text << "graphics control\n\tdisposal mode " << frame.disposal << "\n\tuser input flag off\n\tdelay "
                 << frame.delay << "\n\ttransparent index " << frame.transparent << "\nend\n\n";
        }
        text << "image\nimage left " << frame.left << "\nimage top " << frame.top << '\n';
        if (frame.interlaced) text << "image interlaced\n";
        if (frame.localEntries > 0) {
            text << "image map\n";
            AppendMap(text, frame.localEntries, 100);
        }
        text << "image bits " << frame.width << " by " << frame.height << " hex\n";
        char hex[3];
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                // Each index becomes exactly two hex digits, so indices must stay between 0 and
                // 255.
                std::snprintf(hex, sizeof hex, "%02x", frame.indices[static_cast<std::size_t>(y * frame.width + x)]);
                text << hex;
            }
            text << '\n';
        }
        text << '\n';
    }
    return RunTool("gifbuild", text.str());
}

// gifbuild's reading of a file.
struct DumpedImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::vector<RGBQUAD> map;
    std::vector<int> indices;  // top row first
};

struct GifDump {
    std::vector<RGBQUAD> screenMap;
    std::vector<DumpedImage> images;
    std::vector<int> controlTransparency;  // one per graphic control extension
    // Stays -1 when the dump has no netscape loop line.
    int loop = -1;
};

// Parses the dump line by line, tracking which colour map is open so that rgb lines go to the
// screen map or to the current image's map. An rgb line ending in "is <char>" ties that character
// to the entry. A raster not written in hex is then read through those characters: the image's own
// keys if it has a local map, otherwise the screen's.
GifDump DumpGif(const std::string& bytes) {
    GifDump dump;
    std::istringstream lines(RunTool("gifbuild -d", bytes));
    std::string line;
    std::vector<RGBQUAD>* map = nullptr;
    std::map<char, int> screenKeys;
    std::map<char, int> imageKeys;
    std::map<char, int>* keys = nullptr;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "screen" && second == "map") {
            map = &dump.screenMap;
            keys = &screenKeys;
        } else if (first == "image" && second == "map") {
            map = &dump.images.back().map;
            keys = &imageKeys;
        } else if (first == "end") {
            map = nullptr;
        } else if (first == "rgb" && map != nullptr) {
            const int red = std::stoi(second);
            int green = 0, blue = 0;
            std::string is, key;
            words >> green >> blue >> is >> key;
            if (is == "is" && !key.empty()) (*keys)[key[0]] = static_cast<int>(map->size());
            map->push_back(Rgb(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)));
        } else if (first == "graphics" && second == "control") {
            dump.controlTransparency.push_back(-1);
        } else if (first == "transparent" && second == "index") {
            // The value replaces the -1 pushed for the most recent graphics control block.
            words >> dump.controlTransparency.back();
        } else if (first == "netscape" && second == "loop") {
            words >> dump.loop;
        } else if (first == "image" && second == "#") {
            dump.images.emplace_back();
            // Each image starts with no keys, so a previous image's local map cannot be used to
            // read this raster.
            imageKeys.clear();
        } else if (first == "image" && (second == "left" || second == "top")) {
            words >> (second == "left" ? dump.images.back().left : dump.images.back().top);
        } else if (first == "image" && second == "interlaced") {
            dump.images.back().interlaced = true;
        } else if (first == "image" && second == "bits") {
            DumpedImage& image = dump.images.back();
            std::string by, mode;
            words >> image.width >> by >> image.height >> mode;
            const std::map<char, int>& rasterKeys = image.map.empty() ? screenKeys : imageKeys;
            // Reads the next height lines as rows, and stops early if the dump ends.
            for (int y = 0; y < image.height && std::getline(lines, line); ++y) {
                for (int x = 0; x < image.width; ++x) {
                    image.indices.push_back(mode == "hex" ? std::stoi(line.substr(static_cast<std::size_t>(2 * x), 2), nullptr, 16)
                                                          : rasterKeys.at(line[static_cast<std::size_t>(x)]));
                }
            }
        }
    }
    return dump;
}

// ---- Our side -----------------------------------------------------------------------------

// Decodes frame `frame` into a fresh codec.
std::unique_ptr<GifCodec> DecodeFrame(const std::string& bytes, int frame = 0, bool* decoded = nullptr) {
    // The frame index must be set before DecodeStream, which decodes only that frame.
    auto codec = std::make_unique<GifCodec>();
    codec->SetFrameIndex(frame);
    ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    const bool ok = codec->DecodeStream(&stream);
    // With a flag, the caller judges success itself, as the failure tests do; without one, a
    // failed decode is a test failure.
    if (decoded != nullptr) {
        *decoded = ok;
    } else {
        EXPECT_TRUE(ok) << "frame " << frame;
    }
    return codec;
}

// The palette indices of an image, top row first.
std::vector<int> IndicesOf(const RasterImage& image) {
    std::vector<int> indices;
    // Starts at row Height() - 1 because the image's row 0 is its bottom row, while the list runs
    // top row first.
    for (int y = image.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.Width(); ++x) indices.push_back(image.IndexAt(x, y));
    }
    return indices;
}

// An image with the given indices (top row first) and the test table's colours.
std::unique_ptr<RasterImage> Paletted(int width, int height, int bits, const std::vector<int>& indices, int salt = 0) {
    // Fills PaletteCount entries with the test colours, and writes each index to row height - 1 -
    // y to flip the top-first list.
    auto image = std::make_unique<RasterImage>(width, height, bits, ImageFormat::Gif);
    // Clears the whole pixel block first, so any bits that SetIndexAt does not set start at zero.
    std::memset(image->PixelBits(), 0, image->Header().biSizeImage);
    for (std::uint32_t i = 0; i < image->PaletteCount(); ++i) {
        image->SetPaletteQuad(static_cast<std::uint8_t>(i), TableColour(static_cast<int>(i), salt));
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image->SetIndexAt(x, height - 1 - y, static_cast<std::uint8_t>(indices[static_cast<std::size_t>(y * width + x)]));
        }
    }
    return image;
}

// A failed encode fails the test with the codec's message, and the bytes are still returned.
std::string Encode(RasterImage& image) {
    bool encoded = false;
    std::string error;
    const std::string bytes = EncodeToBytes<GifCodec>(image, &encoded, &error);
    EXPECT_TRUE(encoded) << error;
    return bytes;
}

// ---- Hand-assembled files -----------------------------------------------------------------

std::string Word(int value) { return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)}; }

// Header, logical screen and a global table of 2^(sizeBits + 1) test colours.
std::string GifHead(int width, int height, int sizeBits) {
    // The top bit of the packed byte announces a global table, and sizeBits sets its size: 0 gives
    // 2 entries, 3 gives 16, 7 gives 256. The two zero bytes that follow are the background index
    // and the aspect ratio, which makes the part before the table 13 bytes long.
    std::string head = "GIF89a" + Word(width) + Word(height);
    head += static_cast<char>(0x80 | sizeBits);
    head += std::string(2, '\0');
    for (int i = 0; i < (2 << sizeBits); ++i) {
        const RGBQUAD colour = TableColour(i);
        head += {static_cast<char>(colour.rgbRed), static_cast<char>(colour.rgbGreen), static_cast<char>(colour.rgbBlue)};
    }
    return head;
}

std::string Descriptor(int left, int top, int width, int height, int flags = 0) {
    // The leading comma opens an image. Flags 0x40 mark it interlaced, and no local table is ever
    // written here.
    return "," + Word(left) + Word(top) + Word(width) + Word(height) + static_cast<char>(flags);
}

// Image data for the indices (top row first) as our encoder writes it for a `bits`-deep
// image: code size, sub-blocks, terminator.
std::string LzwData(int width, int height, int bits, const std::vector<int>& indices) {
    // Uses the codec's own image-data writer, so the hand-built files carry LZW data of the kind
    // the encoder produces. The bits argument sets the code size, which may differ from the
    // header's table size, as IndicesAreMaskedToTheDepth relies on.
    auto image = Paletted(width, height, bits, indices);
    ImageStream stream(StreamKind::Memory);
    stream.Open(nullptr, nullptr);
    GifLzwEncoder encoder;
    EXPECT_TRUE(encoder.WriteImageData(&stream, *image));
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.UsedSize()));
}

// Counts the clear codes in the first image's data (which starts at `offset`), following
// the code width as a decoder does.
int CountClearCodes(const std::string& gif, std::size_t offset) {
    // Joins the sub-blocks, then reads codes least significant bit first. With code size 8, the
    // clear code is 256, the end code 257, and reading starts at width 9 with the next slot at
    // 258. The width grows to 10 once the slot reaches 512, up to at most 12 bits; a clear resets
    // both width and slot, and the end code stops the count.
    const int initial = static_cast<std::uint8_t>(gif[offset++]);
    std::string data;
    for (int count = static_cast<std::uint8_t>(gif[offset]); count > 0; count = static_cast<std::uint8_t>(gif[offset])) {
        data += gif.substr(offset + 1, static_cast<std::size_t>(count));
        offset += static_cast<std::size_t>(count) + 1;
    }
    const int clear = 1 << initial;
    int width = initial + 1, slot = clear + 2, clears = 0;
    bool first = true;
    std::size_t bit = 0;
    while (bit + static_cast<std::size_t>(width) <= data.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) code |= ((static_cast<std::uint8_t>(data[bit / 8]) >> (bit % 8)) & 1) << i;
        if (code == clear + 1) break;
        if (code == clear) {
            ++clears;
            width = initial + 1;
            slot = clear + 2;
            first = true;
            continue;
        }
        // The first code after a clear adds no table entry, as in a decoder, so skipping its slot
        // keeps the width changes in step with the encoder.
        if (!first && slot < 4096) ++slot;
        first = false;
        if (slot == (1 << width) && width < 12) ++width;
    }
    return clears;
}

// ---- Decoding -----------------------------------------------------------------------------

TEST(GifCodec, TableSizeDecidesTheDepth) {
    KELVARA_REQUIRE_GIFBUILD();
    struct Case {
        int entries;
        int transparent;
        int bits;
    };
    // The depth follows the table size: 2 entries give 1 bit, 4 to 16 give 4 bits, and 32 to 256
    // give 8 bits. A transparent index does not change the depth.
    const Case cases[] = {{2, -1, 1}, {4, -1, 4}, {16, -1, 4}, {32, -1, 8}, {256, -1, 8}, {16, 5, 4}, {4, 1, 4}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.entries) + " entries, transparent " + std::to_string(test.transparent));
        FrameSpec frame = Frame(11, 7, test.entries);
        frame.control = test.transparent >= 0;
        frame.transparent = test.transparent;
        frame.delay = 25;
        const auto codec = DecodeFrame(BuildGif(11, 7, test.entries, {frame}));
        EXPECT_EQ(codec->BitsPerPixel(), test.bits);
        EXPECT_EQ(codec->Format(), ImageFormat::Gif);
        EXPECT_EQ(codec->FrameCount(), 1);
        EXPECT_EQ(codec->TransparentIndex(), test.transparent);
        EXPECT_EQ(IndicesOf(*codec), frame.indices);
        for (std::uint32_t i = 0; i < codec->PaletteCount(); ++i) {
            const auto index = static_cast<std::uint8_t>(i);
            // A transparent table is padded with white; otherwise unused entries stay black.
            const RGBQUAD expected = static_cast<int>(i) < test.entries ? TableColour(static_cast<int>(i))
                                     : test.transparent >= 0          ? Rgb(255, 255, 255)
                                                                      : Rgb(0, 0, 0);
            EXPECT_TRUE(SameColor(codec->GetPaletteQuad(index), expected)) << "entry " << i;
        }
        if (test.transparent >= 0) {
            EXPECT_EQ(codec->Attributes().frameDelay, 25);
        }
    }
}

// A full table gets white only in entry 255, and only when that entry is the transparent one:
// an entry that pixels show keeps its colour.
TEST(GifCodec, FullTableKeepsItsColoursUnlessEntry255IsTransparent) {
    KELVARA_REQUIRE_GIFBUILD();
    for (int transparent : {7, 255}) {
        SCOPED_TRACE(transparent);
        FrameSpec frame = Frame(16, 16, 256);
        frame.indices[0] = 255;
        frame.control = true;
        frame.transparent = transparent;
        const auto codec = DecodeFrame(BuildGif(16, 16, 256, {frame}));
        const RGBQUAD expected = transparent == 255 ? Rgb(255, 255, 255) : TableColour(255);
        EXPECT_TRUE(SameColor(codec->GetPaletteQuad(255), expected)) << Describe(codec->GetPaletteQuad(255));
        EXPECT_TRUE(SameColor(codec->GetPaletteQuad(7), TableColour(7)));
        EXPECT_EQ(IndicesOf(*codec), frame.indices);
    }
}

// Heights 1 to 17 cover interlace passes that are empty, partial or full, since the passes start
// at rows 0, 4, 2 and 1. The salt changes the pattern with each height.
TEST(GifCodec, InterlacedImagesMatchTheirPlainTwins) {
    KELVARA_REQUIRE_GIFBUILD();
    for (int height = 1; height <= 17; ++height) {
        SCOPED_TRACE(height);
        FrameSpec plain = Frame(5, height, 16, height);
        FrameSpec interlaced = plain;
        interlaced.interlaced = true;
        const auto plainCodec = DecodeFrame(BuildGif(5, height, 16, {plain}));
        const auto interlacedCodec = DecodeFrame(BuildGif(5, height, 16, {interlaced}));
        EXPECT_EQ(IndicesOf(*plainCodec), plain.indices);
        EXPECT_EQ(IndicesOf(*interlacedCodec), plain.indices);
    }
}

// Frame 0 has no control block, frame 1 has one without transparency, and frame 2 has one with
// transparency. Each decoded frame must report its own size, offset, transparency and indices.
TEST(GifCodec, AnimationFramesCarryTheirOwnTransparency) {
    KELVARA_REQUIRE_GIFBUILD();
    // Only the last frame is transparent.
    std::vector<FrameSpec> frames = {Frame(6, 5, 16, 1), Frame(4, 3, 16, 2), Frame(3, 2, 16, 3)};
    frames[1].left = 1;
    frames[1].top = 2;
    frames[1].control = true;
    frames[1].delay = 40;
    frames[2].left = 2;
    frames[2].top = 3;
    frames[2].control = true;
    frames[2].transparent = 9;
    frames[2].delay = 70;
    const std::string bytes = BuildGif(6, 5, 16, frames);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const auto codec = DecodeFrame(bytes, index);
        EXPECT_EQ(codec->FrameCount(), 3);
        EXPECT_EQ(codec->Width(), frames[index].width);
        EXPECT_EQ(codec->Height(), frames[index].height);
        EXPECT_EQ(codec->Attributes().frameOffsetX, frames[index].left);
        EXPECT_EQ(codec->Attributes().frameOffsetY, frames[index].top);
        EXPECT_EQ(codec->TransparentIndex(), frames[index].transparent);
        EXPECT_EQ(IndicesOf(*codec), frames[index].indices);
    }
    EXPECT_EQ(DecodeFrame(bytes, 2)->Attributes().frameDelay, 70);

    // A transparent frame before an opaque one: the transparency stays with its frame.
    frames[1].transparent = 4;
    frames[2].transparent = -1;
    const std::string swapped = BuildGif(6, 5, 16, frames);
    EXPECT_EQ(DecodeFrame(swapped, 1)->TransparentIndex(), 4);
    EXPECT_EQ(DecodeFrame(swapped, 2)->TransparentIndex(), -1);

    // Through the dispatch: the caller picks the frame before loading.
    RasterImage image;
    // The frame index set before DecodeMemory selects the frame, just as with the codec directly.
    image.SetFrameIndex(2);
    ASSERT_TRUE(image.DecodeMemory(bytes.data(), static_cast<std::int64_t>(bytes.size()), ImageFormat::Gif));
    EXPECT_EQ(image.FrameCount(), 3);
    EXPECT_EQ(IndicesOf(image), frames[2].indices);
}

// "Do not dispose": the frame is drawn over the picture so far, transparent pixels left
// out and whatever lies beyond the picture dropped.
TEST(GifCodec, DisposalOneDrawsOverThePictureClipped) {
    KELVARA_REQUIRE_GIFBUILD();
    FrameSpec first = Frame(5, 4, 16, 1);
    first.control = true;
    FrameSpec second = Frame(4, 3, 16, 2);
    second.left = 3;
    second.top = 2;
    second.control = true;
    second.disposal = 1;
    second.transparent = 2;
    const auto codec = DecodeFrame(BuildGif(5, 4, 16, {first, second}), 1);
    ASSERT_EQ(codec->Width(), 5);
    ASSERT_EQ(codec->Height(), 4);
    // The expected picture is the first frame's indices overwritten by the second frame's pixels
    // at offset (3, 2), except transparent index 2. Pixels past column 4 or row 3 of the 5 by 4
    // screen are dropped.
    std::vector<int> expected = first.indices;
    for (int y = 0; y < second.height; ++y) {
        for (int x = 0; x < second.width; ++x) {
            const int index = second.indices[static_cast<std::size_t>(y * second.width + x)];
            if (second.left + x < 5 && second.top + y < 4 && index != 2) {
                expected[static_cast<std::size_t>((second.top + y) * 5 + second.left + x)] = index;
            }
        }
    }
    EXPECT_EQ(IndicesOf(*codec), expected);
    // The composed picture reports no transparency even though the second frame had index 2.
    EXPECT_EQ(codec->TransparentIndex(), -1);
}

// The decoded indices and the screen map must match gifbuild's dump of the same file.
TEST(GifCodec, ManyStringsDecodeLikeGiflib) {
    KELVARA_REQUIRE_GIFBUILD();
    // ImageMagick's encoder fills the string table and starts over within one image.
    TempDir folder;
    const std::string path = folder / "noise.gif";
    // Without ImageMagick the test is skipped rather than failed.
    if (!RunProcess({"convert", "-size", "90x70", "xc:", "+noise", "Random", "-colors", "256", path}).ExitedWith(0)) {
        GTEST_SKIP() << "ImageMagick absent";
    }
    const std::string bytes = ReadFile(path);
    const GifDump dump = DumpGif(bytes);
    ASSERT_EQ(dump.images.size(), 1u);
    const auto codec = DecodeFrame(bytes);
    EXPECT_EQ(IndicesOf(*codec), dump.images[0].indices);
    for (std::size_t i = 0; i < dump.screenMap.size(); ++i) {
        EXPECT_TRUE(SameColor(codec->GetPaletteQuad(static_cast<std::uint8_t>(i)), dump.screenMap[i])) << i;
    }
}

// LzwData writes 8-bit codes, and the decoder must keep only the bits the table allows. The mask
// (2 << sizeBits) - 1 is 1 for 2 entries and 15 for 16, so index 200 reads as 0 and as 8
// respectively.
TEST(GifCodec, IndicesAreMaskedToTheDepth) {
    // 8-bit data under a table of 2 or 16 entries.
    const std::vector<int> indices = PatternIndices(9, 4, 256, 3);
    for (int sizeBits : {0, 3}) {
        SCOPED_TRACE(sizeBits);
        const std::string bytes = GifHead(9, 4, sizeBits) + Descriptor(0, 0, 9, 4) + LzwData(9, 4, 8, indices) + ";";
        const auto codec = DecodeFrame(bytes);
        const int mask = (2 << sizeBits) - 1;
        std::vector<int> expected;
        for (int index : indices) expected.push_back(index & mask);
        EXPECT_EQ(IndicesOf(*codec), expected);
    }
}

// Data for more rows than the image has, in order or interlaced, is dropped, and the next
// image is found right after the data's terminator.
TEST(GifCodec, SurplusDataIsDroppedAndTheNextImageFound) {
    // The first image has five rows of data while its descriptor says three. The second image is
    // the one that must still be found after it.
    const std::vector<int> first = PatternIndices(4, 5, 16, 1);
    const std::vector<int> second = PatternIndices(3, 2, 16, 2);
    for (int flags : {0, 0x40}) {
        SCOPED_TRACE(flags);
        // Five rows of data for a three-row image, then an image without extension between.
        const std::string bytes = GifHead(4, 3, 3) + Descriptor(0, 0, 4, 3, flags) + LzwData(4, 5, 4, first) +
                                  Descriptor(1, 1, 3, 2) + LzwData(3, 2, 4, second) + ";";
        const auto frame0 = DecodeFrame(bytes, 0);
        EXPECT_EQ(frame0->FrameCount(), 2);
        // Interlaced, picture rows 0, 2 and 1 take the data's rows 0, 1 and 2.
        const int plainOrder[3] = {0, 1, 2};
        const int interlacedOrder[3] = {0, 2, 1};
        const int* dataRowOf = flags != 0 ? interlacedOrder : plainOrder;
        std::vector<int> expected;
        for (int row = 0; row < 3; ++row) {
            expected.insert(expected.end(), first.begin() + dataRowOf[row] * 4, first.begin() + dataRowOf[row] * 4 + 4);
        }
        EXPECT_EQ(IndicesOf(*frame0), expected);
        EXPECT_EQ(IndicesOf(*DecodeFrame(bytes, 1)), second);
    }
}

// Dropping the last 300 bytes cuts the LZW data, yet decoding still succeeds. A match longer than
// 40 means more than the first 40-pixel row survived, and a match shorter than the whole shows
// that the cut was noticed.
TEST(GifCodec, FileCutInsideTheDataKeepsTheRowsDecoded) {
    const std::vector<int> indices = PatternIndices(40, 30, 256, 5);
    const std::string whole = GifHead(40, 30, 7) + Descriptor(0, 0, 40, 30) + LzwData(40, 30, 8, indices) + ";";
    const std::string cut = whole.substr(0, whole.size() - 300);
    bool decoded = false;
    const auto codec = DecodeFrame(cut, 0, &decoded);
    ASSERT_TRUE(decoded);
    const std::vector<int> got = IndicesOf(*codec);
    ASSERT_EQ(got.size(), indices.size());
    // A prefix of the picture is right; everything after it is index 0.
    std::size_t same = 0;
    while (same < got.size() && got[same] == indices[same]) ++same;
    EXPECT_GT(same, 40u);
    EXPECT_LT(same, got.size());
    for (std::size_t i = same; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
}

TEST(GifCodec, FrameCountingSkipsImageData) {
    // Sub-blocks full of separator and introducer bytes belong to the image data.
    const std::string data = std::string("\x02\x05", 2) + ",,!\xF9," + std::string("\x03,;!", 4) + std::string(1, '\0');
    const std::string bytes = GifHead(2, 2, 0) + Descriptor(0, 0, 2, 2) + data + ";";
    ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // 13 bytes of header and screen plus 2 colours of 3 bytes each place the stream at the image
    // descriptor. CountFrames must return to that position after counting.
    ASSERT_EQ(stream.Seek(13 + 6, SEEK_SET), 0);
    GifCodec codec;
    EXPECT_EQ(codec.CountFrames(&stream), 1);
    EXPECT_EQ(stream.Tell(), 13 + 6);
    // Decoding leaves the stream right after the image's data, before the trailer.
    ASSERT_EQ(stream.Seek(0, SEEK_SET), 0);
    EXPECT_TRUE(codec.DecodeStream(&stream));
    EXPECT_EQ(codec.FrameCount(), 1);
    // The trailer is the last byte, so Tell must be one short of the file's size.
    EXPECT_EQ(stream.Tell(), static_cast<std::int64_t>(bytes.size()) - 1);
}

// Random bytes as image data: codes beyond the table, runs of clears, strings through
// stale entries. Decoding ends, inside the picture, for every one of them.
TEST(GifCodec, DamagedCodesEndDecoding) {
    // The fixed seed makes the 200 trials repeatable. Code sizes run from 2 to 8, and every other
    // trial is interlaced. Only success and width are checked: damaged codes must end decoding of
    // the picture, not the whole load.
    std::mt19937 random(1234);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const int codeSize = 2 + trial % 7;
        std::string data(1, static_cast<char>(codeSize));
        for (int block = 0; block < 3; ++block) {
            data += static_cast<char>(255);
            for (int i = 0; i < 255; ++i) data += static_cast<char>(random() & 0xFF);
        }
        data += '\0';
        const std::string bytes = GifHead(37, 23, 7) + Descriptor(0, 0, 37, 23, trial % 2 != 0 ? 0x40 : 0) + data + ";";
        bool decoded = false;
        const auto codec = DecodeFrame(bytes, 0, &decoded);
        EXPECT_TRUE(decoded);
        EXPECT_EQ(codec->Width(), 37);
    }
}

// Every failure says why in words; an empty image is named as such, never a silent false.
TEST(GifCodec, BadInputFailsWithItsReason) {
    // Every case must fail with exactly its listed text.
    const std::string data = LzwData(3, 2, 4, PatternIndices(3, 2, 4));
    const std::string good = GifHead(3, 2, 1) + Descriptor(0, 0, 3, 2) + data + ";";
    const std::string emptyData = std::string("\x02\x00", 2);
    struct Case {
        const char* name;
        std::string bytes;
        int frame;
        const char* reason;
    };
    // In the descriptor case, 13 + 12 bytes reach the descriptor (4 table colours of 3 bytes
    // each), and 5 more cut it short. A one-image file has only frame 0, so frames -1 and 1 both
    // fail with the same text.
    const Case cases[] = {
        {"empty", std::string(), 0, "Not a GIF file, or one cut short in its header"},
        {"PNG signature", std::string("\x89PNG\r\n\x1a\n\0\0\0\0\0\0\0\0", 16), 0,
         "Not a GIF file, or one cut short in its header"},
        {"cut inside the screen", good.substr(0, 10), 0, "Not a GIF file, or one cut short in its header"},
        {"cut inside the colour table", good.substr(0, 16), 0, "Not a GIF file, or one cut short in its header"},
        {"no image at all", GifHead(3, 2, 1) + ";", 0, "The GIF file ends before its image"},
        {"cut inside the descriptor", good.substr(0, 13 + 12 + 5), 0, "The GIF file ends before its image"},
        {"a first image of 0 x 0", GifHead(3, 2, 1) + Descriptor(0, 0, 0, 0) + emptyData + ";", 0,
         "The GIF's first image is empty (0 pixels wide or high)"},
        {"a first image 0 high", GifHead(3, 2, 1) + Descriptor(0, 0, 3, 0) + emptyData + ";", 0,
         "The GIF's first image is empty (0 pixels wide or high)"},
        {"an empty second frame", GifHead(3, 2, 1) + Descriptor(0, 0, 3, 2) + data + Descriptor(0, 0, 0, 2) + emptyData + ";",
         1, "This frame of the GIF is empty (0 pixels wide or high)"},
        // 65536 bytes a row (8 bits for 256 colours), 65535 rows: more than a picture may hold.
        {"a picture beyond the limit", GifHead(65535, 65535, 7) + Descriptor(0, 0, 65535, 65535) + data + ";", 0,
         "needs 4096 MB to read, more than the limit"},
        {"a frame before the first", good, -1, "Error: frame not present in GIF file"},
        {"a frame after the last", good, 1, "Error: frame not present in GIF file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        bool decoded = true;
        const auto codec = DecodeFrame(test.bytes, test.frame, &decoded);
        EXPECT_FALSE(decoded);
        EXPECT_STREQ(codec->ErrorText(), test.reason);
    }
    GifCodec codec;
    // A null stream must fail rather than be read.
    EXPECT_FALSE(codec.DecodeStream(nullptr));
}

// The expected comment, repeat count, disposal, delay and transparency are those carried by the
// hand-built extensions placed before the descriptor.
TEST(GifCodec, ExtensionsGiveCommentRepeatCountAndDisposal) {
    const std::string comment = "made by hand";
    const std::string bytes = GifHead(3, 2, 1) + "\x21\xFE" + static_cast<char>(comment.size()) + comment + '\0' +
                              std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x05\x02\x00", 19) +
                              std::string("\x21\xF9\x04\x09\x21\x00\x03\x00", 8) + Descriptor(0, 0, 3, 2) +
                              LzwData(3, 2, 4, PatternIndices(3, 2, 4)) + ";";
    const auto codec = DecodeFrame(bytes);
    char text[256];
    codec->CommentText(text);
    EXPECT_EQ(std::string(text), comment);
    EXPECT_EQ(codec->RepeatCount(), 0x205);
    EXPECT_EQ(codec->DisposalMode(), 2);
    EXPECT_EQ(codec->Attributes().frameDelay, 0x21);
    EXPECT_EQ(codec->TransparentIndex(), 3);

    GifCodec other;
    // A 300-character comment is kept to 255 characters, which with its terminating zero fills the
    // 256-byte buffer. Passing null afterwards leaves that comment in place.
    other.SetCommentText(std::string(300, 'c').c_str());
    other.CommentText(text);
    EXPECT_EQ(std::string(text), std::string(255, 'c'));
    other.SetCommentText(nullptr);
    other.CommentText(text);
    EXPECT_EQ(std::string(text).size(), 255u);
}

// ---- Encoding -----------------------------------------------------------------------------

TEST(GifCodec, RoundTripsEveryDepthAndGiflibReadsIt) {
    // Each depth (1, 4 and 8 bits) gets its own colours through salt. Transparency and delay
    // survive the round trip, but the x offset does not, because a lone frame is written at its
    // screen's origin.
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        const std::vector<int> indices = PatternIndices(13, 9, 1 << bits, bits);
        auto image = Paletted(13, 9, bits, indices, bits);
        image->SetTransparentIndex(bits == 1 ? 1 : 5);
        image->Attributes().frameDelay = 12;
        image->Attributes().frameOffsetX = 7;
        const std::string bytes = Encode(*image);
        EXPECT_EQ(bytes.substr(0, 6), "GIF87a");

        const auto codec = DecodeFrame(bytes);
        EXPECT_TRUE(SamePicture(*image, *codec));
        EXPECT_EQ(codec->TransparentIndex(), image->TransparentIndex());
        EXPECT_EQ(codec->Attributes().frameDelay, 12);
        // A lone frame sits at the origin of its own screen.
        EXPECT_EQ(codec->Attributes().frameOffsetX, 0);

        // The gifbuild checks are skipped when the tool is absent, after the codec's own decoder
        // has already checked the file.
        if (!GifbuildAvailable()) continue;
        const GifDump dump = DumpGif(bytes);
        ASSERT_EQ(dump.images.size(), 1u);
        EXPECT_EQ(dump.images[0].indices, indices);
        EXPECT_EQ(dump.controlTransparency, std::vector<int>{image->TransparentIndex()});
        // The screen map has exactly 2^bits entries, for example 16 at 4 bits.
        ASSERT_EQ(dump.screenMap.size(), static_cast<std::size_t>(1 << bits));
        for (int i = 0; i < (1 << bits); ++i) EXPECT_TRUE(SameColor(dump.screenMap[i], TableColour(i, bits))) << i;
    }
}

// Noise fills the 4096-entry string table several times over.
TEST(GifCodec, TableResetsRoundTrip) {
    // The fixed seed gives 10800 repeatable random indices over all 256 colours.
    std::mt19937 random(99);
    std::vector<int> indices(120 * 90);
    for (int& index : indices) index = static_cast<int>(random() & 0xFF);
    auto image = Paletted(120, 90, 8, indices);
    // 768 is 256 colours of 3 bytes. Together with the 13-byte header, the 8-byte graphic control
    // and the 10-byte descriptor, this gives the offset of the code size byte. More than two clear
    // codes shows that the table was reset repeatedly.
    const std::string bytes = Encode(*image);
    // Header, screen, table, graphic control, descriptor.
    EXPECT_GT(CountClearCodes(bytes, 13 + 768 + 8 + 10), 2);
    EXPECT_EQ(IndicesOf(*DecodeFrame(bytes)), indices);
    if (GifbuildAvailable()) {
        EXPECT_EQ(DumpGif(bytes).images.at(0).indices, indices);
    }
}

// Frames of 4 and 1 bits, an offset of (3, 2) and a transparent last frame must all come back
// frame by frame. gifbuild must see three images, a graphics control block for each, and loop 3.
TEST(GifCodec, EncodeFramesWritesAnAnimation) {
    std::vector<std::unique_ptr<RasterImage>> frames;
    frames.push_back(Paletted(8, 6, 4, PatternIndices(8, 6, 16, 1)));
    frames.push_back(Paletted(5, 3, 4, PatternIndices(5, 3, 16, 2)));
    frames.push_back(Paletted(2, 2, 1, PatternIndices(2, 2, 2, 3)));
    frames[1]->Attributes().frameOffsetX = 3;
    frames[1]->Attributes().frameOffsetY = 2;
    frames[2]->SetTransparentIndex(1);
    RasterImage* pointers[] = {frames[0].get(), frames[1].get(), frames[2].get()};

    ImageStream stream(StreamKind::Memory);
    stream.Open(nullptr, nullptr);
    GifCodec codec;
    // The codec borrows the first frame, then writes all three frames with repeat count 3 and a
    // comment.
    codec.AliasOf(frames[0].get());
    codec.SetRepeatCount(3);
    codec.SetCommentText("three frames");
    ASSERT_TRUE(codec.EncodeFrames(&stream, pointers, 3)) << codec.ErrorText();
    const std::string bytes(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.UsedSize()));

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto decoded = DecodeFrame(bytes, i);
        EXPECT_EQ(decoded->FrameCount(), 3);
        EXPECT_EQ(IndicesOf(*decoded), IndicesOf(*frames[i]));
        EXPECT_EQ(decoded->Attributes().frameOffsetX, frames[i]->Attributes().frameOffsetX);
        EXPECT_EQ(decoded->TransparentIndex(), frames[i]->TransparentIndex());
        EXPECT_EQ(decoded->RepeatCount(), 3);
    }
    // The comment follows the last frame, before the trailer.
    EXPECT_EQ(bytes.substr(bytes.size() - 17), std::string("\x21\xFE\x0Cthree frames\0;", 17));
    if (GifbuildAvailable()) {
        const GifDump dump = DumpGif(bytes);
        EXPECT_EQ(dump.images.size(), 3u);
        EXPECT_EQ(dump.controlTransparency, (std::vector<int>{-1, -1, 1}));
        EXPECT_EQ(dump.loop, 3);
    }
}

// Every refusal must happen before a byte is written, so each case checks its exact text and an
// empty stream. A null first image counts as no images at all, while a null later image counts as
// a bad pointer.
TEST(GifCodec, EncodeFramesRefusesBeforeWriting) {
    auto first = Paletted(3, 2, 4, PatternIndices(3, 2, 16));
    RasterImage deep(3, 2, 24, ImageFormat::Gif);
    struct Case {
        const char* name;
        bool stream;
        std::vector<RasterImage*> images;
        int count;
        const char* error;
    };
    const Case cases[] = {
        {"no stream", false, {first.get()}, 1, "invalid file pointer"},
        {"no images", true, {}, 0, "multipage GIF, no images!"},
        {"null first image", true, {nullptr, first.get()}, 2, "multipage GIF, no images!"},
        {"null later image", true, {first.get(), nullptr}, 2, "Bad image pointer"},
        {"24-bit frame", true, {first.get(), &deep}, 2, "GIF Images must be 8 bit or less"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ImageStream stream(StreamKind::Memory);
        stream.Open(nullptr, nullptr);
        GifCodec codec;
        codec.AliasOf(first.get());
        std::vector<RasterImage*> images = test.images;
        // An empty list is passed as a null array, which the no-images case needs.
        EXPECT_FALSE(codec.EncodeFrames(test.stream ? &stream : nullptr, images.empty() ? nullptr : images.data(), test.count));
        EXPECT_STREQ(codec.ErrorText(), test.error);
        EXPECT_EQ(stream.UsedSize(), 0);
    }
}

// Covers refusals for 24-bit and empty images, a write failure reported with its own text, and a
// null stream.
TEST(GifCodec, SavingRefusalsAndWriteFailures) {
    RasterImage deep(4, 4, 24, ImageFormat::Gif);
    EXPECT_TRUE(RefusesToEncode<GifCodec>(deep, "GIF Images must be 8 bit or less"));
    RasterImage empty(ImageFormat::Gif);
    EXPECT_TRUE(RefusesToEncode<GifCodec>(empty, "No image to save"));
    auto image = Paletted(30, 20, 8, PatternIndices(30, 20, 256));
    EXPECT_TRUE(ReportsWriteFailure<GifCodec>(*image, "Write Error in GIF file"));
    GifCodec codec;
    codec.AliasOf(image.get());
    EXPECT_FALSE(codec.EncodeStream(nullptr));
    EXPECT_STREQ(codec.ErrorText(), "Can't open GIF for writing");
}

// A 4-bit image saved and loaded by file through the dispatch must come back as the same picture
// with a single frame.
TEST(GifCodec, SavesThroughTheDispatch) {
    TempDir folder;
    const std::string path = folder / "picture.gif";
    auto image = Paletted(9, 5, 4, PatternIndices(9, 5, 16));
    ASSERT_TRUE(image->SaveFile(path.c_str(), ImageFormat::Gif)) << image->ErrorText();
    RasterImage loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str(), ImageFormat::Gif)) << loaded.ErrorText();
    EXPECT_TRUE(SamePicture(*image, loaded));
    EXPECT_EQ(loaded.FrameCount(), 1);
}

}  // namespace
}  // namespace kelvara::test
