// DibSection: an uncompressed bottom-up bitmap whose pixels the program reads and writes
// directly, kept selected in a memory device context so it can also be drawn and filled with
// block transfers. Apart from the image library; the TIFF page helpers load into it.
//
// The row pitch is the width rounded up to a multiple of 4 pixels; pixel (x, y), y counted
// from the top, starts at byte (x + (height - y - 1) * pitch) * bits per pixel / 8 of Bits().
// Pixel operations act on 24- and 32-bit sections (bytes blue, green, red) and leave others
// alone. A section belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/WinTypes.h"

namespace kelvara {

class BitmapHandle;
class DeviceContext;

class DibSection {
public:
    DibSection();
    DibSection(const DibSection& other);
    DibSection& operator=(const DibSection& other);
    virtual ~DibSection();

    // Makes a zeroed section of 8, 16, 24 or 32 bits per pixel. Without success (a size
    // below 1 or too large, another depth) the section stays empty and IsValid is false.
    void Create(int width, int height, int bitsPerPixel);
    void Free();
    void CopyFrom(const DibSection& other);

    bool IsValid() const { return pixels_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint8_t* Bits() const { return pixels_; }
    int BitCount() const { return bitsPerPixel_; }
    int RowPitch() const { return rowPitch_; }
    const BITMAPINFOHEADER& Header() const { return header_; }

    // Ignored outside the section (negative coordinates included).
    void SetPixel(int x, int y, COLORREF color);
    void GetPixel(int x, int y, COLORREF& color) const;

    // Makes `destination` a nearest-pixel copy of this section at the new size; nothing for a
    // size below 1. The destination may be this section.
    void ResizeNearest(DibSection& destination, int width, int height) const;

    // Copies width x height pixels, from (x, y) of the section, to (0, 0) of the context.
    void Draw(DeviceContext* dc, int x, int y) const;
    // A pattern block transfer over the whole section with the memory context's brush (the
    // stock white one): PATCOPY (0x00F00021), PATINVERT (0x005A0049), BLACKNESS, WHITENESS
    // or DSTINVERT; other operations change nothing.
    void Fill(std::uint32_t rop);

    // Each pixel becomes its grey level: (blue + green + red) / 3, rounded.
    void ToGray();
    // Adds the offset to every colour byte, limited to 0..255.
    void AdjustBrightness(std::int32_t offset);
    // Spreads the grey levels over 0..255 by their cumulative share, moving each pixel's
    // bytes by the change of its grey level.
    void EqualizeHistogram();

private:
    int BytesPerPixel() const { return bitsPerPixel_ / 8; }
    bool HasColorPixels() const { return pixels_ != nullptr && (bitsPerPixel_ == 24 || bitsPerPixel_ == 32); }
    std::uint8_t* PixelAddress(int x, int y) const;
    template <typename Change>
    void ForEachPixel(Change change);

    std::unique_ptr<BitmapHandle> bitmap_;
    BitmapHandle* oldBitmap_ = nullptr;
    std::uint8_t* pixels_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::unique_ptr<DeviceContext> memoryContext_;
    std::int32_t rowPitch_ = 0;
    BITMAPINFOHEADER header_{};
    std::int32_t bitsPerPixel_ = 0;
};

}  // namespace kelvara
