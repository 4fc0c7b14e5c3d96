// Packed device-independent bitmaps and .bmp files.
//
// A packed DIB block holds, in order, a 40-byte BITMAPINFOHEADER, the colour table and the
// pixel rows (bottom-up, each padded to a multiple of 4 bytes). DdbToDib makes one of a
// drawing-layer bitmap (a rendered picture, a thumbnail) and WriteBmpFile writes it behind a
// 14-byte file header; SaveBitmapToBmpFile does both for a path. PackedDib holds a block read
// from a .bmp file and paints it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/WinTypes.h"

namespace kelvara {

class BitmapHandle;
class DeviceContext;

// A packed DIB block; empty means none.
using PackedDibBlock = std::vector<std::uint8_t>;

struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
};

// A logical palette: always 256 entries, so an index can never reach past it.
struct LogicalPalette {
    std::uint16_t version = 0x300;
    std::uint16_t count = 256;
    std::array<PaletteEntry, 256> entries{};
};

// The block of a bitmap in BI_RGB (the only compression it makes; anything else gives none).
// Bitmaps of 1 or 8 bits keep their pixel indices and get a colour table of 2^bits entries:
// the palette's when one is given, else the bitmap's own colours; 16-bit (and other
// 9..24-bit) bitmaps become 24-bit; deeper ones 32-bit with the fourth byte 0. None for a
// null bitmap or one too large to hold.
PackedDibBlock DdbToDib(const BitmapHandle& bitmap, std::uint32_t compression, const LogicalPalette* palette);

// The file header and the whole block. False for an empty or inconsistent block and when a
// write fails.
bool WriteBmpFile(std::FILE* file, const PackedDibBlock& block);

// WriteBmpFile into `path` through the atomic writer: the old file or the whole new one. False,
// with the errno value in `error` when given, when the file cannot be made or written.
bool WriteBmpFileAtomically(const std::string& path, const PackedDibBlock& block, AtomicSync sync, int* error = nullptr);

// Writes the bitmap as a .bmp file (an existing file is replaced, through the atomic writer).
// The conversion comes first, so a bitmap that cannot be converted gives false and leaves the
// path untouched. A file that cannot be created or written raises FileException; the old
// file then stays as it was. The caller keeps the bitmap.
bool SaveBitmapToBmpFile(const std::string& path, const BitmapHandle* bitmap);

void GetBitmapSize(const BitmapHandle& bitmap, int* width, int* height);
// The rectangle of the context (logical coordinates) copied into a new bitmap of its size.
bool CaptureDcArea(const DeviceContext& dc, const RECT& rect, BitmapHandle& bitmap);
// CaptureDcArea, DdbToDib and WriteBmpFile; false when a step fails.
bool WriteDcAreaAsBmp(std::FILE* file, const DeviceContext& dc, const RECT& rect);

// A window is reached here through the drawing context of its client area; null stands for
// no window. Both give false without one.
bool CaptureWindowArea(const DeviceContext* clientArea, const RECT& rect, BitmapHandle& bitmap);
// The captured rectangle written as a .bmp file by SaveBitmapToBmpFile: nothing is created
// when there is nothing to capture, and a file that cannot be written raises FileException.
bool SaveWindowAreaAsBmp(const std::string& path, const DeviceContext* clientArea, const RECT& rect);

// A packed DIB read from a .bmp file. Everything a header claims is checked against the
// file before it is used; a file that is not a valid uncompressed (or bit-field) BMP is
// refused and leaves no block.
class PackedDib {
public:
    PackedDib() = default;
    ~PackedDib();
    PackedDib(const PackedDib&) = delete;
    PackedDib& operator=(const PackedDib&) = delete;

    void Free();
    bool LoadFile(const std::string& path);
    // Reads from the file's current position, which must be the start of the file header.
    bool Load(std::FILE* file);

    // Bytes of the pixel rows.
    std::uint32_t GetImageSize() const;
    std::uint32_t GetWidth() const;
    // Rows, also for a top-down file.
    std::uint32_t GetHeight() const;
    // Entries of the colour table: the header's count, or 2^bits up to 8 bits per pixel.
    std::uint32_t GetColorCount() const;
    const BITMAPINFOHEADER* GetHeader() const { return block_.empty() ? nullptr : &header_; }
    const std::uint8_t* GetBlock() const { return block_.empty() ? nullptr : block_.data(); }
    // Entries of 4 bytes: blue, green, red, 0.
    const std::uint8_t* GetColorTable() const;
    const std::uint8_t* GetBits() const;

    LogicalPalette CreatePalette() const;
    // Paints the source rectangle (origin at the bitmap's bottom-left, as in the file) scaled
    // onto the destination rectangle with the raster operation. A zero destination size is
    // the bitmap's size, a zero source width or height the bitmap's. A source that reaches
    // outside the bitmap is painted anyway and leaves its complaint in LastMessage.
    void Paint(DeviceContext* dc, int destX, int destY, int destWidth, int destHeight, int sourceX, int sourceY,
               int sourceWidth, int sourceHeight, std::uint32_t rop);
    bool LoadAndPaint(std::FILE* file, DeviceContext* dc, int destX, int destY, int destWidth, int destHeight,
                      int sourceX, int sourceY, int sourceWidth, int sourceHeight, std::uint32_t rop);
    // Loads, makes a device bitmap of the picture and selects it into the context; this
    // object owns the bitmap, so it must outlive the selection.
    bool LoadAsBitmap(std::FILE* file, DeviceContext* dc, SIZE* size);
    std::string TraceInfo() const;

    // The text the last failing load or doubtful paint would show the user; empty when none.
    const std::string& LastMessage() const { return lastMessage_; }

private:
    bool LoadBytes(const std::string& bytes);
    // The picture as a device bitmap for the context; null when it cannot be decoded.
    std::unique_ptr<BitmapHandle> MakeDeviceBitmap(DeviceContext* dc) const;

    PackedDibBlock block_;
    BITMAPINFOHEADER header_{};
    std::size_t colorTableOffset_ = 0;
    std::size_t bitsOffset_ = 0;
    std::unique_ptr<BitmapHandle> deviceBitmap_;
    std::string lastMessage_;
};

}  // namespace kelvara
