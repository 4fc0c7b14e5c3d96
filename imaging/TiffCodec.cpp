#include "imaging/TiffCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "imaging/DecodeMemory.h"
#include "imaging/ImageStream.h"
#include "imaging/TiffCodecStream.h"

namespace kelvara {

struct TiffPageLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowsPerStrip = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool tiled = false;
};

namespace {

constexpr const char* kOpenFailed = "Error encountered while opening TIFF file";
constexpr const char* kNoPage = "Error: page not present in TIFF file";
constexpr const char* kCorrupt = "Corrupted TIFF file!";
constexpr const char* kTooLarge = "TIFF image dimensions out of range";
constexpr const char* kNoMemory = "No space for raster buffer";

TiffPageLayout ReadPageLayout(TIFF* tiff) {
    TiffPageLayout layout;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
    TIFFGetField(tiff, TIFFTAG_ORIENTATION, &layout.orientation);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    // Absent, one strip holds every row.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &layout.rowsPerStrip);
    layout.tiled = TIFFIsTiled(tiff) != 0;
    return layout;
}

bool IsGray(const TiffPageLayout& layout) {
    return layout.photometric == PHOTOMETRIC_MINISWHITE || layout.photometric == PHOTOMETRIC_MINISBLACK;
}

// Pages whose strips copy straight into 1-, 4- or 8-bit rows. Everything else (sub-byte
// depths other than 1 and 4, extra samples, tiles, other photometrics, signed or floating
// samples, a rows-per-strip of 0) would come out as garbage and goes through libtiff's
// RGBA reader instead.
bool StripsCopyIntoRows(const TiffPageLayout& layout) {
    if (layout.tiled || layout.samples != 1 || layout.rowsPerStrip == 0) return false;
    if (layout.sampleFormat != SAMPLEFORMAT_UINT && layout.sampleFormat != SAMPLEFORMAT_VOID) return false;
    if (IsGray(layout)) {
        return layout.bits == 1 || layout.bits == 4 || layout.bits == 8 || layout.bits == 16;
    }
    return layout.photometric == PHOTOMETRIC_PALETTE && (layout.bits == 4 || layout.bits == 8);
}

int StripDepth(const TiffPageLayout& layout) {
    if (layout.bits == 1 || layout.bits == 4) return layout.bits;
    return 8;
}

// The depth the decoder gives the page.
int PageDepth(const TiffPageLayout& layout) { return StripsCopyIntoRows(layout) ? StripDepth(layout) : 24; }

// Why the decoder refuses the page before it allocates, or null.
const char* PageFault(const TiffPageLayout& layout) {
    if (layout.width == 0 || layout.height == 0) return kCorrupt;
    if (layout.width > kMaxImageDimension || layout.height > kMaxImageDimension) return kTooLarge;
    return nullptr;
}

std::int64_t PictureBytesOf(const TiffPageLayout& layout) {
    return DibRowBytes(layout.width, PageDepth(layout)) * layout.height;
}

// Orientations 5 to 8 store the picture's rows as columns: the decoder turns it a quarter.
bool TurnsAQuarter(std::uint16_t orientation) {
    return orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT;
}

// The strip or tile libtiff decodes into.
std::int64_t PieceBytes(TIFF* tiff, const TiffPageLayout& layout) {
    return static_cast<std::int64_t>(layout.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
}

// The RGBA band the reader makes from whole strips or tiles.
std::int64_t BandBytes(TIFF* tiff, const TiffPageLayout& layout) {
    std::uint32_t bandRows = layout.rowsPerStrip;
    if (layout.tiled) TIFFGetField(tiff, TIFFTAG_TILELENGTH, &bandRows);
    bandRows = std::clamp<std::uint32_t>(bandRows, 1, layout.height);
    return std::int64_t{layout.width} * bandRows * 4;
}

// What the decoder holds beside the picture of the page: the strip it copies rows from, or
// the RGBA band with the strips (each plane's, when stored apart) libtiff decodes it from;
// and, once read, the copy a flip or turn of its orientation is made in.
std::int64_t DecoderBytes(TIFF* tiff, const TiffPageLayout& layout) {
    const std::int64_t piece = PieceBytes(tiff, layout);
    std::int64_t reading = 0;
    if (StripsCopyIntoRows(layout)) {
        reading = 2 * piece;  // the decoded strip and libtiff's raw one
    } else {
        std::uint16_t planar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        reading = BandBytes(tiff, layout) + piece * ((planar == PLANARCONFIG_SEPARATE ? layout.samples : 1) + 1);
    }
    const std::int64_t pixels = std::int64_t{layout.width} * layout.height;
    const std::int64_t picture = PictureBytesOf(layout) + static_cast<std::int64_t>(sizeof(BITMAPINFOHEADER)) + 256 * 4;
    const std::int64_t turned = layout.orientation != ORIENTATION_TOPLEFT ? picture + pixels : 0;
    return std::min(std::max(reading, turned), 4 * kMaxImageBytes);
}

// The largest single block the read takes beside the picture: the strip or tile libtiff
// decodes into, or the RGBA band made from it.
std::int64_t LargestReadingBlock(TIFF* tiff, const TiffPageLayout& layout) {
    const std::int64_t piece = PieceBytes(tiff, layout);
    return StripsCopyIntoRows(layout) ? piece : std::max(piece, BandBytes(tiff, layout));
}

// A page the read cannot hold in memory: its picture beyond what one picture may hold, or a
// strip, tile or band beyond what libtiff may allocate. The text names what it would take.
std::optional<std::string> BeyondMemoryFault(TIFF* tiff, const TiffPageLayout& layout) {
    if (PictureBytesOf(layout) <= kMaxImageBytes && LargestReadingBlock(tiff, layout) <= TiffAllocationLimit()) {
        return std::nullopt;
    }
    return BeyondLimitText(PictureBytesOf(layout) + DecoderBytes(tiff, layout));
}

std::uint32_t ReadOrdered32(const std::uint8_t* bytes, bool bigEndian) {
    return bigEndian ? (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3]
                     : (std::uint32_t{bytes[3]} << 24) | (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[0];
}

// Whether a TIFF from `start` ends before its first directory is whole: the byte order, 42
// and the directory's place; there its entry count and 12 bytes an entry. False for a stream
// of unknown size and for one that is no classic TIFF.
bool EndsInFirstDirectory(ImageStream* stream, std::int64_t start) {
    const std::int64_t size = stream->Size();
    if (size < 0 || stream->Seek(start, SEEK_SET) != 0) return false;
    const std::int64_t length = size - start;
    std::uint8_t head[8];
    if (stream->Read(head, 1, sizeof head) != sizeof head) return true;
    const bool big = head[0] == 'M' && head[1] == 'M';
    if (!big && !(head[0] == 'I' && head[1] == 'I')) return false;
    if ((big ? head[3] : head[2]) != 42) return false;
    const std::int64_t directory = ReadOrdered32(head + 4, big);
    if (length < directory + 2) return true;
    std::uint8_t count[2];
    if (stream->Seek(start + directory, SEEK_SET) != 0 || stream->Read(count, 1, sizeof count) != sizeof count) {
        return true;
    }
    const int entries = big ? (count[0] << 8) | count[1] : count[0] | (count[1] << 8);
    return length < directory + 2 + 12 * std::int64_t{entries};
}

int CountPages(TIFF* tiff) {
    // libtiff has read the first directory on opening; it stops at the end of the chain,
    // at a directory it cannot read and at a loop.
    int count = 1;
    while (TIFFReadDirectory(tiff) != 0) ++count;
    return count;
}

// Integer part of a tag value, or the fallback for values that are absent or absurd.
int TagIntegerPart(double value, int fallback) {
    if (!std::isfinite(value) || value <= -1.0e6 || value >= 1.0e6) return fallback;
    return static_cast<int>(value);
}

void ReadResolution(TIFF* tiff, RasterImage& image) {
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Dots per centimetre become dots per inch, rounded: 118.11 is 300 dpi, not 299.
    auto dpi = [unit](float value, int fallback) {
        return unit == RESUNIT_CENTIMETER ? TagIntegerPart(std::round(value * 2.54), fallback)
                                          : TagIntegerPart(value, fallback);
    };
    float value = 0;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &value) && value > 0) image.SetDpiX(dpi(value, image.DpiX()));
    if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &value) && value > 0) image.SetDpiY(dpi(value, image.DpiY()));
    value = 0;
    TIFFGetField(tiff, TIFFTAG_XPOSITION, &value);
    image.Attributes().frameOffsetX = TagIntegerPart(value, 0);
    value = 0;
    TIFFGetField(tiff, TIFFTAG_YPOSITION, &value);
    image.Attributes().frameOffsetY = TagIntegerPart(value, 0);
}

// Grey pages get a ramp, palette pages their colour map (16-bit maps scaled down, 8-bit
// maps written by careless writers taken as they are).
void BuildPalette(TIFF* tiff, const TiffPageLayout& layout, RasterImage& image) {
    std::array<RGBQUAD, 256> palette{};
    const int count = static_cast<int>(image.PaletteCount());
    if (IsGray(layout)) {
        const int step = 255 / (count - 1);
        for (int i = 0; i < count; ++i) {
            const int level = layout.photometric == PHOTOMETRIC_MINISBLACK ? i * step : 255 - i * step;
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<std::uint8_t>(level);
        }
    } else {
        std::uint16_t* red = nullptr;
        std::uint16_t* green = nullptr;
        std::uint16_t* blue = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
            // libtiff holds 1 << bits entries of each channel.
            const int entries = std::min(1 << layout.bits, count);
            const bool wide = std::any_of(red, red + entries, [](std::uint16_t v) { return v >= 256; }) ||
                              std::any_of(green, green + entries, [](std::uint16_t v) { return v >= 256; }) ||
                              std::any_of(blue, blue + entries, [](std::uint16_t v) { return v >= 256; });
            auto narrow = [wide](std::uint16_t v) {
                return static_cast<std::uint8_t>(wide ? v * 255u / 65535u : v & 0xFFu);
            };
            for (int i = 0; i < entries; ++i) {
                palette[i].rgbRed = narrow(red[i]);
                palette[i].rgbGreen = narrow(green[i]);
                palette[i].rgbBlue = narrow(blue[i]);
            }
        }
    }
    image.SetPaletteFromQuads(palette.data(), count);
}

// One stored line into one image row; 16-bit samples keep their high byte.
void CopyLine(const std::uint8_t* line, std::int64_t lineBytes, int bits, std::uint32_t width,
              std::uint8_t* row, int stride) {
    if (bits == 16) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint16_t sample;
            std::memcpy(&sample, line + std::int64_t{x} * 2, 2);
            row[x] = static_cast<std::uint8_t>(sample >> 8);
        }
        return;
    }
    const std::int64_t count = std::min<std::int64_t>(lineBytes, stride);
    std::memcpy(row, line, static_cast<std::size_t>(count));
    // Bits past the last pixel are whatever the file had; the row keeps them clear.
    const int usedBits = static_cast<int>((std::int64_t{width} * bits) % 8);
    if (usedBits != 0 && count == lineBytes) row[count - 1] &= static_cast<std::uint8_t>(0xFF << (8 - usedBits));
}

// The stored picture into the image's orientation. Orientation 6 keeps the picture's top
// in its first column, so it turns clockwise; 8 counter-clockwise.
bool ApplyOrientation(RasterImage& image, std::uint16_t orientation) {
    switch (orientation) {
        case ORIENTATION_TOPRIGHT: return image.FlipHorizontal();
        case ORIENTATION_BOTRIGHT: return image.FlipVertical() && image.FlipHorizontal();
        case ORIENTATION_BOTLEFT: return image.FlipVertical();
        case ORIENTATION_LEFTTOP: return image.RotateRight90() && image.FlipHorizontal();
        case ORIENTATION_RIGHTTOP: return image.RotateRight90();
        case ORIENTATION_RIGHTBOT: return image.RotateLeft90() && image.FlipHorizontal();
        case ORIENTATION_LEFTBOT: return image.RotateLeft90();
        default: return true;
    }
}

}  // namespace

bool TiffCodec::Fail(const char* text) {
    SetErrorText(text);
    return false;
}

std::optional<ImageHeader> TiffCodec::ReadHeader(ImageStream* stream, bool* endsBeforeData) {
    if (endsBeforeData != nullptr) *endsBeforeData = false;
    if (stream == nullptr) return std::nullopt;
    const std::int64_t start = stream->Tell();
    const TiffFile file = OpenTiffStream(stream, "r");
    if (!file) {
        // libtiff reads the first directory on opening: one cut short fails the open.
        if (endsBeforeData != nullptr) *endsBeforeData = EndsInFirstDirectory(stream, start);
        return std::nullopt;
    }
    // Opening reads the first directory: page 0.
    const TiffPageLayout layout = ReadPageLayout(file.Get());
    if (PageFault(layout) != nullptr || PictureBytesOf(layout) > kMaxImageBytes) return std::nullopt;
    ImageHeader header;
    const bool turned = TurnsAQuarter(layout.orientation);
    header.size = SIZE{static_cast<std::int32_t>(turned ? layout.height : layout.width),
                       static_cast<std::int32_t>(turned ? layout.width : layout.height)};
    header.bitsPerPixel = PageDepth(layout);
    header.alpha = !StripsCopyIntoRows(layout) && layout.samples != 1 && layout.samples != 3;
    header.decoderBytes = DecoderBytes(file.Get(), layout);
    return header;
}

bool TiffCodec::DecodeStream(ImageStream* stream) {
    try {
        return Decode(stream);
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemory);
    }
}

bool TiffCodec::Decode(ImageStream* stream) {
    if (stream == nullptr) return Fail(kOpenFailed);
    TiffFile file = OpenTiffStream(stream, "r");
    if (!file) return Fail(kOpenFailed);
    TIFF* tiff = file.Get();

    const int pages = CountPages(tiff);
    if (FrameIndex() < 0 || TIFFSetDirectory(tiff, static_cast<tdir_t>(FrameIndex())) == 0) return Fail(kNoPage);

    const TiffPageLayout layout = ReadPageLayout(tiff);
    if (const char* fault = PageFault(layout)) return Fail(fault);
    if (const std::optional<std::string> fault = BeyondMemoryFault(tiff, layout)) return Fail(fault->c_str());
    const bool strips = StripsCopyIntoRows(layout);
    if (Allocate(static_cast<int>(layout.width), static_cast<int>(layout.height), PageDepth(layout),
                 ImageFormat::Tiff) == nullptr) {
        return Fail(kNoMemory);
    }
    std::memset(PixelBits(), 0, Header().biSizeImage);

    if (!(strips ? DecodeStrips(tiff, layout) : DecodeRgba(tiff, layout))) return false;
    if (file.PixelDataDamaged()) MarkDamaged();
    if (!ApplyOrientation(*this, layout.orientation)) return Fail(kNoMemory);
    Attributes().frameCount = pages;
    Attributes().transparentIndex = -1;
    ReadResolution(tiff, *this);
    return true;
}

bool TiffCodec::DecodeStrips(TIFF* tiff, const TiffPageLayout& layout) {
    BuildPalette(tiff, layout, *this);
    const std::int64_t lineBytes = (std::int64_t{layout.width} * layout.bits + 7) / 8;
    const std::int64_t stripBytes = static_cast<std::int64_t>(TIFFStripSize64(tiff));
    const std::uint32_t rowsPerStrip = std::min(layout.rowsPerStrip, layout.height);
    if (stripBytes < lineBytes * rowsPerStrip) return Fail(kCorrupt);
    const DecodeMemoryClaim claim(stripBytes);
    if (!claim) return Fail(kBeyondHeaderMemoryText);
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(stripBytes));

    const int height = Height();
    for (std::uint32_t row = 0; row < layout.height; row += rowsPerStrip) {
        const std::uint32_t rows = std::min(rowsPerStrip, layout.height - row);
        const tmsize_t wanted = static_cast<tmsize_t>(lineBytes * rows);
        const tmsize_t got = TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, row, 0), strip.data(), wanted);
        if (got < wanted) return Fail(kCorrupt);
        for (std::uint32_t k = 0; k < rows; ++k) {
            CopyLine(strip.data() + k * lineBytes, lineBytes, layout.bits, layout.width,
                     Row(height - 1 - static_cast<int>(row + k)), RowStride());
        }
    }
    return true;
}

bool TiffCodec::DecodeRgba(TIFF* tiff, const TiffPageLayout& layout) {
    RgbaBandReader reader(tiff);
    if (!reader.IsReady()) return Fail(kCorrupt);
    const bool alpha = reader.HasAlpha();
    if (alpha) {
        if (!CreateAlphaPlane()) return Fail(kNoMemory);
        std::memset(AlphaPlane(), 0, static_cast<std::size_t>(std::int64_t{Width()} * Height()));
    }
    const int height = Height();
    const std::uint32_t width = layout.width;
    auto sink = [&](std::uint32_t firstRow, std::uint32_t rowCount, const std::uint32_t* pixels) {
        for (std::uint32_t k = 0; k < rowCount; ++k) {
            const int y = height - 1 - static_cast<int>(firstRow + k);
            const std::uint32_t* source = pixels + std::int64_t{k} * width;
            std::uint8_t* target = Row(y);
            std::uint8_t* alphaRow = alpha ? AlphaPlane() + std::int64_t{y} * width : nullptr;
            for (std::uint32_t x = 0; x < width; ++x, target += 3) {
                const std::uint32_t pixel = source[x];
                target[0] = static_cast<std::uint8_t>(TIFFGetB(pixel));
                target[1] = static_cast<std::uint8_t>(TIFFGetG(pixel));
                target[2] = static_cast<std::uint8_t>(TIFFGetR(pixel));
                if (alphaRow != nullptr) alphaRow[x] = static_cast<std::uint8_t>(TIFFGetA(pixel));
            }
        }
    };
    if (!reader.Read(sink)) return Fail(kCorrupt);
    return true;
}

}  // namespace kelvara
