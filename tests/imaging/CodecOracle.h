// Checks shared by the icon, Targa and PCX tests. Pillow (python3-pil) is their independent
// writer and reader: files it makes are decoded by our codecs, files we make (or craft by
// hand) are read by it, and the two pictures are compared pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "imaging/RasterImage.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {

// Python helpers for fixture makers: pattern() gives every pixel its own colour (and alpha),
// paletted() an image of the given number of distinct palette colours, show() prints how
// Pillow reads a file: its RGBA bytes, top row first, in hex.
inline constexpr const char* kPillowPrelude = R"(import sys
from PIL import Image
def pattern(w, h, mode='RGB'):
    im = Image.new('RGBA', (w, h))
    im.putdata([((x * 37 + y * 5) % 256, (y * 53 + x * 3) % 256, (x * y * 11 + 7) % 256, (x * 29 + y * 71) % 256)
                for y in range(h) for x in range(w)])
    return im if mode == 'RGBA' else im.convert(mode)
def paletted(w, h, colors):
    im = Image.new('P', (w, h))
    im.putpalette([v for i in range(colors) for v in ((i * 67) % 256, (i * 13 + 40) % 256, (255 - i * 29) % 256)])
    im.putdata([(x * 3 + y * 7) % colors for y in range(h) for x in range(w)])
    return im
def show(path):
    print(Image.open(path).convert('RGBA').tobytes().hex())
)";

// One file for Pillow to write: Python that saves a picture to `path`.
struct PillowCase {
    std::string name;
    std::string python;
};

// A file Pillow wrote and Pillow's own reading of it.
struct PillowPicture {
    std::string bytes;
    std::string rgbaHex;
};

// Runs every case with `path` set to a file of `folder`, then reads the file back with
// Pillow. False when Python fails.
inline bool MakeWithPillow(const TempDir& folder, const std::string& extension, const std::vector<PillowCase>& cases,
                           std::vector<PillowPicture>* pictures) {
    std::string script = kPillowPrelude;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = folder / ("case" + std::to_string(i) + extension);
        script += "path = '" + path + "'\n" + cases[i].python + "\nshow(path)\n";
    }
    std::string output;
    if (!RunPillow(script, &output)) return false;
    std::istringstream lines(output);
    pictures->clear();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        PillowPicture picture;
        if (!std::getline(lines, picture.rgbaHex)) return false;
        picture.bytes = ReadFile(folder / ("case" + std::to_string(i) + extension));
        pictures->push_back(picture);
    }
    return true;
}

// Pillow's reading of each file, or false when it cannot read one of them.
inline bool ReadWithPillow(const TempDir& folder, const std::vector<std::string>& files, std::vector<std::string>* rgbaHex) {
    std::string script = kPillowPrelude;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = folder / ("read" + std::to_string(i));
        WriteFile(path, files[i]);
        script += "show('" + path + "')\n";
    }
    std::string output;
    if (!RunPillow(script, &output)) return false;
    std::istringstream lines(output);
    rgbaHex->assign(files.size(), std::string());
    for (std::string& line : *rgbaHex) {
        if (!std::getline(lines, line)) return false;
    }
    return true;
}

// Our picture against Pillow's RGBA: every channel within `tolerance` (for formats whose
// 5-bit channels the two scale differently); an image without alpha plane is opaque. Alpha
// is left out where Pillow is known to misread it.
inline ::testing::AssertionResult MatchesPillow(const RasterImage& image, const std::string& rgbaHex, int tolerance = 0,
                                                bool compareAlpha = true) {
    const int width = image.Width();
    const int height = image.Height();
    if (rgbaHex.size() != static_cast<std::size_t>(width) * height * 8) {
        return ::testing::AssertionFailure() << "Pillow read " << rgbaHex.size() / 8 << " pixels, we decoded " << width
                                             << "x" << height;
    }
    std::size_t at = 0;
    auto next = [&]() {
        const int value = static_cast<int>(std::strtol(rgbaHex.substr(at, 2).c_str(), nullptr, 16));
        at += 2;
        return value;
    };
    // Pillow lists rows from the top of the picture, which is our last row.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const RGBQUAD color = image.ColorAt(x, y);
            const int ours[4] = {color.rgbRed, color.rgbGreen, color.rgbBlue, image.HasAlphaPlane() ? image.AlphaAt(x, y) : 255};
            for (int channel = 0; channel < 4; ++channel) {
                const int theirs = next();
                if (channel == 3 && !compareAlpha) continue;
                if (std::abs(ours[channel] - theirs) > tolerance) {
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << "RGBA"[channel]
                                                         << ": ours " << ours[channel] << ", Pillow's " << theirs;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Pillow reads every file as the picture we expect of it (nothing to check without Pillow).
inline void ExpectPillowReads(const std::vector<std::string>& files, const std::vector<const RasterImage*>& expected,
                              int tolerance = 0) {
    if (!PillowAvailable()) return;
    TempDir folder;
    std::vector<std::string> pillow;
    ASSERT_TRUE(ReadWithPillow(folder, files, &pillow));
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(MatchesPillow(*expected[i], pillow[i], tolerance)) << "file " << i;
}

// The encoder refuses the image: false, nothing written, and the given error text.
template <typename Codec>
::testing::AssertionResult RefusesToEncode(RasterImage& image, const std::string& error) {
    bool encoded = true;
    std::string text;
    const std::string file = EncodeToBytes<Codec>(image, &encoded, &text);
    if (encoded || !file.empty()) return ::testing::AssertionFailure() << "encoded " << file.size() << " bytes";
    if (text != error) return ::testing::AssertionFailure() << "error text \"" << text << "\"";
    return ::testing::AssertionSuccess();
}

// Encodes into a stream that takes no bytes: false and the codec's error text, never success.
template <typename Codec>
::testing::AssertionResult ReportsWriteFailure(RasterImage& image, const std::string& error) {
    const std::uint8_t block[64] = {};
    ImageStream readOnly(static_cast<const void*>(block), sizeof block);
    Codec codec;
    codec.AliasOf(&image);
    if (codec.EncodeStream(&readOnly)) return ::testing::AssertionFailure() << "reported success";
    if (error != codec.ErrorText()) return ::testing::AssertionFailure() << "error text \"" << codec.ErrorText() << "\"";
    return ::testing::AssertionSuccess();
}

}  // namespace kelvara::test
