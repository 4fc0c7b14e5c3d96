#include "imaging/PngCodec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/DecodeMemory.h"
#include "imaging/ImageStream.h"

// libpng reports errors by longjmp. Every function below that calls setjmp keeps only
// trivially destructible locals and returns at once when the jump arrives; the libpng
// structures and every buffer are owned by callers outside the jump, so nothing is skipped.

namespace kelvara {
namespace {

constexpr const char* kCreateFailed = "Failed to create PNG structure";
constexpr const char* kInfoFailed = "Failed to initialize PNG info structure";
constexpr const char* kReadFailed = "Error reading PNG file";
constexpr const char* kWriteFailed = "Error saving PNG file";

constexpr png_alloc_size_t kLargestChunk = 8 * 1024 * 1024;
// The ancillary chunks libpng knows and the codec has no use for, five bytes each.
constexpr png_byte kSkippedChunks[] = "cHRM\0gAMA\0iCCP\0sBIT\0sRGB\0hIST\0pHYs\0sPLT\0tIME\0tEXt\0zTXt\0iTXt\0oFFs\0pCAL\0sCAL\0eXIf";
constexpr int kSkippedChunkCount = 16;

// The light grey that alpha is composited over when the file names no background.
constexpr int kDefaultBackgroundLevel = 192;
// Deflate never gives more than 1032 bytes for one byte of its stream.
constexpr std::int64_t kLargestDeflateRatio = 1032;

// The stream libpng reads, and whether a read found its end.
struct PngInput {
    ImageStream* stream = nullptr;
    bool ranOut = false;
};

void PngStreamRead(png_structp png, png_bytep data, std::size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (input->stream->Read(data, 1, length) != length) {
        input->ranOut = true;
        png_error(png, "Read Error");
    }
}

void PngStreamWrite(png_structp png, png_bytep data, std::size_t length) {
    auto* stream = static_cast<ImageStream*>(png_get_io_ptr(png));
    if (stream->Write(data, 1, length) != length) png_error(png, "Write Error");
}

void PngStreamFlush(png_structp png) {
    auto* stream = static_cast<ImageStream*>(png_get_io_ptr(png));
    if (stream->Flush() != 0) png_error(png, "Flush Error");
}

// The codec reports its own fixed texts, so libpng's messages are not printed.
[[noreturn]] void PngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuietWarning(png_structp, png_const_charp) {}

// While reading, libpng warns where the file is corrupt but decoding goes on (a damaged
// chunk skipped, data beyond the picture); the image being decoded is then marked damaged.
void PngDamageWarning(png_structp png, png_const_charp) {
    static_cast<RasterImage*>(png_get_error_ptr(png))->MarkDamaged();
}

class PngReadHandles {
public:
    explicit PngReadHandles(RasterImage& decoded) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decoded, PngQuietError, PngDamageWarning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~PngReadHandles() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
    PngReadHandles(const PngReadHandles&) = delete;
    PngReadHandles& operator=(const PngReadHandles&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
    PngInput input;
};

class PngWriteHandles {
public:
    PngWriteHandles() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngQuietWarning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~PngWriteHandles() {
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
    PngWriteHandles(const PngWriteHandles&) = delete;
    PngWriteHandles& operator=(const PngWriteHandles&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// ---- Reading ----------------------------------------------------------------------------

// What the header says and what the chosen transformations deliver per row.
struct PngReadInfo {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int fileColorType = 0;
    int fileBitDepth = 0;
    int filePixelDepth = 0;
    bool keepsAlpha = false;
    int passes = 1;
    int bitDepth = 0;
    int channels = 0;
    std::size_t rowBytes = 0;
    png_color palette[256] = {};
    int paletteCount = 0;
    png_byte paletteAlpha[256] = {};
    int paletteAlphaCount = 0;
    bool hasBackground = false;
    png_color_16 background = {};
};

// A grey level of 0..255 in a grey file's own sample range; libpng composites grey files
// in that range and writes out-of-range levels into the neighbouring pixels' bits.
png_uint_16 GreyInFileDepth(int level, int bitDepth) {
    if (bitDepth >= 8) return static_cast<png_uint_16>(level);
    const int maximum = (1 << bitDepth) - 1;
    return static_cast<png_uint_16>((level * maximum + 127) / 255);
}

// Chooses libpng's transformations. Palette files keep their indices (tRNS becomes palette
// alpha); 8-bit RGBA and 16-bit grey+alpha keep their alpha as a plane; all other alpha and
// tRNS colours are composited over the background.
void ChooseTransformations(png_structp png, PngReadInfo& file) {
    const bool palette = file.fileColorType == PNG_COLOR_TYPE_PALETTE;
    const bool hasAlphaChannel = (file.fileColorType & PNG_COLOR_MASK_ALPHA) != 0;
    file.keepsAlpha = hasAlphaChannel && file.filePixelDepth == 32;
    if (!palette && !file.keepsAlpha) {
        if (file.hasBackground) {
            png_set_background(png, &file.background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            png_color_16 grey{};
            grey.red = grey.green = grey.blue = kDefaultBackgroundLevel;
            grey.gray = GreyInFileDepth(kDefaultBackgroundLevel, file.fileBitDepth);
            png_set_background(png, &grey, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    }
    if (file.fileBitDepth == 16) png_set_strip_16(png);
    if (file.keepsAlpha && file.fileColorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
        png_set_expand(png);
    }
}

void CopyHeaderChunks(png_structp png, png_infop info, PngReadInfo& file) {
    png_colorp palette = nullptr;
    int paletteCount = 0;
    if (png_get_PLTE(png, info, &palette, &paletteCount) != 0 && palette != nullptr) {
        file.paletteCount = std::clamp(paletteCount, 0, 256);
        std::memcpy(file.palette, palette, sizeof(png_color) * static_cast<std::size_t>(file.paletteCount));
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p transparentColour = nullptr;
    if (file.fileColorType == PNG_COLOR_TYPE_PALETTE &&
        png_get_tRNS(png, info, &alpha, &alphaCount, &transparentColour) != 0 && alpha != nullptr) {
        file.paletteAlphaCount = std::clamp(alphaCount, 0, 256);
        std::memcpy(file.paletteAlpha, alpha, static_cast<std::size_t>(file.paletteAlphaCount));
    }
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background) != 0 && background != nullptr) {
        file.hasBackground = true;
        file.background = *background;
    }
}

bool ReadPngHeader(png_structp png, png_infop info, PngInput* input, PngReadInfo* file) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, input, PngStreamRead);
    png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
    // A chunk's length field alone must not make libpng allocate gigabytes. The codec reads
    // only PLTE, tRNS and bKGD; every other chunk is skipped unread (libpng would otherwise
    // allocate and clear a buffer of the claimed length for an sPLT chunk, for one).
    png_set_chunk_malloc_max(png, kLargestChunk);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    png_read_info(png, info);
    file->width = png_get_image_width(png, info);
    file->height = png_get_image_height(png, info);
    file->fileColorType = png_get_color_type(png, info);
    file->fileBitDepth = png_get_bit_depth(png, info);
    file->filePixelDepth = file->fileBitDepth * png_get_channels(png, info);
    CopyHeaderChunks(png, info, *file);
    ChooseTransformations(png, *file);
    file->passes = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, info);
    file->bitDepth = png_get_bit_depth(png, info);
    file->channels = png_get_channels(png, info);
    file->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Whether the rest of the stream, all of it image data at best, can inflate to the pixels the
// header declares; a few damaged bytes then never get a huge picture allocated. A stream of
// unknown size passes.
bool StreamCanHoldPixels(ImageStream* stream, const PngReadInfo& file) {
    const std::int64_t size = stream->Size();
    const std::int64_t position = stream->Tell();
    if (size < 0 || position < 0) return true;
    const std::int64_t rowBytes = (std::int64_t{file.width} * file.filePixelDepth + 7) / 8;
    return (size - position) * kLargestDeflateRatio >= rowBytes * file.height;
}

// The stream stands at its end (one of unknown size never does).
bool NothingLeft(ImageStream* stream) {
    const std::int64_t size = stream->Size();
    const std::int64_t position = stream->Tell();
    return size >= 0 && position >= size;
}

// Where the delivered rows go.
struct PngRowTarget {
    RasterImage* image = nullptr;
    std::uint8_t* buffer = nullptr;  // one row as libpng delivers it
    const PngReadInfo* file = nullptr;
};

// The image's row for picture row `pictureRow` (0 = top).
std::uint8_t* ImageRowOf(RasterImage& image, int pictureRow) { return image.Row(image.Height() - 1 - pictureRow); }

// A one-channel row as the image keeps it: 2-bit pixels widened to 4 bits, the padding clear
// (it goes out with the pixels in some formats and must not carry old memory).
void FinishOneChannelRow(RasterImage& image, const PngReadInfo& file, int pictureRow) {
    std::uint8_t* destination = ImageRowOf(image, pictureRow);
    std::size_t used = file.rowBytes;
    if (file.bitDepth == 2) {
        PngCodec::ExpandTwoBitRow(destination, image.Width());
        used = static_cast<std::size_t>(image.Width() + 1) / 2;
    }
    std::memset(destination + used, 0, static_cast<std::size_t>(image.RowStride()) - used);
}

// Stores the pixels first, first + step, ... of a delivered colour row (RGB or RGBA) as
// picture row `pictureRow`: every pixel for a plain file, one pass's pixels for an interlaced
// one.
void StoreColourPixels(const PngRowTarget& target, int pictureRow, int first, int step) {
    RasterImage& image = *target.image;
    const int channels = target.file->channels;
    const int width = image.Width();
    const int row = image.Height() - 1 - pictureRow;
    std::uint8_t* destination = image.Row(row);
    std::uint8_t* alpha = channels == 4 ? image.AlphaPlane() + std::int64_t{row} * width : nullptr;
    for (int x = first; x < width; x += step) {
        const std::uint8_t* source = target.buffer + static_cast<std::size_t>(x) * channels;
        destination[3 * x] = source[2];
        destination[3 * x + 1] = source[1];
        destination[3 * x + 2] = source[0];
        if (alpha != nullptr) alpha[x] = source[3];
    }
}

void ClearRowPadding(RasterImage& image, int pictureRow) {
    const std::size_t used = static_cast<std::size_t>(image.Width()) * 3;
    std::memset(ImageRowOf(image, pictureRow) + used, 0, static_cast<std::size_t>(image.RowStride()) - used);
}

// An interlaced file is read pass by pass into the picture itself. One-channel rows are laid
// out as libpng delivers them, so libpng combines each pass straight into them; colour rows
// arrive one at a time and their pass's pixels are stored. Either way the decoder holds a
// row, never a second picture.
void ReadInterlacedRows(png_structp png, const PngRowTarget& target) {
    RasterImage& image = *target.image;
    const PngReadInfo& file = *target.file;
    const int height = static_cast<int>(file.height);
    const bool oneChannel = file.channels == 1;
    for (int pass = 0; pass < file.passes; ++pass) {
        for (int row = 0; row < height; ++row) {
            if (oneChannel) {
                std::uint8_t* destination = ImageRowOf(image, row);
                // The first pass starts every row from nothing: libpng fills in only the pass's
                // pixels and keeps the bits after the last one as it finds them.
                if (pass == 0) std::memset(destination, 0, static_cast<std::size_t>(image.RowStride()));
                png_read_row(png, destination, nullptr);
                continue;
            }
            png_read_row(png, target.buffer, nullptr);
            if (PNG_ROW_IN_INTERLACE_PASS(row, pass)) {
                StoreColourPixels(target, row, PNG_PASS_START_COL(pass), PNG_PASS_COL_OFFSET(pass));
            }
        }
    }
    for (int row = 0; row < height; ++row) {
        if (oneChannel) {
            FinishOneChannelRow(image, file, row);
        } else {
            ClearRowPadding(image, row);
        }
    }
}

bool ReadPngRows(png_structp png, const PngRowTarget* target) {
    if (setjmp(png_jmpbuf(png))) return false;
    const PngReadInfo& file = *target->file;
    RasterImage& image = *target->image;
    const int height = static_cast<int>(file.height);
    if (file.passes != 1) {
        ReadInterlacedRows(png, *target);
    } else if (file.channels == 1) {
        for (int row = 0; row < height; ++row) {
            // libpng keeps the bits after a row's last pixel as it finds them.
            std::memset(ImageRowOf(image, row), 0, static_cast<std::size_t>(image.RowStride()));
            png_read_row(png, ImageRowOf(image, row), nullptr);
            FinishOneChannelRow(image, file, row);
        }
    } else {
        for (int row = 0; row < height; ++row) {
            png_read_row(png, target->buffer, nullptr);
            StoreColourPixels(*target, row, 0, 1);
            ClearRowPadding(image, row);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

// The image depth for what libpng delivers, or 0 for a shape the codec does not take.
int ImageDepthFor(const PngReadInfo& file) {
    if (file.channels == 1 && file.bitDepth <= 8) return file.bitDepth == 2 ? 4 : file.bitDepth;
    if (file.channels == 3 && file.bitDepth == 8) return 24;
    if (file.channels == 4 && file.bitDepth == 8 && file.keepsAlpha) return 24;
    return 0;
}

void SetDecodedPalette(RasterImage& image, const PngReadInfo& file) {
    if (image.PaletteCount() == 0) return;
    if (file.fileColorType == PNG_COLOR_TYPE_PALETTE) {
        image.SetPaletteFromTriples(reinterpret_cast<const std::uint8_t*>(file.palette), file.paletteCount);
    } else if (file.bitDepth == 2) {
        for (std::uint8_t i = 0; i < 4; ++i) {
            const auto level = static_cast<std::uint8_t>(i * 85);
            image.SetPaletteRgba(i, level, level, level, 0);
        }
    } else {
        image.SetGrayRamp();
    }
}

void SetDecodedTransparency(RasterImage& image, const PngReadInfo& file) {
    if (file.paletteAlphaCount == 0 || image.PaletteCount() == 0) return;
    const int paletteCount = static_cast<int>(image.PaletteCount());
    const int given = std::min(paletteCount, file.paletteAlphaCount);
    for (int i = 0; i < given; ++i) {
        RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        entry.rgbReserved = file.paletteAlpha[i];
        image.SetPaletteQuad(static_cast<std::uint8_t>(i), entry);
    }
    if (file.paletteAlphaCount == 1 && file.paletteAlpha[0] == 0) {
        image.SetTransparentIndex(0);
        return;
    }
    image.Attributes().paletteAlpha = 1;
    for (int i = given; i < paletteCount; ++i) {
        RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        entry.rgbReserved = 255;
        image.SetPaletteQuad(static_cast<std::uint8_t>(i), entry);
    }
}

// A fully opaque file with its own background: the colour is kept for later compositing.
void KeepFileBackground(RasterImage& image, const PngReadInfo& file) {
    if (!file.keepsAlpha || !file.hasBackground) return;
    const bool grey = (file.fileColorType & PNG_COLOR_MASK_COLOR) == 0;
    const int shift = file.fileBitDepth == 16 ? 8 : 0;
    auto level = [&](png_uint_16 value) { return static_cast<std::uint8_t>((grey ? file.background.gray : value) >> shift); };
    RGBQUAD& background = image.Attributes().backgroundColor;
    background.rgbRed = level(file.background.red);
    background.rgbGreen = level(file.background.green);
    background.rgbBlue = level(file.background.blue);
}

// The codec's row buffer: one delivered colour row with libpng's customary slack. Interlaced
// or not, the picture is the only whole-picture block the decoder holds.
std::int64_t BufferBytes(const PngReadInfo& file) { return static_cast<std::int64_t>(file.rowBytes) + 10; }

// Whether the header describes pixels the decoder makes: a shape the codec takes and data
// enough behind it to fill the picture.
bool HeaderIsDecodable(ImageStream* stream, const PngReadInfo& file) {
    return ImageDepthFor(file) != 0 && StreamCanHoldPixels(stream, file);
}

// The decoder's header step: libpng reads every chunk before the image data.
bool ReadHeaderStep(PngReadHandles& handles, RasterImage& image, ImageStream* stream, PngReadInfo& file) {
    if (handles.png == nullptr) {
        image.SetErrorText(kCreateFailed);
        return false;
    }
    if (handles.info == nullptr) {
        image.SetErrorText(kInfoFailed);
        return false;
    }
    handles.input.stream = stream;
    if (!ReadPngHeader(handles.png, handles.info, &handles.input, &file) || !HeaderIsDecodable(stream, file)) {
        image.SetErrorText(kReadFailed);
        return false;
    }
    return true;
}

// The picture the header declares, with its alpha plane.
std::int64_t PictureBytesOf(const PngReadInfo& file) {
    const std::int64_t pixels = std::int64_t{file.width} * file.height;
    return DibRowBytes(file.width, ImageDepthFor(file)) * file.height + (file.keepsAlpha ? pixels : 0);
}

// Whether the pixel block is one a picture may hold.
bool FitsOnePicture(const PngReadInfo& file) {
    return DibRowBytes(file.width, ImageDepthFor(file)) * file.height <= kMaxImageBytes;
}

bool DecodePng(RasterImage& image, ImageStream* stream) {
    PngReadHandles handles(image);
    auto file = std::make_unique<PngReadInfo>();
    if (!ReadHeaderStep(handles, image, stream, *file)) return false;
    const int depth = ImageDepthFor(*file);
    const auto width = static_cast<int>(file->width);
    const auto height = static_cast<int>(file->height);
    if (!FitsOnePicture(*file)) {
        image.SetErrorText(BeyondLimitText(PictureBytesOf(*file) + BufferBytes(*file)).c_str());
        return false;
    }
    if (image.Allocate(width, height, depth, ImageFormat::Png) == nullptr ||
        (file->keepsAlpha && !image.CreateAlphaPlane())) {
        image.SetErrorText(kReadFailed);
        return false;
    }
    SetDecodedPalette(image, *file);
    SetDecodedTransparency(image, *file);
    KeepFileBackground(image, *file);

    const DecodeMemoryClaim claim(BufferBytes(*file));
    if (!claim) {
        image.SetErrorText(kBeyondHeaderMemoryText);
        return false;
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(BufferBytes(*file)));
    PngRowTarget target;
    target.image = &image;
    target.buffer = buffer.data();
    target.file = file.get();
    if (!ReadPngRows(handles.png, &target)) {
        image.SetErrorText(kReadFailed);
        return false;
    }
    return true;
}

// ---- Writing ----------------------------------------------------------------------------

enum class PngLayout { Paletted, Rgb, Rgba };

// Everything the writer needs, prepared outside the jump so no allocation is lost in it.
struct PngWritePlan {
    const RasterImage* image = nullptr;
    PngLayout layout = PngLayout::Rgb;
    png_color palette[256] = {};
    int paletteCount = 0;
    png_byte transparency[256] = {};
    int transparencyCount = 0;
    // Maps a packed byte of paletted pixels to the byte written (identity unless the
    // transparent entry moves to index 0).
    std::uint8_t byteMap[256] = {};
    bool remapsIndices = false;
    const std::uint8_t* alpha = nullptr;  // Rgba: one byte per pixel, DIB row order
    std::uint8_t* rowBuffer = nullptr;
};

// A byte of packed `depth`-bit indices with indices a and b exchanged.
std::uint8_t SwapIndicesInByte(std::uint8_t byte, int depth, int a, int b) {
    const int mask = (1 << depth) - 1;
    int result = 0;
    for (int shift = 8 - depth; shift >= 0; shift -= depth) {
        int value = (byte >> shift) & mask;
        if (value == a) {
            value = b;
        } else if (value == b) {
            value = a;
        }
        result |= value << shift;
    }
    return static_cast<std::uint8_t>(result);
}

// PNG keeps a single transparent entry best at index 0 (a one-byte tRNS), so the transparent
// entry and entry 0 change places in the file; the caller's image is left as it is.
void PlanPalette(const RasterImage& image, PngWritePlan& plan) {
    plan.layout = PngLayout::Paletted;
    plan.paletteCount = static_cast<int>(image.PaletteCount());
    for (int i = 0; i < plan.paletteCount; ++i) {
        const RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        plan.palette[i] = png_color{entry.rgbRed, entry.rgbGreen, entry.rgbBlue};
    }
    for (int value = 0; value < 256; ++value) plan.byteMap[value] = static_cast<std::uint8_t>(value);

    if (image.Attributes().paletteAlpha != 0) {
        plan.transparencyCount = plan.paletteCount;
        for (int i = 0; i < plan.paletteCount; ++i) {
            plan.transparency[i] = image.GetPaletteQuad(static_cast<std::uint8_t>(i)).rgbReserved;
        }
        return;
    }
    const int transparent = image.TransparentIndex();
    if (transparent < 0 || transparent >= plan.paletteCount) return;
    plan.transparencyCount = 1;
    plan.transparency[0] = 0;
    if (transparent == 0) return;
    std::swap(plan.palette[0], plan.palette[transparent]);
    plan.remapsIndices = true;
    const int depth = image.BitsPerPixel();
    for (int value = 0; value < 256; ++value) {
        plan.byteMap[value] = SwapIndicesInByte(static_cast<std::uint8_t>(value), depth, 0, transparent);
    }
}

// A 24-bit image with a transparent index is written with alpha 0 on every pixel of its
// transparent colour, combined with the alpha plane it may have, in a plane of our own.
std::vector<std::uint8_t> TransparentColourAlpha(const RasterImage& image) {
    const int width = image.Width();
    const int height = image.Height();
    const std::size_t bytes = static_cast<std::size_t>(std::int64_t{width} * height);
    std::vector<std::uint8_t> alpha;
    if (image.HasAlphaPlane()) {
        alpha.assign(image.AlphaPlane(), image.AlphaPlane() + bytes);
    } else {
        alpha.assign(bytes, 255);
    }
    const RGBQUAD key = image.TransparentColor();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* pixel = image.Row(y);
        std::uint8_t* alphaRow = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x, pixel += 3) {
            if (pixel[0] == key.rgbBlue && pixel[1] == key.rgbGreen && pixel[2] == key.rgbRed) alphaRow[x] = 0;
        }
    }
    return alpha;
}

// Fills the row buffer with picture row `pictureRow` (0 = top) in the file's layout.
void PreparePngRow(const PngWritePlan& plan, int pictureRow) {
    const RasterImage& image = *plan.image;
    const int width = image.Width();
    const int row = image.Height() - 1 - pictureRow;
    const std::uint8_t* source = image.Row(row);
    std::uint8_t* destination = plan.rowBuffer;
    if (plan.layout == PngLayout::Paletted) {
        const int stride = image.RowStride();
        if (plan.remapsIndices) {
            for (int i = 0; i < stride; ++i) destination[i] = plan.byteMap[source[i]];
        } else {
            std::memcpy(destination, source, static_cast<std::size_t>(stride));
        }
        return;
    }
    if (plan.layout == PngLayout::Rgb) {
        for (int x = 0; x < width; ++x, source += 3, destination += 3) {
            destination[0] = source[2];
            destination[1] = source[1];
            destination[2] = source[0];
        }
        return;
    }
    const std::uint8_t* alpha = plan.alpha + std::int64_t{row} * width;
    const int alphaMax = image.Attributes().alphaMax;
    for (int x = 0; x < width; ++x, source += 3, destination += 4) {
        destination[0] = source[2];
        destination[1] = source[1];
        destination[2] = source[0];
        destination[3] = static_cast<std::uint8_t>(alpha[x] * alphaMax / 255);
    }
}

bool WritePng(png_structp png, png_infop info, ImageStream* stream, const PngWritePlan* plan) {
    if (setjmp(png_jmpbuf(png))) return false;
    const RasterImage& image = *plan->image;
    const auto width = static_cast<png_uint_32>(image.Width());
    const auto height = static_cast<png_uint_32>(image.Height());
    png_set_write_fn(png, stream, PngStreamWrite, PngStreamFlush);
    switch (plan->layout) {
        case PngLayout::Paletted:
            png_set_IHDR(png, info, width, height, image.BitsPerPixel(), PNG_COLOR_TYPE_PALETTE,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_PLTE(png, info, plan->palette, plan->paletteCount);
            if (plan->transparencyCount > 0) {
                png_set_tRNS(png, info, plan->transparency, plan->transparencyCount, nullptr);
            }
            break;
        case PngLayout::Rgb:
            png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            break;
        case PngLayout::Rgba:
            png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            break;
    }
    png_write_info(png, info);
    for (png_uint_32 row = 0; row < height; ++row) {
        PreparePngRow(*plan, static_cast<int>(row));
        png_write_row(png, plan->rowBuffer);
    }
    png_write_end(png, info);
    return true;
}

bool EncodePng(RasterImage& codec, ImageStream* stream) {
    const RasterImage& image = codec;
    if (!image.HasPixels()) {
        codec.SetErrorText(kWriteFailed);
        return false;
    }
    PngWriteHandles handles;
    if (handles.png == nullptr) {
        codec.SetErrorText(kCreateFailed);
        return false;
    }
    if (handles.info == nullptr) {
        codec.SetErrorText(kInfoFailed);
        return false;
    }
    auto plan = std::make_unique<PngWritePlan>();
    plan->image = &image;
    std::vector<std::uint8_t> ownAlpha;
    if (image.BitsPerPixel() < 24) {
        PlanPalette(image, *plan);
    } else if (image.TransparentIndex() >= 0) {
        ownAlpha = TransparentColourAlpha(image);
        plan->layout = PngLayout::Rgba;
        plan->alpha = ownAlpha.data();
    } else if (image.GetColorType() == ColorType::RgbAlpha && image.HasAlphaPlane()) {
        plan->layout = PngLayout::Rgba;
        plan->alpha = image.AlphaPlane();
    }
    const std::size_t rowBytes = std::max<std::size_t>(static_cast<std::size_t>(image.RowStride()),
                                                       static_cast<std::size_t>(image.Width()) * 4);
    std::vector<std::uint8_t> rowBuffer(rowBytes + 10);
    plan->rowBuffer = rowBuffer.data();
    if (!WritePng(handles.png, handles.info, stream, plan.get())) {
        codec.SetErrorText(kWriteFailed);
        return false;
    }
    return true;
}

}  // namespace

std::optional<ImageHeader> PngCodec::ReadHeader(ImageStream* stream, bool* endsBeforeData) {
    if (endsBeforeData != nullptr) *endsBeforeData = false;
    if (stream == nullptr) return std::nullopt;
    RasterImage errors(ImageFormat::Png);
    PngReadHandles handles(errors);
    auto file = std::make_unique<PngReadInfo>();
    const bool read = ReadHeaderStep(handles, errors, stream, *file);
    // libpng stops right after the first image data chunk's type: a stream that ends in the
    // chunks before it, or right there, holds no byte of the picture.
    const bool headerRead = file->width != 0;
    if (endsBeforeData != nullptr) *endsBeforeData = handles.input.ranOut || (!read && headerRead && NothingLeft(stream));
    // The decoder refuses a picture beyond what one picture may hold before its pixels.
    if (!read || !FitsOnePicture(*file)) return std::nullopt;
    ImageHeader header;
    header.size = SIZE{static_cast<std::int32_t>(file->width), static_cast<std::int32_t>(file->height)};
    header.bitsPerPixel = ImageDepthFor(*file);
    header.alpha = file->keepsAlpha;
    // The codec's row and libpng's own two rows beside it, interlaced or not.
    header.decoderBytes = BufferBytes(*file) + 2 * static_cast<std::int64_t>(file->rowBytes);
    return header;
}

bool PngCodec::DecodeStream(ImageStream* stream) {
    if (stream == nullptr) {
        SetErrorText(kReadFailed);
        return false;
    }
    try {
        return DecodePng(*this, stream);
    } catch (...) {
        // Only memory can run out here.
        FreeStorage();
        SetErrorText(kReadFailed);
        return false;
    }
}

bool PngCodec::EncodeStream(ImageStream* stream) {
    if (stream == nullptr) return false;
    try {
        return EncodePng(*this, stream);
    } catch (...) {
        SetErrorText(kWriteFailed);
        return false;
    }
}

void PngCodec::ExpandTwoBitRow(std::uint8_t* row, int width) {
    if (row == nullptr || width <= 0) return;
    // From the last pair of pixels down: byte j of the result holds pixels 2j and 2j + 1,
    // which sit in byte j / 2 of the source, never after byte j, and both are read before
    // byte j is written.
    for (int pair = (width - 1) / 2; pair >= 0; --pair) {
        const int first = pair * 2;
        const int high = (row[first / 4] >> (6 - 2 * (first % 4))) & 3;
        const int low = first + 1 < width ? (row[(first + 1) / 4] >> (6 - 2 * ((first + 1) % 4))) & 3 : 0;
        row[pair] = static_cast<std::uint8_t>((high << 4) | low);
    }
}

}  // namespace kelvara
