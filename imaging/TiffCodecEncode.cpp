// The writing half of the TIFF codec.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "imaging/TiffCodec.h"
#include "imaging/TiffCodecStream.h"
#include "imaging/TiffPages.h"

namespace kelvara {
namespace {

// The texts handed to Fail for each way a write stops; a page that libtiff cannot close gives
// kDirectoryFailed only in a multipage file and kSaveFailed for a single page.
constexpr const char* kNoStream = "invalid file pointer";
constexpr const char* kInitFailed = "initialization fail";
constexpr const char* kSaveFailed = "Error saving TIFF file";
constexpr const char* kNoImages = "multipage TIFF, no images!";
constexpr const char* kBadImage = "Bad image pointer";
constexpr const char* kDirectoryFailed = "Error saving TIFF directory";

// Luma with weights in percent: white (255,255,255) gives 25500 / 100 = 255, pure red gives 7650 /
// 100 = 76.
int Gray(RGBQUAD color) { return (color.rgbBlue * 11 + color.rgbGreen * 59 + color.rgbRed * 30) / 100; }

// A palette that is the grey ramp a MinIsBlack reader would rebuild for this depth.
bool IsGrayRamp(const RasterImage& image) {
    const int count = static_cast<int>(image.PaletteCount());
    // The ramp's spacing: 16 entries give 255 / 15 = 17, so entry 15 must be 255; 256 entries give
    // a step of 1.
    const int step = 255 / (count - 1);
    for (int i = 0; i < count; ++i) {
        const RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        const int level = i * step;
        if (entry.rgbRed != level || entry.rgbGreen != level || entry.rgbBlue != level) return false;
    }
    return true;
}

std::uint16_t ChoosePhotometric(const RasterImage& image) {
    switch (image.BitsPerPixel()) {
        case 1:
            // Index 0 darker than index 1 is MinIsBlack, otherwise MinIsWhite, so the stored bits
            // keep their meaning with no colour map; two equally grey entries fall to MinIsWhite.
            return Gray(image.GetPaletteQuad(0)) < Gray(image.GetPaletteQuad(1)) ? PHOTOMETRIC_MINISBLACK
                                                                                  : PHOTOMETRIC_MINISWHITE;
        case 4:
        // Only a palette that is exactly the ramp is written as grey; anything else needs the
        // colour map that WriteDirectory adds for PHOTOMETRIC_PALETTE.
        case 8: return IsGrayRamp(image) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
        default: return PHOTOMETRIC_RGB;
    }
}

// Keyed on bits per pixel alone, so a 24-bit image with an alpha plane is still given JPEG; 4 bits
// and any other depth stay uncompressed.
std::uint16_t ChooseCompression(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return COMPRESSION_CCITTFAX3;
        case 8: return COMPRESSION_PACKBITS;
        case 24: return COMPRESSION_JPEG;
        default: return COMPRESSION_NONE;
    }
}

// libtiff reads 1 << bits entries of each channel; entries beyond the palette are black.
bool WriteColorMap(TIFF* tiff, const RasterImage& image, int bitsPerSample) {
    // Three channel arrays of 1 << bits entries each, red, green and blue in turn in one vector: 4
    // bits give 16 entries, 48 values.
    const std::uint32_t entries = 1u << bitsPerSample;
    std::vector<std::uint16_t> map(entries * 3, 0);
    const std::uint32_t used = std::min(entries, image.PaletteCount());
    for (std::uint32_t i = 0; i < used; ++i) {
        const RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        // Widens 8 bits to 16 by multiplying by 257: 255 becomes 65535, 128 becomes 32896.
        map[i] = static_cast<std::uint16_t>(entry.rgbRed * 257);
        map[entries + i] = static_cast<std::uint16_t>(entry.rgbGreen * 257);
        map[2 * entries + i] = static_cast<std::uint16_t>(entry.rgbBlue * 257);
    }
    return TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries) != 0;
}

// One image row as libtiff stores it, built in a scratch line: libtiff may encode in place,
// and the caller's pixels must stay as they are.
void BuildLine(const RasterImage& image, int y, bool withAlpha, std::uint8_t* line, std::int64_t lineBytes) {
    const std::uint8_t* row = image.Row(y);
    const int width = image.Width();
    // Depths other than 24 are copied as stored, exactly lineBytes bytes, which WriteDirectory has
    // checked against libtiff's scanline size.
    if (image.BitsPerPixel() != 24) {
        std::memcpy(line, row, static_cast<std::size_t>(lineBytes));
        return;
    }
    // The alpha plane has one byte per pixel, width bytes per row, so row y starts at y × width.
    const std::uint8_t* alpha = withAlpha ? image.AlphaPlane() + std::int64_t{y} * width : nullptr;
    for (int x = 0; x < width; ++x, row += 3) {
        *line++ = row[2];
        *line++ = row[1];
        *line++ = row[0];
        if (alpha != nullptr) *line++ = alpha[x];
    }
}

}  // namespace

// Sets every tag for the image, then writes its rows one scanline at a time; false on a null TIFF,
// an image without pixels, a refused tag or a failed scanline.
bool TiffCodec::WriteDirectory(TIFF* tiff, bool multipage, int page, int pageCount) {
    if (tiff == nullptr || !HasPixels()) return false;
    const int bitsPerPixel = BitsPerPixel();
    const bool withAlpha = bitsPerPixel == 24 && HasAlphaPlane();
    // A 24-bit image is 3 samples of 8 bits, or 4 with its alpha plane; every other depth is one
    // sample whose size is the depth itself.
    const std::uint16_t samples = bitsPerPixel == 24 ? (withAlpha ? 4 : 3) : 1;
    const std::uint16_t bitsPerSample = static_cast<std::uint16_t>(bitsPerPixel == 24 ? 8 : bitsPerPixel);
    const std::uint16_t photometric = ChoosePhotometric(*this);
    const int width = Width();
    const int height = Height();

    // Chained with && so the first tag libtiff refuses skips the rest; the one row per strip set
    // here is replaced by 8 below for JPEG.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerSample) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1u) &&
              TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(DpiX())) &&
              TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(DpiY()));
    if (withAlpha) {
        // Without the tag, readers take the fourth sample for anything but alpha.
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        ok = ok && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (multipage) {
        // Pages are numbered from 1 with the total beside them: the second of three is page 2 of
        // 3, named "Page 2".
        const std::string name = "Page " + std::to_string(page);
        ok = ok && TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
             TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, pageCount) &&
             TIFFSetField(tiff, TIFFTAG_PAGENAME, name.c_str());
    } else {
        ok = ok && TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    }
    if (photometric == PHOTOMETRIC_PALETTE) ok = ok && WriteColorMap(tiff, *this, bitsPerSample);
    const std::uint16_t compression = ChooseCompression(bitsPerPixel);
    ok = ok && TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // The quality comes from the image's CompressionQuality, and JPEG pages get 8 rows per strip
    // in place of 1.
    if (compression == COMPRESSION_JPEG) {
        ok = ok && TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, static_cast<int>(CompressionQuality())) &&
             TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8u);
    }
    if (!ok) return false;

    // Bytes per written line: width 10 at 1 bit gives (10 + 7) / 8 = 2; 24-bit with alpha at width
    // 10 gives 10 × 8 × 4 / 8 = 40.
    const std::int64_t lineBytes = (std::int64_t{width} * bitsPerSample * samples + 7) / 8;
    // A line size libtiff computes differently from the one BuildLine fills stops the write before
    // any scanline is handed over.
    if (static_cast<std::int64_t>(TIFFScanlineSize64(tiff)) != lineBytes) return false;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
    for (int row = 0; row < height; ++row) {
        // File row 0 is the top, which is the image's last stored row, so rows are taken from
        // height - 1 down to 0.
        BuildLine(*this, height - 1 - row, withAlpha, line.data(), lineBytes);
        if (TIFFWriteScanline(tiff, line.data(), static_cast<std::uint32_t>(row), 0) < 0) return false;
    }
    return true;
}

// The file is built in memory and copied out whole: libtiff reads back the directories it
// links, which a stream opened only for writing cannot give it.
bool TiffCodec::WritePages(ImageStream* stream, RasterImage** images, int count, bool multipage) {
    // The staging stream is memory, opened for reading and writing, so libtiff can seek back over
    // what it has written.
    ImageStream staging(StreamKind::Memory);
    if (staging.Open("", "w+b") == nullptr) return Fail(kInitFailed);
    TiffFile file = OpenTiffStream(&staging, "w");
    if (!file) return Fail(kInitFailed);
    for (int i = 0; i < count; ++i) {
        if (images[i] == nullptr) return Fail(kBadImage);
        // Each image is aliased by a temporary codec so that WriteDirectory reads that image's
        // members; page numbers run from 1.
        TiffCodec page;
        page.AliasOf(images[i]);
        if (!page.WriteDirectory(file.Get(), multipage, i + 1, count)) return Fail(kSaveFailed);
        // TIFFWriteDirectory ends the current page and starts the next one.
        if (TIFFWriteDirectory(file.Get()) == 0) return Fail(multipage ? kDirectoryFailed : kSaveFailed);
    }
    // Closing flushes libtiff before the staged bytes are read, so UsedSize then covers the whole
    // file; anything short of all of it counts as a failed save.
    file.Close();
    const auto used = static_cast<std::size_t>(staging.UsedSize());
    if (stream->Write(staging.Data(), 1, used) != used) return Fail(kSaveFailed);
    return true;
}

bool TiffCodec::EncodeStream(ImageStream* stream) {
    if (stream == nullptr) return Fail(kNoStream);
    try {
        // A single page is this object passed as a one-element array; allocation failures in the
        // writer reach the catch below and become a failed save.
        RasterImage* self = this;
        return WritePages(stream, &self, 1, false);
    } catch (const std::bad_alloc&) {
        return Fail(kSaveFailed);
    }
}

bool TiffCodec::EncodeFrames(ImageStream* stream, RasterImage** images, int count) {
    if (stream == nullptr) return Fail(kNoStream);
    if (images == nullptr || count <= 0) return Fail(kNoImages);
    try {
        return WritePages(stream, images, count, true);
    } catch (const std::bad_alloc&) {
        return Fail(kSaveFailed);
    }
}

std::int64_t TiffCodec::SaveRgbByName() {
    // An empty saved path writes nothing; otherwise the count WriteTiff24 gives, width × height or
    // 0.
    if (SavedPath().empty()) return 0;
    return WriteTiff24(SavedPath().c_str(), *this);
}

}  // namespace kelvara
