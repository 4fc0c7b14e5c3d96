/*
 * Tests the icon codec in three ways: by decoding icon files built byte by byte, by decoding icons
 * written by Pillow, and by round-tripping images through the encoder. The helpers build a file
 * from the inside out. Mask and MakeIcon produce each icon's bitmap header, palette, pixel rows
 * and AND mask. IconFile puts the directory in front, with offsets computed from the image sizes.
 * DecodeFrame runs a fresh codec on the bytes for one frame and moves the result into a
 * RasterImage. Tests then compare decoded pictures with their sources or with expected alpha,
 * check exact encoder bytes, and check the error texts for refused input.
 */
#include "imaging/IcoCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "tests/imaging/CodecTestSupport.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/CodecOracle.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// Writes the value little-endian, low byte first: 0x12345678 becomes 78 56 34 12. The top byte
// needs no mask because the value is unsigned 32-bit.
std::string Le32(std::uint32_t value) { return Bytes({int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF), int(value >> 24)}); }

// One icon of a handcrafted file: its directory fields and its image (bitmap header,
// palette, colour rows, AND mask).
struct Icon {
    int width = 0;
    int height = 0;
    // Goes into the directory entry's colour-count byte as given, so 0 can stand for 256 colours
    // or none.
    int colorCount = 0;
    // Goes into the entry's bit-count field; the decoder's own bitmap header depth is set
    // separately by MakeIcon.
    int bitCount = 0;
    std::string image;
};

// ICONDIR (reserved 0, type 1, count), one 16-byte ICONDIRENTRY per icon, then the images.
std::string IconFile(const std::vector<Icon>& icons) {
    const int count = static_cast<int>(icons.size());
    // The icon count is split into two little-endian bytes after the reserved and type words.
    std::string file = Bytes({0, 0, 1, 0, count & 0xFF, count >> 8});
    // The first image starts after the 6-byte header and all 16-byte entries; for three icons that
    // is 54.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(count);
    for (const Icon& icon : icons) {
        // Width and height bytes of 0 stand for 256.
        file += Bytes({icon.width & 0xFF, icon.height & 0xFF, icon.colorCount, 0, 1, 0, icon.bitCount, 0});
        // Each entry's size is followed by its offset. The offset then advances by that size, so
        // the images are laid back to back in entry order, as the loop below appends them.
        file += Le32(static_cast<std::uint32_t>(icon.image.size())) + Le32(offset);
        offset += static_cast<std::uint32_t>(icon.image.size());
    }
    for (const Icon& icon : icons) file += icon.image;
    return file;
}

// The AND mask of a picture: rows bottom-up, 1 bit per pixel (bit 7 first, 1 = transparent),
// each row padded to 4 bytes.
std::string Mask(int width, int height, const std::function<bool(int, int)>& transparent) {
    // Each row's bit count is rounded up to a multiple of 32 and then turned into bytes: width 9
    // gives 4 bytes, width 33 gives 8.
    const int rowBytes = (width + 31) / 32 * 4;
    std::string mask(static_cast<std::size_t>(rowBytes) * height, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The predicate's y is the stored row index. Pixel x = 9 sets bit 0x40 of the row's
            // byte 1.
            if (transparent(x, y)) mask[static_cast<std::size_t>(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return mask;
}

// An all-zero mask, so no pixel is transparent.
std::string OpaqueMask(int width, int height) {
    return Mask(width, height, [](int, int) { return false; });
}

// An icon of `picture` with `headerBits` in its bitmap header: its palette and DIB rows as
// stored, or for 32 bits its colours with the alpha plane as fourth bytes.
Icon MakeIcon(const RasterImage& picture, int headerBits, const std::string& mask, int colorCount) {
    BITMAPINFOHEADER header;
    header.biSize = 40;
    header.biWidth = picture.Width();
    // The height is doubled because an icon's bitmap header counts both the colour rows and the
    // mask rows.
    header.biHeight = picture.Height() * 2;
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(headerBits);
    // The directory takes the picture's size; IconFile's & 0xFF turns a width or height of 256
    // into 0.
    Icon icon{picture.Width(), picture.Height(), colorCount, headerBits, ""};
    icon.image.append(reinterpret_cast<const char*>(&header), sizeof header);
    // The palette is copied raw as the picture stores it, ahead of the pixel rows.
    if (picture.PaletteBytes() > 0) icon.image.append(reinterpret_cast<const char*>(picture.PaletteData()), picture.PaletteBytes());
    if (headerBits == 32) {
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                const RGBQUAD color = picture.ColorAt(x, y);
                // 32-bit pixels are written in blue, green, red, alpha order, one pixel at a time
                // with no row padding, with rows following y.
                icon.image += Bytes({color.rgbBlue, color.rgbGreen, color.rgbRed, picture.AlphaAt(x, y)});
            }
        }
    } else {
        // Other depths reuse the picture's DIB rows exactly as stored, padding included,
        // biSizeImage bytes in all.
        icon.image.append(reinterpret_cast<const char*>(picture.PixelBits()), picture.Header().biSizeImage);
    }
    // The AND mask always comes last, after the colour rows.
    icon.image += mask;
    return icon;
}

std::unique_ptr<RasterImage> Picture(int width, int height, int bits) {
    // The picture is flagged as icon format so comparisons against decoded icons agree on Format.
    auto picture = std::make_unique<RasterImage>(width, height, bits, ImageFormat::Ico);
    FillPattern(*picture);
    return picture;
}

// Each call builds a new codec, so nothing carries over between frames or cases.
bool DecodeFrame(const std::string& bytes, int frame, RasterImage& image, std::string* error = nullptr) {
    ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    IcoCodec codec;
    codec.SetFrameIndex(frame);
    const bool decoded = codec.DecodeStream(&stream);
    // The error text is copied whether or not decoding worked, so callers can check that a failure
    // left it empty.
    if (error != nullptr) *error = codec.ErrorText();
    // The image is filled only on success, so a failed decode leaves the caller's image without
    // pixels.
    if (decoded) image.TakeOver(codec);
    return decoded;
}

TEST(IcoCodec, DecodesWhatPillowWrites) {
    KELVARA_REQUIRE_PILLOW();
    struct Expectation {
        int bits;
        bool alpha;
    };
    // Pillow writes bitmap icons with an all-opaque mask but packs its rows to bytes, not to
    // the 4 bytes the format pads them to, so it misreads its own masks narrower than 32
    // pixels; only 32-bit icons, which carry their alpha in the pixels, compare alpha.
    const std::vector<PillowCase> cases = {
        {"1 bit", "pattern(7, 5, '1').save(path, 'ICO', bitmap_format='bmp', sizes=[(7, 5)])"},
        {"8 bits, 200 colours listed", "paletted(7, 5, 200).save(path, 'ICO', bitmap_format='bmp', sizes=[(7, 5)])"},
        {"8 bits, 16 colours listed", "paletted(9, 3, 16).save(path, 'ICO', bitmap_format='bmp', sizes=[(9, 3)])"},
        {"24 bits", "pattern(7, 5).save(path, 'ICO', bitmap_format='bmp', sizes=[(7, 5)])"},
        {"32 bits", "pattern(7, 5, 'RGBA').save(path, 'ICO', bitmap_format='bmp', sizes=[(7, 5)])"},
        {"256 wide (width byte 0)", "pattern(256, 2).save(path, 'ICO', bitmap_format='bmp', sizes=[(256, 2)])"},
    };
    // Matched to cases by position. The 32-bit Pillow icon decodes to 24 bits plus an alpha plane,
    // and the 256-wide one to plain 24 bits.
    const std::vector<Expectation> expected = {{1, false}, {8, false}, {8, false}, {24, false}, {24, true}, {24, false}};
    TempDir folder;
    std::vector<PillowPicture> pictures;
    // Pillow writes each case into the temporary folder and returns its bytes together with its
    // RGBA pixels in hex for comparison.
    ASSERT_TRUE(MakeWithPillow(folder, ".ico", cases, &pictures));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(DecodeFrame(pictures[i].bytes, 0, image, &error)) << error;
        EXPECT_EQ(image.BitsPerPixel(), expected[i].bits);
        EXPECT_EQ(image.HasAlphaPlane(), expected[i].alpha);
        EXPECT_EQ(image.Format(), ImageFormat::Ico);
        EXPECT_EQ(image.FrameCount(), 1);
        // The last argument limits the alpha comparison to the 32-bit case, for the reason given
        // above.
        EXPECT_TRUE(MatchesPillow(image, pictures[i].rgbaHex, 0, expected[i].alpha));
    }
}

TEST(IcoCodec, DepthComesFromTheIconsOwnHeader) {
    struct Case {
        const char* name;
        int pictureBits;
        int headerBits;
        int colorCount;
    };
    // The directory colour count disagrees with the header in some cases, and the expectation is
    // the picture's own depth each time.
    const Case cases[] = {
        {"2 colours", 1, 1, 2},
        {"16 colours", 4, 4, 16},
        {"colour count 0", 8, 8, 0},
        {"8 bits though the count says 16", 8, 8, 16},
        {"24 bits with colour count 0", 24, 24, 0},
        // Without a usable header depth the colour count decides.
        {"header depth 0, 16 colours", 4, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = Picture(11, 3, c.pictureBits);
        // One icon with an opaque mask, so the decoded image should carry no alpha plane and match
        // the picture exactly.
        const std::string file = IconFile({MakeIcon(*picture, c.headerBits, OpaqueMask(11, 3), c.colorCount)});
        RasterImage image;
        ASSERT_TRUE(DecodeFrame(file, 0, image));
        EXPECT_TRUE(SamePicture(*picture, image));
    }
}

TEST(IcoCodec, FrameIndexPicksTheIcon) {
    const auto first = Picture(3, 2, 1);
    const auto second = Picture(5, 3, 4);
    const auto third = Picture(4, 4, 8);
    // Three icons of different sizes and depths, so decoding the wrong one cannot match by
    // accident.
    const std::string file = IconFile({MakeIcon(*first, 1, OpaqueMask(3, 2), 2), MakeIcon(*second, 4, OpaqueMask(5, 3), 16),
                                       MakeIcon(*third, 8, OpaqueMask(4, 4), 0)});
    const RasterImage* pictures[] = {first.get(), second.get(), third.get()};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        RasterImage image;
        ASSERT_TRUE(DecodeFrame(file, frame, image));
        EXPECT_TRUE(SamePicture(*pictures[frame], image));
        // Every frame reports the count of all icons in the directory, not 1.
        EXPECT_EQ(image.FrameCount(), 3);
    }
    // Indices just outside 0 to 2 must fail without any error text.
    for (int frame : {-1, 3}) {
        RasterImage image;
        std::string error;
        EXPECT_FALSE(DecodeFrame(file, frame, image, &error)) << "frame " << frame;
        EXPECT_EQ(error, "");
    }
}

TEST(IcoCodec, TransparencyComesFromTheMaskOrTheAlphaChannel) {
    const int width = 9;
    const int height = 4;
    // Marks the first two pixels of mask row 0 as transparent.
    auto corner = [](int x, int y) { return x < 2 && y == 0; };
    // Builds the expected result: the picture with alpha 0 at the two corner pixels and 255
    // everywhere else.
    auto withCornerAlpha = [&](const RasterImage& picture) {
        auto expected = std::make_unique<RasterImage>(picture, true, false, false);
        EXPECT_TRUE(expected->CreateAlphaPlane());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) expected->SetAlphaAt(x, y, corner(x, y) ? 0 : 255);
        }
        return expected;
    };

    // A transparent corner in the mask of a paletted and of a 24-bit icon.
    for (int bits : {4, 24}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, masked corner");
        const auto picture = Picture(width, height, bits);
        RasterImage image;
        ASSERT_TRUE(DecodeFrame(IconFile({MakeIcon(*picture, bits, Mask(width, height, corner), 0)}), 0, image));
        EXPECT_TRUE(SamePicture(*withCornerAlpha(*picture), image));
    }

    // A 32-bit icon's alpha channel wins over its mask.
    const auto translucent = Picture(width, height, 24);
    // This gives the 32-bit icon a varying alpha channel, so the decoded image must keep that
    // alpha and ignore the corner in the mask.
    AddPatternAlpha(*translucent);
    RasterImage image;
    ASSERT_TRUE(DecodeFrame(IconFile({MakeIcon(*translucent, 32, Mask(width, height, corner), 0)}), 0, image));
    EXPECT_TRUE(SamePicture(*translucent, image));

    // One whose alpha channel is all 0 is an old-style icon: its mask decides.
    const auto unused = Picture(width, height, 24);
    ASSERT_TRUE(DecodeFrame(IconFile({MakeIcon(*unused, 32, Mask(width, height, corner), 0)}), 0, image));
    EXPECT_TRUE(SamePicture(*withCornerAlpha(*unused), image));
    // With an opaque mask and no alpha channel, the expectation is the plain picture.
    ASSERT_TRUE(DecodeFrame(IconFile({MakeIcon(*unused, 32, OpaqueMask(width, height), 0)}), 0, image));
    EXPECT_TRUE(SamePicture(*unused, image)) << "an opaque mask gives no alpha plane";
}

TEST(IcoCodec, MissingBytesReadAsBlackAndOpaque) {
    const auto picture = Picture(8, 4, 8);
    // Every mask bit is set to 1 (all transparent), but the cut below removes the whole mask.
    const std::string whole = IconFile({MakeIcon(*picture, 8, Mask(8, 4, [](int, int) { return true; }), 0)});
    // Cut after the palette and the first two pixel rows: the rest, mask included, is zero.
    const std::size_t kept = 6 + 16 + 40 + 256 * 4 + 2 * 8;
    RasterImage image;
    ASSERT_TRUE(DecodeFrame(whole.substr(0, kept), 0, image));
    ASSERT_EQ(image.BitsPerPixel(), 8);
    // The missing mask reads as zeros, which means opaque, so no alpha plane appears.
    EXPECT_FALSE(image.HasAlphaPlane());
    for (int y = 0; y < 4; ++y) {
        // The test expects the first two stored rows to be IndexAt rows 0 and 1, and the rest to
        // be index 0.
        for (int x = 0; x < 8; ++x) EXPECT_EQ(image.IndexAt(x, y), y < 2 ? picture->IndexAt(x, y) : 0) << x << ", " << y;
    }
}

TEST(IcoCodec, RefusesBadDirectoriesAndPngIcons) {
    const auto picture = Picture(2, 2, 1);
    const std::string good = IconFile({MakeIcon(*picture, 1, OpaqueMask(2, 2), 2)});
    // The image data starts with the PNG signature, followed by 40 zero bytes.
    Icon png{16, 16, 0, 32, Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) + std::string(40, '\0')};
    // An empty image, so its offset points exactly at the end of the file.
    Icon lost{2, 2, 2, 1, ""};
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    };
    // Structural faults fail with an empty error text; only the PNG icon and the missing image
    // report a message. "cursor type" sets the type's low byte to 2, and "directory cut short"
    // ends partway through the first entry.
    const Case cases[] = {
        {"empty", "", ""},
        {"reserved field set", Bytes({1}) + good.substr(1), ""},
        {"cursor type", good.substr(0, 2) + Bytes({2}) + good.substr(3), ""},
        {"no icons", Bytes({0, 0, 1, 0, 0, 0}), ""},
        {"directory cut short", good.substr(0, 6 + 10), ""},
        {"PNG-compressed icon", IconFile({png}), "PNG-compressed icons are not supported"},
        {"image past the end", IconFile({lost}), "Can't read icon image header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image;
        std::string error;
        EXPECT_FALSE(DecodeFrame(c.file, 0, image, &error));
        EXPECT_EQ(error, c.error);
        // A failed decode must leave the image without pixels.
        EXPECT_FALSE(image.HasPixels());
    }
}

// What the decoder must give back for an image saved with its transparency: the same
// pixels, with alpha 0 exactly where a pixel's palette entry counts as transparent.
std::unique_ptr<RasterImage> ExpectedAfterSaving(const RasterImage& image, const std::function<bool(RGBQUAD)>& transparent) {
    auto expected = std::make_unique<RasterImage>(image, true, false, false);
    bool any = false;
    EXPECT_TRUE(expected->CreateAlphaPlane());
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const bool clear = transparent(image.ColorAt(x, y));
            expected->SetAlphaAt(x, y, clear ? 0 : 255);
            any |= clear;
        }
    }
    // If no pixel is transparent, the alpha plane is dropped, matching the decoder's result for an
    // opaque mask.
    if (!any) expected->DeleteAlphaPlane();
    return expected;
}

TEST(IcoCodec, RoundTripsEveryWritableDepthWithItsTransparency) {
    std::vector<std::string> files;
    std::vector<std::unique_ptr<RasterImage>> expectations;
    std::vector<const RasterImage*> expected;
    for (int bits : {1, 4, 8}) {
        for (bool paletteAlpha : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (paletteAlpha ? " bits, palette alpha" : " bits, transparent index"));
            const auto image = Picture(13, 6, bits);
            std::function<bool(RGBQUAD)> transparent;
            if (paletteAlpha) {
                // Only entries whose alpha is 0 are transparent once some entry has alpha.
                for (std::uint32_t i = 0; i < image->PaletteCount(); i += 2) {
                    RGBQUAD entry = image->GetPaletteQuad(static_cast<std::uint8_t>(i));
                    entry.rgbReserved = 255;
                    image->SetPaletteQuad(static_cast<std::uint8_t>(i), entry);
                }
                transparent = [](RGBQUAD color) { return color.rgbReserved == 0; };
            } else {
                // A 1-bit palette only has indices 0 and 1, so it uses 1; deeper palettes use 3.
                const int index = bits == 1 ? 1 : 3;
                image->SetTransparentIndex(index);
                const RGBQUAD key = image->GetPaletteQuad(static_cast<std::uint8_t>(index));
                // Transparency is judged by colour, so any other entry with the same colour as the
                // key is also expected transparent.
                transparent = [key](RGBQUAD color) { return SameColor(color, key); };
            }
            // This copy is taken before encoding so the DIB can be compared afterwards.
            const RasterImage before(*image, true, false, false);
            bool encoded = false;
            const std::string file = EncodeToBytes<IcoCodec>(*image, &encoded);
            ASSERT_TRUE(encoded);
            EXPECT_EQ(std::memcmp(before.Dib(), image->Dib(), static_cast<std::size_t>(image->DibBytes())), 0)
                << "the encoder changed its source";

            auto decodedAs = ExpectedAfterSaving(*image, transparent);
            RasterImage decoded;
            std::string error;
            ASSERT_TRUE(DecodeFrame(file, 0, decoded, &error)) << error;
            EXPECT_TRUE(SamePicture(*decodedAs, decoded));
            files.push_back(file);
            // expectations owns each expected image, and expected holds pointers to them in the
            // same order as files, for the Pillow check below.
            expected.push_back(expectations.emplace_back(std::move(decodedAs)).get());
        }
    }
    ExpectPillowReads(files, expected);
}

TEST(IcoCodec, TwoHundredFiftySixColoursAreWrittenAsZero) {
    const auto image = Picture(4, 2, 8);
    const std::string file = EncodeToBytes<IcoCodec>(*image);
    // A 4-pixel row at 8 bits is 4 bytes, and two rows make 8.
    const std::uint32_t pixelBytes = 4 * 2;
    // A 4-pixel mask row pads to 4 bytes, and two rows make 8.
    const std::uint32_t maskBytes = 4 * 2;
    // 6 + 16 + 40 + 1024 + 8 + 8 = 1102 bytes: the palette always has 256 entries of 4 bytes.
    ASSERT_EQ(file.size(), 6u + 16u + 40u + 1024u + pixelBytes + maskBytes);
    // Directory: reserved 0, type 1, one icon; entry: 4 x 2, colour count 0, 8 bits.
    EXPECT_EQ(file.substr(0, 14), Bytes({0, 0, 1, 0, 1, 0, 4, 2, 0, 0, 0, 0, 8, 0}));
    // The image size is 40 + 1024 + 16 = 1080, at offset 22 right after the one entry. Below, the
    // header height reads 4 for the picture's 2 rows.
    EXPECT_EQ(file.substr(14, 8), Le32(40 + 1024 + pixelBytes + maskBytes) + Le32(22));
    // The bitmap header counts the mask rows in its height.
    EXPECT_EQ(file.substr(22 + 8, 4), Le32(4));
}

TEST(IcoCodec, EncoderRefusals) {
    struct Case {
        int width;
        int height;
        int bits;
    };
    // These depth and size combinations are refused with the same message; 256 in either dimension
    // is refused here at 8 and 4 bits.
    for (const Case& c : {Case{8, 8, 24}, Case{256, 1, 8}, Case{1, 256, 4}}) {
        RasterImage image(c.width, c.height, c.bits, ImageFormat::Ico);
        EXPECT_TRUE(RefusesToEncode<IcoCodec>(image, "Can't save this image as icon"))
            << c.width << "x" << c.height << "x" << c.bits;
    }
    RasterImage empty(ImageFormat::Ico);
    // An image with no pixels is refused with no error text.
    EXPECT_TRUE(RefusesToEncode<IcoCodec>(empty, ""));
    // A failing output stream must produce the write-error message.
    EXPECT_TRUE(ReportsWriteFailure<IcoCodec>(*Picture(3, 2, 4), "Error writing icon file"));
}

TEST(IcoCodec, LoadingByFormatDecodesTheCallersFrame) {
    const auto first = Picture(3, 2, 1);
    const auto second = Picture(5, 3, 8);
    const std::string file = IconFile({MakeIcon(*first, 1, OpaqueMask(3, 2), 2), MakeIcon(*second, 8, OpaqueMask(5, 3), 0)});
    RasterImage image(ImageFormat::Ico);
    // The frame index is set on the image before loading, and DecodeMemory must pass it to the
    // codec so that the second icon is read.
    image.SetFrameIndex(1);
    ASSERT_TRUE(image.DecodeMemory(file.data(), static_cast<std::int64_t>(file.size()), ImageFormat::Ico));
    EXPECT_TRUE(SamePicture(*second, image));
    EXPECT_EQ(image.FrameCount(), 2);

    ImageStream output(StreamKind::Memory);
    // A memory stream opened for writing with no buffer given; its Data and UsedSize are read back
    // below.
    output.Open(nullptr, "wb");
    ASSERT_TRUE(image.EncodeStream(&output, ImageFormat::Ico));
    RasterImage reread;
    // Re-encoding and decoding again must give the same picture as the second icon.
    ASSERT_TRUE(reread.DecodeMemory(output.Data(), output.UsedSize(), ImageFormat::Ico));
    EXPECT_TRUE(SamePicture(*second, reread));
}

}  // namespace
}  // namespace kelvara::test
