/*
 * Implements the storage side of RasterImage: setting defaults, allocating the packed DIB block,
 * moving, borrowing and copying storage, and keeping DPI and pels per metre in step. Every
 * constructor runs InitFields first, so the pointers and `aliasSource` are defined before
 * Allocate, CopyFrom or a load reads them. Allocate is the one place that builds the block, and it
 * keeps `header_`, the header copy inside the block, `rowStride` and `firstRow` consistent. A set
 * `aliasSource` marks borrowed storage, which Allocate, FreeStorage and CopyFrom then leave alone.
 * TakeOver moves storage and empties the source.
 */
#include "imaging/RasterImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/DecodeMemory.h"

namespace kelvara {
namespace {

// The header sits at the start of every block, and its size is also written into `biSize`.
constexpr std::uint32_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);

// Rounds up to the next stored depth: 2 becomes 4, 16 or 32 become 24, and 0 or a negative value
// becomes 1.
int MapDepth(int bpp) {
    if (bpp <= 1) return 1;
    if (bpp <= 4) return 4;
    if (bpp <= 8) return 8;
    return 24;
}

// A 24-bit block has no palette, so its PaletteBytes is 0.
std::uint32_t PaletteEntriesFor(int bpp) {
    switch (bpp) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

// Rounds to the nearest pel per metre: 72 dpi gives 720000 / 254 = 2834.65, plus 0.5, floored to
// 2835.
std::int32_t PelsPerMeter(int dpi) {
    // A damaged file's resolution may not fit the header field: it saturates.
    const double pels = std::floor(dpi * 10000.0 / 254.0 + 0.5);
    return static_cast<std::int32_t>(std::clamp(pels, double{INT32_MIN}, double{INT32_MAX}));
}

// Null means the plane is absent, either because there was none or because allocation failed.
std::uint8_t* DuplicatePlane(const std::uint8_t* plane, std::int64_t bytes) {
    if (plane == nullptr) return nullptr;
    auto* copy = static_cast<std::uint8_t*>(AllocateImageMemory(static_cast<std::size_t>(bytes)));
    if (copy != nullptr) std::memcpy(copy, plane, static_cast<std::size_t>(bytes));
    return copy;
}

// An attribute block with every field zero (not the defaults): what a source is left with
// after its storage moved away.
ImageAttributes ZeroAttributes() {
    ImageAttributes zero;
    zero.format = ImageFormat::Bmp;
    zero.transparentIndex = 0;
    zero.jpegQuality = 0;
    zero.dpiX = zero.dpiY = 0;
    zero.alphaMax = 0;
    zero.enabled = 0;
    return zero;
}

}  // namespace

// Runs before anything reads `dib_` or `aliasSource`.
RasterImage::RasterImage(ImageFormat format) { InitFields(format); }

RasterImage::RasterImage(int width, int height, int bpp, ImageFormat format) {
    InitFields(format);
    Allocate(width, height, bpp, format);
}

RasterImage::RasterImage(const RasterImage& source, bool copyPixels, bool copySelection, bool copyAlpha) {
    InitFields(source.Format());
    CopyFrom(source, copyPixels, copySelection, copyAlpha);
}

// The result of the load is not kept here.
RasterImage::RasterImage(const char* path, ImageFormat format) {
    InitFields(format);
    LoadFile(path, format);
}

RasterImage::RasterImage(std::FILE* file, ImageFormat format) {
    InitFields(format);
    DecodeFile(file, format);
}

RasterImage::RasterImage(ImageStream* stream, ImageFormat format) {
    InitFields(format);
    DecodeStream(stream, format);
}

RasterImage::RasterImage(const void* data, std::int64_t size, ImageFormat format) {
    InitFields(format);
    DecodeMemory(data, size, format);
}

RasterImage::~RasterImage() { FreeStorage(); }

// If CopyFrom refuses, as it does when this image is an alias, the image stays as it was.
RasterImage& RasterImage::operator=(const RasterImage& value) {
    if (this != &value) CopyFrom(value, true, true, true);
    return *this;
}

// Sets the pointers to null without freeing them, so it suits only an object that owns nothing
// yet.
void RasterImage::InitFields(ImageFormat format) {
    recordedWidth_ = 0;
    dib_ = nullptr;
    selection_ = nullptr;
    alpha_ = nullptr;
    header_ = BITMAPINFOHEADER{};
    header_.biSize = kInfoHeaderSize;
    attributes_ = ImageAttributes{};
    attributes_.format = format;
    attributes_.jpegQuality = 75;
    attributes_.alphaMax = 255;
    attributes_.transparentIndex = -1;
    attributes_.enabled = 1;
    // Also fills the header fields, for example 72 dpi becomes 2835 pels per metre.
    SetDpiX(72);
    SetDpiY(72);
}

void RasterImage::SetDpiX(int dpi) {
    attributes_.dpiX = dpi;
    header_.biXPelsPerMeter = PelsPerMeter(dpi);
}

void RasterImage::SetDpiY(int dpi) {
    attributes_.dpiY = dpi;
    header_.biYPelsPerMeter = PelsPerMeter(dpi);
}

void RasterImage::SetPelsPerMeter(std::int32_t horizontal, std::int32_t vertical) {
    // The inverse rounding maps 2835 to 2835 × 254 / 10000 = 72.009, which rounds to 72. The pels
    // stay exactly as given.
    const auto dpiOf = [](std::int32_t pels) { return static_cast<int>(std::floor(pels * 254.0 / 10000.0 + 0.5)); };
    attributes_.dpiX = dpiOf(horizontal);
    attributes_.dpiY = dpiOf(vertical);
    header_.biXPelsPerMeter = horizontal;
    header_.biYPelsPerMeter = vertical;
}

void RasterImage::SetErrorText(const char* text) {
    if (text == nullptr) text = "";
    // memmove: the text may be this image's own error text.
    const std::size_t length = strnlen(text, kErrorTextSize - 1);
    std::memmove(attributes_.errorText, text, length);
    attributes_.errorText[length] = '\0';
}

std::uint8_t* RasterImage::PixelBits() const {
    if (dib_ == nullptr) return nullptr;
    BITMAPINFOHEADER stored;
    // Reads `biSize` from the header copy inside the block, so the offset matches the stored
    // layout. For example, an 8-bit block puts its pixels at 40 + 1024 bytes.
    std::memcpy(&stored, dib_, sizeof stored);
    return dib_ + stored.biSize + PaletteBytes();
}

std::uint8_t* RasterImage::Allocate(int width, int height, int bpp, ImageFormat format) {
    // An alias borrows its storage; freeing or replacing it would pull pixels from under the
    // image it aliases.
    if (attributes_.aliasSource != nullptr) return nullptr;
    // Even an invalid size frees the old pixels, so a failed Allocate never leaves the old picture
    // in place.
    FreeImageMemory(dib_);
    dib_ = nullptr;

    const int depth = MapDepth(bpp);
    // The sizes are bounded before any product is formed: negative ones would overflow it.
    const bool sizeValid = width > 0 && height > 0 && width <= kMaxImageDimension &&
                           height <= kMaxImageDimension;
    // Rows are padded to 4 bytes. A width of 10 at 4 bits gives (40 + 31) >> 5 = 2 words, which is
    // 8 bytes, and a width of 3 at 24 bits gives 12 bytes.
    const std::int64_t stride = sizeValid ? ((std::int64_t{depth} * width + 31) >> 5) << 2 : 0;
    const std::int64_t pixelBytes = stride * height;
    // A 65535 × 65535 24-bit image needs a 196608-byte stride, about 12.9 GB in all, so it is
    // refused here.
    const bool valid = sizeValid && pixelBytes <= kMaxImageBytes;

    // The planes belong to the old size: they go whatever happens next.
    FreeImageMemory(selection_);
    FreeImageMemory(alpha_);
    selection_ = nullptr;
    alpha_ = nullptr;

    std::uint8_t* block = nullptr;
    if (valid) {
        // The total is the header, 4 bytes per palette entry, and the rows.
        const std::int64_t total = kInfoHeaderSize + PaletteEntriesFor(depth) * 4 + pixelBytes;
        block = static_cast<std::uint8_t*>(AllocateImageMemory(static_cast<std::size_t>(total)));
    }
    if (block == nullptr) {
        // A consistent empty image: no pixels, zero size, nothing pointing into freed memory.
        header_.biWidth = 0;
        header_.biHeight = 0;
        header_.biBitCount = 0;
        header_.biClrUsed = 0;
        header_.biSizeImage = 0;
        attributes_.rowStride = 0;
        attributes_.firstRow = nullptr;
        attributes_.colorType = ColorType::None;
        attributes_.selectionBox = RECT{};
        return nullptr;
    }

    dib_ = block;
    header_.biSize = kInfoHeaderSize;
    header_.biWidth = width;
    header_.biHeight = height;
    header_.biPlanes = 1;
    header_.biBitCount = static_cast<std::uint16_t>(depth);
    header_.biCompression = BI_RGB;
    header_.biSizeImage = static_cast<std::uint32_t>(pixelBytes);
    header_.biClrUsed = PaletteEntriesFor(depth);
    header_.biClrImportant = 0;
    attributes_.rowStride = static_cast<std::int32_t>(stride);
    attributes_.format = format;
    attributes_.colorType = depth == 24 ? ColorType::Rgb : ColorType::Paletted;
    attributes_.selectionBox = RECT{width, 0, 0, height};

    // The block needs its own header copy before PixelBits runs, because PixelBits reads `biSize`
    // from the block.
    std::memcpy(dib_, &header_, kInfoHeaderSize);
    // Palette entries start as zero until a caller sets them.
    std::memset(dib_ + kInfoHeaderSize, 0, PaletteBytes());
    attributes_.firstRow = PixelBits();
    return dib_;
}

void RasterImage::FreeStorage() {
    // An alias keeps its borrowed pointers untouched, because it owns none of them.
    if (attributes_.aliasSource != nullptr) return;
    FreeImageMemory(dib_);
    FreeImageMemory(selection_);
    FreeImageMemory(alpha_);
    dib_ = nullptr;
    selection_ = nullptr;
    alpha_ = nullptr;
    attributes_.firstRow = nullptr;
}

void RasterImage::TakeOver(RasterImage& from) {
    if (&from == this) return;
    // When this image is an alias, FreeStorage does nothing and the borrowed pointers are simply
    // replaced.
    FreeStorage();
    header_ = from.header_;
    attributes_ = from.attributes_;
    dib_ = from.dib_;
    selection_ = from.selection_;
    alpha_ = from.alpha_;

    // The source is left with null pointers, so its destructor and FreeStorage free nothing a
    // second time. Its `savedPath_` is not moved.
    from.header_ = BITMAPINFOHEADER{};
    from.attributes_ = ZeroAttributes();
    from.dib_ = nullptr;
    from.selection_ = nullptr;
    from.alpha_ = nullptr;
    recordedWidth_ = Width();
}

void RasterImage::AliasOf(RasterImage* from) {
    if (from == nullptr || from == this) return;
    // Storage this image owned would be lost under the borrowed pointers.
    FreeStorage();
    header_ = from->header_;
    attributes_ = from->attributes_;
    dib_ = from->dib_;
    selection_ = from->selection_;
    alpha_ = from->alpha_;
    savedPath_ = from->savedPath_;
    // `aliasSource` is set last, because the copied attributes hold the source's own value.
    attributes_.aliasSource = from;
}

bool RasterImage::CopyFrom(const RasterImage& source, bool copyPixels, bool copySelection, bool copyAlpha) {
    if (&source == this || attributes_.aliasSource != nullptr) return false;
    // The copy takes the error text, transparency, DPI and frame data along with everything else.
    attributes_ = source.attributes_;
    // The source may itself be an alias; the copy owns what it allocates.
    attributes_.aliasSource = nullptr;
    attributes_.firstRow = nullptr;
    header_.biXPelsPerMeter = source.header_.biXPelsPerMeter;
    header_.biYPelsPerMeter = source.header_.biYPelsPerMeter;
    if (!source.HasPixels()) {
        FreeStorage();
        header_.biWidth = header_.biHeight = 0;
        header_.biBitCount = 0;
        header_.biClrUsed = header_.biSizeImage = 0;
        attributes_.rowStride = 0;
        attributes_.colorType = ColorType::None;
        return true;
    }
    // The new block has the same size and depth as the source, so DibBytes matches for the memcpy
    // below.
    if (Allocate(source.Width(), source.Height(), source.BitsPerPixel(), source.Format()) == nullptr) {
        return false;
    }
    if (copyPixels) {
        // This copies the header and palette too, not just the rows.
        std::memcpy(dib_, source.dib_, static_cast<std::size_t>(DibBytes()));
    } else if (PaletteBytes() > 0) {
        std::memcpy(dib_ + kInfoHeaderSize, source.PaletteData(), PaletteBytes());
    }
    // One byte per pixel, computed in 64 bits because 65535 × 65535 overflows int.
    const std::int64_t planeBytes = std::int64_t{Width()} * Height();
    if (copySelection && source.selection_ != nullptr) {
        selection_ = DuplicatePlane(source.selection_, planeBytes);
        // Without a copied selection plane, the box Allocate set stays in place.
        if (selection_ != nullptr) attributes_.selectionBox = source.attributes_.selectionBox;
    }
    if (copyAlpha && source.alpha_ != nullptr) {
        alpha_ = DuplicatePlane(source.alpha_, planeBytes);
        // The colour type follows the plane, or a later PNG save would drop the alpha.
        if (alpha_ != nullptr && BitsPerPixel() == 24) attributes_.colorType = ColorType::RgbAlpha;
    }
    return true;
}

void RasterImage::CopyAttributesFrom(const RasterImage& source) {
    // This is copied even when the image has pixels.
    recordedWidth_ = source.recordedWidth_;
    // With pixels present, the attributes are left alone, because `rowStride`, `firstRow` and
    // `colorType` describe this image's own block.
    if (dib_ != nullptr) return;
    attributes_ = source.attributes_;
    attributes_.aliasSource = nullptr;
    attributes_.firstRow = nullptr;
    header_.biXPelsPerMeter = source.header_.biXPelsPerMeter;
    header_.biYPelsPerMeter = source.header_.biYPelsPerMeter;
}

}  // namespace kelvara
