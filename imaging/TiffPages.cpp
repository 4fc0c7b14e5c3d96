/*
 * Reads and writes TIFF pages by path. Loading opens the file, selects a page and converts it to a
 * 24-bit RasterImage through libtiff's RGBA reader. Pages longer than 4096 on a side are instead
 * reduced by nearest neighbour, strip by strip, and only when they are 8-bit contiguous RGB in
 * strips. Writing builds a 24-bit RGB PackBits page through the atomic writer, and other calls
 * list pages or describe one page's tags. A RasterImage holds its rows bottom first, so every
 * reader and writer here flips rows against the file's top-first order.
 */
#include "imaging/TiffPages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "imaging/ImageStream.h"
#include "imaging/TiffCodecStream.h"
#include "platform/AtomicFile.h"

namespace kelvara {
namespace {

// Longest side of a page that LoadTiffPageScaled loads without reducing it.
constexpr std::uint32_t kLongestLoadedSide = 4096;

struct CodeName {
    std::uint32_t code;
    const char* name;
};

// Names for DescribeTiffPage, looked up by the tag's code; a code not in the table gives an empty
// name.
constexpr CodeName kCompressionNames[] = {
    {1, "NONE"},         {2, "CCITTRLE"},     {3, "CCITTFAX3 or CCITT_T4"}, {4, "CCITTFAX4 or CCITT_T6"},
    {5, "LZW"},          {6, "OJPEG"},        {7, "JPEG"},                  {8, "ADOBE_DEFLATE"},
    {32766, "NEXT"},     {32771, "CCITTRLEW"}, {32773, "PACKBITS"},        {32809, "THUNDERSCAN"},
    {32895, "IT8CTPAD"}, {32896, "IT8LW"},    {32897, "IT8MP"},             {32898, "IT8BL"},
    {32908, "PIXARFILM"}, {32909, "PIXARLOG"}, {32946, "DEFLATE"},          {32947, "DCS"},
    {34661, "JBIG"},     {34676, "SGILOG"},   {34677, "SGILOG24"},          {34712, "JP2000"},
};

constexpr CodeName kPhotometricNames[] = {
    {0, "MINISWHITE"}, {1, "MINISBLACK"}, {2, "RGB"},    {3, "PALETTE"},    {4, "MASK"},   {5, "SEPARATED"},
    {6, "YCBCR"},      {8, "CIELAB"},     {9, "ICCLAB"}, {10, "ITULAB"},    {32844, "LOGL"}, {32845, "LOGLUV"},
};

template <std::size_t N>
const char* NameOf(const CodeName (&table)[N], std::uint32_t code) {
    for (const CodeName& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return "";
}

// Opens the file and selects the page; an empty TiffFile when either fails, so a missing
// page never reads as the page selected before.
TiffFile OpenPage(const char* path, std::uint16_t page) {
    // TIFFSetDirectory counts pages from 0, and closing leaves the TiffFile empty so that callers
    // see the failure through its bool.
    if (path == nullptr) return TiffFile();
    TiffFile file = OpenTiffPath(path, "r");
    if (file && TIFFSetDirectory(file.Get(), page) == 0) file.Close();
    return file;
}

struct PageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A missing tag leaves its field at 0, which every caller takes as an unusable page.
PageSize ReadPageSize(TIFF* tiff) {
    PageSize size;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &size.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &size.height);
    return size;
}

// Whether a 24-bit image of the size may be allocated, with `bytesPerPixel` for a work raster.
bool FitsImage(std::uint32_t width, std::uint32_t height, int bytesPerPixel) {
    // The product uses 64 bits, so 4096 × 4096 × 4 = 67108864 bytes is compared without overflow.
    return width >= 1 && height >= 1 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
           std::int64_t{width} * height * bytesPerPixel <= kMaxImageBytes;
}

// A colour composited on black. libtiff's reader gives colours multiplied by their alpha
// already (it multiplies unassociated alpha itself), so that is the colour, kept within its
// alpha for files whose associated colours are not.
std::uint8_t OverBlack(std::uint32_t color, std::uint32_t alpha) {
    // Keeps the colour within its alpha: colour 200 with alpha 100 gives 100, colour 50 with alpha
    // 100 stays 50.
    return static_cast<std::uint8_t>(std::min(color, alpha));
}

// Fills one TIFF line of width × 3 bytes (red, green, blue) from storage row `row`.
using RgbLineSource = std::function<void(int row, std::uint8_t* line)>;

// Writes the page into the stream; false when anything could not be written.
bool WriteRgbPage(ImageStream& stream, int width, int height, const RgbLineSource& source) {
    // Opened over the caller's stream, so closing the TIFF leaves that stream open for the flush
    // below.
    TiffFile file = OpenTiffStream(&stream, "w");
    if (!file) return false;
    TIFF* tiff = file.Get();
    const bool tagged = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
                        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
                        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
                        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS) &&
                        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
                        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
                        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1u) &&
                        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE) &&
                        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (!tagged) return false;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 3);
    for (int row = 0; row < height; ++row) {
        // Cleared for every row, so bytes a source leaves unset are written as black.
        std::fill(line.begin(), line.end(), 0);
        // File row 0 takes storage row height - 1, the top of the picture.
        source(height - row - 1, line.data());
        if (TIFFWriteScanline(tiff, line.data(), static_cast<std::uint32_t>(row), 0) < 0) return false;
    }
    // Written here rather than by the close, which could not report a failure.
    if (TIFFWriteDirectory(tiff) == 0) return false;
    file.Close();
    // The close writes through libtiff alone; the flush and the stream's error flag report whether
    // the bytes reached the file.
    return stream.Flush() == 0 && stream.HasError() == 0;
}

// Like every writer of the program, through the atomic writer: the file at the path is the
// old one or the whole new page, never a page cut short over a photo.
std::int64_t WriteRgbTiff(const char* path, int width, int height, const RgbLineSource& source) {
    // Returns 0 whenever nothing is written; the size limits match those the loaders apply.
    if (path == nullptr || width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
        return 0;
    }
    AtomicFile replacement;
    if (!replacement.Open(path)) return 0;
    std::FILE* file = replacement.Stream();
    if (file == nullptr) return 0;
    ImageStream stream(file);
    if (!WriteRgbPage(stream, width, height, source) || !replacement.Commit()) return 0;
    // The pixels written: 640 × 480 gives 307200.
    return std::int64_t{width} * height;
}

}  // namespace

// Returns 1 and replaces destination only after the whole page has converted; on every failure it
// returns 0 and leaves destination as it was.
int LoadTiffPage(const char* path, RasterImage& destination, std::uint16_t page) {
    try {
        TiffFile file = OpenPage(path, page);
        if (!file) return 0;
        const PageSize size = ReadPageSize(file.Get());
        if (!FitsImage(size.width, size.height, 4)) return 0;
        // One 32-bit RGBA value per pixel, so FitsImage was checked with 4 bytes per pixel.
        std::vector<std::uint32_t> raster(std::size_t{size.width} * size.height);
        // Bottom row first, as the image stores it; a damaged strip leaves the rest readable.
        if (!TIFFReadRGBAImage(file.Get(), size.width, size.height, raster.data(), 0)) return 0;
        RasterImage loaded(static_cast<int>(size.width), static_cast<int>(size.height), 24, ImageFormat::Bmp);
        if (!loaded.HasPixels()) return 0;
        for (std::uint32_t y = 0; y < size.height; ++y) {
            const std::uint32_t* source = raster.data() + std::size_t{y} * size.width;
            std::uint8_t* target = loaded.Row(static_cast<int>(y));
            for (std::uint32_t x = 0; x < size.width; ++x, target += 3) {
                const std::uint32_t pixel = source[x];
                const std::uint32_t alpha = TIFFGetA(pixel);
                // Stored blue, green, red, the byte order of the image's 24-bit rows.
                target[0] = OverBlack(TIFFGetB(pixel), alpha);
                target[1] = OverBlack(TIFFGetG(pixel), alpha);
                target[2] = OverBlack(TIFFGetR(pixel), alpha);
            }
        }
        destination.TakeOver(loaded);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Pages that fit within kLongestLoadedSide load whole through LoadTiffPage; larger ones are
// reduced only when they are 8-bit three-sample RGB, contiguous and in strips, and any other
// layout returns 0.
int LoadTiffPageScaled(const char* path, RasterImage& destination, std::uint16_t page) {
    try {
        TiffFile file = OpenPage(path, page);
        if (!file) return 0;
        TIFF* tiff = file.Get();
        const PageSize size = ReadPageSize(tiff);
        if (size.width == 0 || size.height == 0) return 0;
        if (size.width <= kLongestLoadedSide && size.height <= kLongestLoadedSide) {
            // Closed before LoadTiffPage, which opens the file itself.
            file.Close();
            return LoadTiffPage(path, destination, page);
        }

        std::uint16_t samples = 1;
        std::uint16_t bits = 1;
        std::uint16_t planar = PLANARCONFIG_CONTIG;
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (samples != 3 || bits != 8 || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff) || rowsPerStrip == 0) {
            return 0;
        }
        // The longest side becomes kLongestLoadedSide: 10000 × 5000 gives a factor of 2.4414, so
        // 4096 × 2048.
        const double factor = static_cast<double>(std::max(size.width, size.height)) / kLongestLoadedSide;
        const int width = std::max(1, static_cast<int>(std::lround(size.width / factor)));
        const int height = std::max(1, static_cast<int>(std::lround(size.height / factor)));
        const std::int64_t lineBytes = std::int64_t{size.width} * 3;
        const auto stripBytes = static_cast<std::int64_t>(TIFFStripSize64(tiff));
        if (stripBytes <= 0 || stripBytes > kMaxImageBytes) return 0;
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(stripBytes));

        RasterImage reduced(width, height, 24, ImageFormat::Bmp);
        if (!reduced.HasPixels()) return 0;
        std::int64_t loadedStrip = -1;
        std::int64_t loadedBytes = 0;
        for (int y = 0; y < height; ++y) {
            // Nearest source row and column for every target pixel, so the target is filled
            // exactly, whatever the factor.
            const auto sourceRow = static_cast<std::uint32_t>(std::int64_t{y} * size.height / height);
            // Source rows only increase with y, so each strip is read at most once while its rows
            // are sampled.
            const std::uint32_t stripIndex = TIFFComputeStrip(tiff, sourceRow, 0);
            if (stripIndex != loadedStrip) {
                // A size of -1 reads the whole strip; the last strip can be shorter, so its real
                // length is kept for the bound below.
                loadedBytes = TIFFReadEncodedStrip(tiff, stripIndex, strip.data(), -1);
                if (loadedBytes < 0) return 0;
                loadedStrip = stripIndex;
            }
            // Offset of the row within its strip: row 37 with 16 rows per strip is the strip's
            // sixth row, 5 × lineBytes in.
            const std::int64_t offset = std::int64_t{sourceRow % rowsPerStrip} * lineBytes;
            // A strip shorter than the sampled row fails the whole load rather than reading past
            // its bytes.
            if (offset + lineBytes > loadedBytes) return 0;
            const std::uint8_t* source = strip.data() + offset;
            std::uint8_t* target = reduced.Row(height - 1 - y);
            for (int x = 0; x < width; ++x, target += 3) {
                // Nearest source column x × width / target width, 3 bytes a pixel; file RGB is
                // turned into stored BGR below.
                const std::uint8_t* pixel = source + std::int64_t{x} * size.width / width * 3;
                target[0] = pixel[2];
                target[1] = pixel[1];
                target[2] = pixel[0];
            }
        }
        destination.TakeOver(reduced);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// rowPitch counts pixels, not bytes; 32-bit sources skip their fourth byte, and each pixel's first
// three bytes are blue, green, red.
std::int64_t WriteTiff24(const char* path, int width, int height, int rowPitch, int bitsPerPixel,
                         const std::uint8_t* pixels) {
    if (pixels == nullptr || (bitsPerPixel != 24 && bitsPerPixel != 32) || rowPitch < width) return 0;
    const int bytesPerPixel = bitsPerPixel / 8;
    try {
        return WriteRgbTiff(path, width, height, [&](int row, std::uint8_t* line) {
            const std::uint8_t* source = pixels + std::int64_t{row} * rowPitch * bytesPerPixel;
            for (int x = 0; x < width; ++x, source += bytesPerPixel) {
                *line++ = source[2];
                *line++ = source[1];
                *line++ = source[0];
            }
        });
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Colours come through ColorAt, so the image may be of any depth it supports.
std::int64_t WriteTiff24(const char* path, const RasterImage& image) {
    if (!image.HasPixels()) return 0;
    try {
        return WriteRgbTiff(path, image.Width(), image.Height(), [&](int row, std::uint8_t* line) {
            for (int x = 0; x < image.Width(); ++x) {
                const RGBQUAD color = image.ColorAt(x, row);
                *line++ = color.rgbRed;
                *line++ = color.rgbGreen;
                *line++ = color.rgbBlue;
            }
        });
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Appends to pages without clearing it; a directory that cannot be selected or has no size is
// skipped, so entries keep their directory index and the count added may be lower than the
// directory count.
int EnumerateTiffPages(const char* path, std::vector<TiffPageInfo>& pages) {
    if (path == nullptr) return 0;
    TiffFile file = OpenTiffPath(path, "r");
    if (!file) return 0;
    TIFF* tiff = file.Get();
    const tdir_t count = TIFFNumberOfDirectories(tiff);
    int added = 0;
    for (tdir_t index = 0; index < count; ++index) {
        if (TIFFSetDirectory(tiff, index) == 0) continue;
        const PageSize size = ReadPageSize(tiff);
        if (size.width == 0 || size.height == 0) continue;
        std::uint16_t bits = 1;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        pages.push_back({size.width, size.height, index, bits, "image" + std::to_string(index)});
        ++added;
    }
    return added;
}

// The listing is used only to require at least one usable page; page 0 is then loaded by
// LoadTiffPage, which opens the file again.
std::unique_ptr<RasterImage> LoadFirstTiffPage(const std::string& path) {
    std::vector<TiffPageInfo> pages;
    if (EnumerateTiffPages(path.c_str(), pages) == 0) return nullptr;
    auto image = std::make_unique<RasterImage>();
    if (LoadTiffPage(path.c_str(), *image, 0) == 0 || !image->HasPixels()) return nullptr;
    return image;
}

void SwapRedBlue(std::uint32_t* raster, std::uint32_t width, std::uint32_t height) {
    if (raster == nullptr) return;
    auto* bytes = reinterpret_cast<std::uint8_t*>(raster);
    const std::int64_t count = std::int64_t{width} * height;
    // Swaps the first and third byte of every 4-byte pixel as laid out in memory.
    for (std::int64_t i = 0; i < count; ++i, bytes += 4) std::swap(bytes[0], bytes[2]);
}

// Appends six lines, one for each tag, or nothing when the page cannot be opened; a missing
// photometric tag has no default and stays 0, so it prints as MINISWHITE.
void DescribeTiffPage(const char* path, std::uint16_t page, StringList& lines) {
    TiffFile file = OpenPage(path, page);
    if (!file) return;
    TIFF* tiff = file.Get();
    const PageSize size = ReadPageSize(tiff);
    std::uint16_t bits = 1;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t photometric = 0;
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    lines.push_back("TIFFTAG_IMAGEWIDTH = " + std::to_string(size.width));
    lines.push_back("TIFFTAG_IMAGELENGTH = " + std::to_string(size.height));
    lines.push_back("TIFFTAG_BITSPERSAMPLE = " + std::to_string(bits));
    lines.push_back(std::string("TIFFTAG_COMPRESSION = ") + NameOf(kCompressionNames, compression));
    lines.push_back(std::string("TIFFTAG_PHOTOMETRIC = ") + NameOf(kPhotometricNames, photometric));
    lines.push_back("TIFFTAG_SAMPLESPERPIXEL = " + std::to_string(samples));
}

}  // namespace kelvara
