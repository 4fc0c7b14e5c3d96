/*
 * Keeps an uncompressed pixel buffer whose storage is a Qt image owned by a BitmapHandle and
 * selected into a private DeviceContext, so direct byte access and block transfers work on the
 * same rows. Create builds the image and context, and Free takes them down in reverse order;
 * copying runs Create again and then copies the bytes. PixelAddress maps coordinates counted from
 * the top onto storage rows that start at the bottom. The colour operations run through
 * ForEachPixel and act only on 24- and 32-bit sections, while Draw hands a flipped copy to the
 * target context.
 */
#include "engine/DibSection.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/RasterImage.h"
#include "platform/qt/Drawing.h"

namespace kelvara {
namespace {

// PATCOPY and PATINVERT as named in the header; Fill rewrites them because the memory context's
// brush is white.
constexpr std::uint32_t kPatternCopy = 0x00F00021;
constexpr std::uint32_t kPatternInvert = 0x005A0049;

// The surface layout whose rows are exactly the section's storage rows.
QImage::Format StorageFormat(int bitsPerPixel) {
    // Any other depth gives Format_Invalid, which Create treats as failure; BGR888 keeps the bytes
    // blue, green, red, the order SetPixel and GetPixel use.
    switch (bitsPerPixel) {
        case 8: return QImage::Format_Grayscale8;
        case 16: return QImage::Format_RGB555;
        case 24: return QImage::Format_BGR888;
        case 32: return QImage::Format_RGB32;
        default: return QImage::Format_Invalid;
    }
}

// Keeps colour arithmetic in byte range: 300 becomes 255 and -20 becomes 0.
std::uint8_t ClampByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Rounds the mean of the first three bytes: (10, 20, 31) gives 61 / 3 + 0.5 = 20.83, stored as 20;
// the fourth byte of a 32-bit pixel plays no part.
std::uint8_t GrayLevel(const std::uint8_t* pixel) {
    return ClampByte(static_cast<int>((pixel[0] + pixel[1] + pixel[2]) / 3.0 + 0.5));
}

}  // namespace

DibSection::DibSection() = default;

DibSection::DibSection(const DibSection& other) { CopyFrom(other); }

DibSection& DibSection::operator=(const DibSection& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

DibSection::~DibSection() { Free(); }

void DibSection::Create(int width, int height, int bitsPerPixel) {
    // Freeing first means a section created again at another size never keeps the old storage or
    // context.
    Free();
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    // Pitch in pixels, the width rounded up to a multiple of 4: width 5 gives (40 + 31) & ~31 =
    // 64, then / 8 = 8; 64-bit arithmetic keeps a huge width from overflowing before the checks
    // below.
    rowPitch_ = static_cast<std::int32_t>(((std::int64_t{width} * 8 + 31) & ~std::int64_t{31}) / 8);
    header_.biSize = sizeof(BITMAPINFOHEADER);
    header_.biWidth = rowPitch_;
    header_.biHeight = height;
    header_.biPlanes = 1;
    header_.biBitCount = static_cast<std::uint16_t>(bitsPerPixel);
    header_.biCompression = BI_RGB;

    const QImage::Format format = StorageFormat(bitsPerPixel);
    // Bytes per storage row; because the pitch is a multiple of 4 pixels, this is a multiple of 4
    // bytes at every accepted depth, e.g. pitch 8 at 24 bits gives 24.
    const std::int64_t rowBytes = std::int64_t{rowPitch_} * bitsPerPixel / 8;
    if (format == QImage::Format_Invalid || width < 1 || height < 1 || width > kMaxImageDimension ||
        height > kMaxImageDimension || rowBytes * height > kMaxImageBytes) {
        return;
    }
    memoryContext_ = std::make_unique<DeviceContext>();
    bitmap_ = std::make_unique<BitmapHandle>();
    // Set directly: the handle's constructor would widen 8- and 16-bit layouts to 32 bits.
    // The surface's rows are the storage rows, bottom row first, so the surface holds the
    // picture upside down; Draw turns it the right way up.
    QImage& storage = bitmap_->Image();
    storage = QImage(rowPitch_, height, format);
    // PixelAddress assumes rows lie exactly rowBytes apart, so a surface that was not allocated or
    // has other line padding is dropped and pixels_ stays null.
    if (storage.isNull() || storage.bytesPerLine() != rowBytes) {
        bitmap_.reset();
        return;
    }
    // The zero fill also sets the padding at the end of each row, which stays zero afterwards.
    storage.fill(0);
    pixels_ = storage.bits();
    // The context's previous bitmap is kept so that Free can select it back before bitmap_ is
    // destroyed.
    oldBitmap_ = memoryContext_->SelectBitmap(bitmap_.get());
}

void DibSection::Free() {
    // Deselect first, so the context no longer holds bitmap_ when the next lines release it.
    if (memoryContext_ != nullptr) memoryContext_->SelectBitmap(oldBitmap_);
    oldBitmap_ = nullptr;
    bitmap_.reset();
    memoryContext_.reset();
    pixels_ = nullptr;
    width_ = height_ = 0;
    rowPitch_ = 0;
    header_ = BITMAPINFOHEADER{};
    bitsPerPixel_ = 0;
}

void DibSection::CopyFrom(const DibSection& other) {
    // Without this check, Free would erase the very pixels that are to be copied.
    if (&other == this) return;
    Free();
    if (!other.IsValid()) return;
    // Create gives the same pitch as the source, so one memcpy of the whole storage, padding
    // included, is enough; if Create fails, this section stays empty.
    Create(other.width_, other.height_, other.bitsPerPixel_);
    if (!IsValid()) return;
    std::memcpy(pixels_, other.pixels_,
                static_cast<std::size_t>(std::int64_t{height_} * rowPitch_ * bitsPerPixel_ / 8));
}

std::uint8_t* DibSection::PixelAddress(int x, int y) const {
    // Storage starts at the bottom row, so y counted from the top becomes row height - y - 1: with
    // height 4 and pitch 8 at 24 bits, (2, 0) is index 2 + 3 * 8 = 26, byte 78. There is no bounds
    // check here.
    const std::int64_t index = x + std::int64_t{height_ - y - 1} * rowPitch_;
    return pixels_ + index * BytesPerPixel();
}

// The casts turn a negative coordinate into a very large unsigned value, so one comparison rejects
// both negative and too-large values.
void DibSection::SetPixel(int x, int y, COLORREF color) {
    // Writing three colour bytes is only sound where a pixel has at least three.
    if (!HasColorPixels() || static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(height_)) {
        return;
    }
    std::uint8_t* pixel = PixelAddress(x, y);
    // On a 32-bit section the fourth byte keeps whatever it held.
    pixel[0] = BlueOf(color);
    pixel[1] = GreenOf(color);
    pixel[2] = RedOf(color);
}

// color is left as it was when the pixel is outside the section or the section has no colour
// pixels.
void DibSection::GetPixel(int x, int y, COLORREF& color) const {
    if (!HasColorPixels() || static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(height_)) {
        return;
    }
    const std::uint8_t* pixel = PixelAddress(x, y);
    color = MakeColorRef(pixel[2], pixel[1], pixel[0]);
}

void DibSection::ResizeNearest(DibSection& destination, int width, int height) const {
    if (width < 1 || height < 1) return;
    if (&destination == this) {
        // Creating the destination would free the pixels being read.
        DibSection resized;
        ResizeNearest(resized, width, height);
        destination.CopyFrom(resized);
        return;
    }
    // The destination takes this section's depth; a failed Create, for example from an empty
    // source with depth 0, leaves it empty and the loops are skipped.
    destination.Create(width, height, bitsPerPixel_);
    if (!IsValid() || !destination.IsValid() || width_ == 0 || height_ == 0) return;

    const int bytesPerPixel = BytesPerPixel();
    for (int row = 0; row < height; ++row) {
        // Nearest source row by rounding: shrinking 3 rows to 2 maps row 1 to 1 * 3 / 2 + 0.5 = 2,
        // and the min stops enlargements from passing the last row; both sides are storage rows,
        // so orientation is kept.
        const int sourceRow = std::min(static_cast<int>(static_cast<double>(row) * height_ / height + 0.5), height_ - 1);
        // Rows are reached as pitch times bytes per pixel, the same layout PixelAddress uses, so
        // resizing works at 8 and 16 bits too.
        const std::uint8_t* source = pixels_ + std::int64_t{sourceRow} * rowPitch_ * bytesPerPixel;
        std::uint8_t* target = destination.pixels_ + std::int64_t{row} * destination.rowPitch_ * bytesPerPixel;
        for (int column = 0; column < width; ++column) {
            const int sourceColumn =
                std::min(static_cast<int>(static_cast<double>(column) * width_ / width + 0.5), width_ - 1);
            std::memcpy(target + std::int64_t{column} * bytesPerPixel, source + std::int64_t{sourceColumn} * bytesPerPixel,
                        static_cast<std::size_t>(bytesPerPixel));
        }
    }
}

void DibSection::Draw(DeviceContext* dc, int x, int y) const {
    if (dc == nullptr || !IsValid()) return;
    // The storage is upside down, so a vertically mirrored copy is drawn and the section itself
    // stays unchanged.
    BitmapHandle upright(bitmap_->Image().mirrored(false, true));
    DeviceContext source;
    source.SelectBitmap(&upright);
    dc->BitBlt(0, 0, width_, height_, source, x, y, SRCCOPY);
    source.SelectBitmap(nullptr);
}

void DibSection::Fill(std::uint32_t rop) {
    if (!IsValid() || width_ == 0 || height_ == 0) return;
    // With a white brush, PATCOPY paints white and PATINVERT inverts the destination, so the
    // brushless equivalents are used.
    if (rop == kPatternCopy) rop = WHITENESS;
    if (rop == kPatternInvert) rop = DSTINVERT;
    memoryContext_->PatBlt(0, 0, width_, height_, rop);
}

template <typename Change>
void DibSection::ForEachPixel(Change change) {
    if (!HasColorPixels()) return;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) change(PixelAddress(x, y));
    }
}

void DibSection::ToGray() {
    // GrayLevel is evaluated before fill writes, so all three bytes take the level of the original
    // pixel.
    ForEachPixel([](std::uint8_t* pixel) { std::fill(pixel, pixel + 3, GrayLevel(pixel)); });
}

void DibSection::AdjustBrightness(std::int32_t offset) {
    // Clamping keeps pixel + change inside int for any offset; beyond ±255 every byte would end at
    // 0 or 255 anyway.
    const int change = std::clamp(offset, -255, 255);
    ForEachPixel([change](std::uint8_t* pixel) {
        for (int channel = 0; channel < 3; ++channel) pixel[channel] = ClampByte(pixel[channel] + change);
    });
}

void DibSection::EqualizeHistogram() {
    if (!HasColorPixels()) return;
    std::array<std::int64_t, 256> histogram{};
    ForEachPixel([&histogram](std::uint8_t* pixel) { ++histogram[GrayLevel(pixel)]; });
    const double total = static_cast<double>(std::int64_t{width_} * height_);
    std::array<int, 256> mapped{};
    std::int64_t atOrBelow = 0;
    for (int level = 0; level < 256; ++level) {
        atOrBelow += histogram[level];
        // The rounded cumulative share: with two pixels at level 0 and two at 255, level 0 maps to
        // 255 * 0.5 + 0.5 = 128 and level 255 maps to 255.
        mapped[level] = static_cast<int>(255.0 * (static_cast<double>(atOrBelow) / total) + 0.5);
    }
    ForEachPixel([&mapped](std::uint8_t* pixel) {
        const int gray = GrayLevel(pixel);
        // All three bytes move by the same amount, so in that example (0, 0, 0) becomes (128, 128,
        // 128); clamping can cut the shift for single bytes.
        const int shift = mapped[gray] - gray;
        for (int channel = 0; channel < 3; ++channel) pixel[channel] = ClampByte(pixel[channel] + shift);
    });
}

}  // namespace kelvara
