// TIFF files for the TIFF tests, made at test time: through libtiff's own writer (any
// compression, tiles, several pages) or byte by byte for files libtiff would not write.
#pragma once

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace kelvara::test {

struct TiffPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 8;
    std::uint16_t samples = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t orientation = 0;  // 0: no tag
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint32_t rowsPerStrip = 1;
    std::uint32_t tileSize = 0;  // 0: strips
    std::vector<std::uint16_t> colorMap;  // all reds, then greens, then blues
    std::vector<std::uint16_t> extraSamples;
    float xResolution = 0;  // 0: no resolution tags
    float yResolution = 0;
    std::uint16_t resolutionUnit = RESUNIT_INCH;
    float xPosition = 0;
    float yPosition = 0;
    // Stored lines, first line first, packed as the file holds them uncompressed; for
    // separate planes, one whole plane after another.
    std::string data;
};

inline std::int64_t LineBytes(const TiffPage& page) {
    const int samples = page.planar == PLANARCONFIG_SEPARATE ? 1 : page.samples;
    return (std::int64_t{page.width} * page.bits * samples + 7) / 8;
}

inline bool WriteTiffPage(TIFF* tiff, const TiffPage& page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, page.planar);
    if (!TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression)) return false;
    if (page.compression == COMPRESSION_JPEG && page.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (page.orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
    if (!page.colorMap.empty()) {
        const std::size_t n = page.colorMap.size() / 3;
        auto* map = const_cast<std::uint16_t*>(page.colorMap.data());
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map, map + n, map + 2 * n);
    }
    if (!page.extraSamples.empty()) {
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<int>(page.extraSamples.size()), page.extraSamples.data());
    }
    if (page.xResolution > 0) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(page.xResolution));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(page.yResolution));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
    }
    if (page.xPosition > 0) {
        TIFFSetField(tiff, TIFFTAG_XPOSITION, static_cast<double>(page.xPosition));
        TIFFSetField(tiff, TIFFTAG_YPOSITION, static_cast<double>(page.yPosition));
    }
    const std::int64_t lineBytes = LineBytes(page);
    const int planes = page.planar == PLANARCONFIG_SEPARATE ? page.samples : 1;
    if (page.tileSize == 0) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
        for (int plane = 0; plane < planes; ++plane) {
            for (std::uint32_t row = 0; row < page.height; ++row) {
                std::string line = page.data.substr((plane * std::int64_t{page.height} + row) * lineBytes, lineBytes);
                if (TIFFWriteScanline(tiff, line.data(), row, static_cast<std::uint16_t>(plane)) < 0) return false;
            }
        }
        return TIFFWriteDirectory(tiff) != 0;
    }
    // Tiles of contiguous samples at a whole number of bytes per pixel.
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tileSize);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tileSize);
    const std::int64_t pixelBytes = page.bits * page.samples / 8;
    std::string tile(static_cast<std::size_t>(TIFFTileSize(tiff)), '\0');
    for (std::uint32_t y0 = 0; y0 < page.height; y0 += page.tileSize) {
        for (std::uint32_t x0 = 0; x0 < page.width; x0 += page.tileSize) {
            std::fill(tile.begin(), tile.end(), '\0');
            for (std::uint32_t y = y0; y < std::min(page.height, y0 + page.tileSize); ++y) {
                for (std::uint32_t x = x0; x < std::min(page.width, x0 + page.tileSize); ++x) {
                    for (std::int64_t b = 0; b < pixelBytes; ++b) {
                        tile[((y - y0) * page.tileSize + (x - x0)) * pixelBytes + b] =
                            page.data[y * lineBytes + x * pixelBytes + b];
                    }
                }
            }
            if (TIFFWriteTile(tiff, tile.data(), x0, y0, 0, 0) < 0) return false;
        }
    }
    return TIFFWriteDirectory(tiff) != 0;
}

// The bytes of a file holding the pages in order.
inline std::string MakeTiff(const std::vector<TiffPage>& pages) {
    TempDir folder;
    const std::string path = folder / "fixture.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) return {};
    bool ok = true;
    for (const TiffPage& page : pages) ok = ok && WriteTiffPage(tiff, page);
    TIFFClose(tiff);
    return ok ? ReadFile(path) : std::string();
}

inline std::string MakeTiff(const TiffPage& page) { return MakeTiff(std::vector<TiffPage>{page}); }

// One IFD entry of a hand-made file: a SHORT (3) or LONG (4) value held in the entry.
struct TiffTag {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t value;
};

// A little-endian file whose only directory stands right after the 8-byte header, followed
// by the pixel data; the entries "StripOffsets" (273) and "StripByteCounts" (279) are added
// for one strip holding `data`. Cutting such a file short cuts its pixels, not its directory.
inline std::string HandMadeTiff(std::vector<TiffTag> tags, const std::string& data) {
    const std::uint32_t entryCount = static_cast<std::uint32_t>(tags.size()) + 2;
    const std::uint32_t dataOffset = 8 + 2 + entryCount * 12 + 4;
    tags.push_back({273, 4, dataOffset});
    tags.push_back({279, 4, static_cast<std::uint32_t>(data.size())});
    std::sort(tags.begin(), tags.end(), [](const TiffTag& a, const TiffTag& b) { return a.tag < b.tag; });
    std::string bytes = std::string("II*\0", 4);
    auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(8, 4);
    put(entryCount, 2);
    for (const TiffTag& entry : tags) {
        put(entry.tag, 2);
        put(entry.type, 2);
        put(1, 4);
        put(entry.value, 4);
    }
    put(0, 4);
    return bytes + data;
}

}  // namespace kelvara::test
