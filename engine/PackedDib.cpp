/*
 * Converts between device bitmaps, packed DIB blocks (info header, colour table, rows) and .bmp
 * files. Writing goes from bitmap to block through DdbToDib, then to a stream or an atomically
 * replaced file, with a file header worked out from the block's own header. Reading goes the other
 * way: a PackedDib reads a whole file or stream under a size limit, ValidateBmpFile checks it and
 * finds the table and rows, and the object keeps the block without its file header. Paint and
 * LoadAsBitmap rebuild a file in memory from that block and decode it into a device bitmap to blit
 * from.
 */
#include "engine/PackedDib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "imaging/RasterImage.h"
#include "platform/AtomicFile.h"
#include "platform/FileException.h"
#include "platform/Text.h"
#include "platform/qt/Drawing.h"
#include "utilities/RegularFile.h"

namespace kelvara {
namespace {

// Sizes of the BMP file header, the 40-byte info header, and the three 32-bit masks that follow
// that header for BI_BITFIELDS.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kBitfieldMasksSize = 12;
// The largest file a PackedDib reads: the biggest header, masks, table and pixel block.
constexpr std::int64_t kMaxBmpFileBytes = 14 + 124 + 12 + 256 * 4 + kMaxImageBytes;

// Texts left in lastMessage_ by the loads and by Paint.
constexpr const char* kLoadProblemText = "Problem in LoadBitMapFile";
constexpr const char* kStartOutsideText = "startingPt is not in the image rectangle";
constexpr const char* kEndOutsideText = "endingPt is not in the image rectangle";

// Rounds a row up to whole 32-bit words: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes,
// and width 5 at 1 bit gives 4.
std::int64_t RowBytes(std::int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

// Lowest byte first: 0x1234 in 2 bytes is written as 0x34, 0x12.
void PutLittleEndian(std::uint8_t* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian(const std::uint8_t* in, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

// Copying avoids reading a struct from an unaligned byte buffer; callers first check that at least
// kInfoHeaderSize bytes are present.
BITMAPINFOHEADER ReadInfoHeader(const std::uint8_t* block) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, block, sizeof header);
    return header;
}

// ---- Bitmap to packed DIB -------------------------------------------------------------------

// The DIB depth of a bitmap: indices stay indices, everything else becomes 24 or 32 bits.
int DibBitsOf(const QImage& image) {
    // Any other format is chosen by depth, so a 16-bit image becomes 24 bits and one deeper than
    // 24 becomes 32.
    switch (image.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB: return 1;
        case QImage::Format_Indexed8:
        case QImage::Format_Grayscale8:
        case QImage::Format_Alpha8: return 8;
        default: return image.depth() <= 24 ? 24 : 32;
    }
}

// The bitmap in a layout whose rows can be copied into the DIB.
QImage RowsForDib(const QImage& image, int bits) {
    // The 8-bit formats already hold one byte per pixel and are used as they are; Format_Mono
    // keeps the most significant bit first, as DIB rows do.
    switch (bits) {
        case 1: return image.convertToFormat(QImage::Format_Mono);
        case 8: return image;
        case 24: return image.convertToFormat(QImage::Format_BGR888);
        default: return image.convertToFormat(QImage::Format_RGB32);
    }
}

// Colours come from the palette when one is given, otherwise from the image's table padded with
// black, otherwise from a grey ramp; with 256 entries, entry i gets level i * 255 / 255 = i. Each
// quad is blue, green, red, 0.
void WriteColourTable(std::uint8_t* table, int entries, const QImage& image, const LogicalPalette* palette) {
    for (int i = 0; i < entries; ++i) {
        QRgb colour;
        if (palette != nullptr) {
            const PaletteEntry& entry = palette->entries[static_cast<std::size_t>(i)];
            colour = qRgb(entry.red, entry.green, entry.blue);
        } else if (image.colorCount() > 0) {
            colour = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
        } else {
            // Grey images have no table: their bytes are levels.
            const int level = i * 255 / (entries - 1);
            colour = qRgb(level, level, level);
        }
        std::uint8_t* quad = table + 4 * i;
        quad[0] = static_cast<std::uint8_t>(qBlue(colour));
        quad[1] = static_cast<std::uint8_t>(qGreen(colour));
        quad[2] = static_cast<std::uint8_t>(qRed(colour));
        quad[3] = 0;
    }
}

void WriteRows(std::uint8_t* pixels, std::int64_t stride, const QImage& rows, int bits) {
    const int width = rows.width();
    const int height = rows.height();
    // Bytes of picture data per row: 4 per pixel at 32 bits, otherwise rounded up to whole bytes,
    // e.g. 1 byte for 5 pixels at 1 bit.
    const std::size_t usedBytes = static_cast<std::size_t>(bits == 32 ? 4 * std::int64_t{width} : (std::int64_t{width} * bits + 7) / 8);
    for (int r = 0; r < height; ++r) {
        // The DIB's first row is the picture's bottom one.
        const uchar* line = rows.constScanLine(height - 1 - r);
        std::uint8_t* out = pixels + r * stride;
        if (bits != 32) {
            // At 1, 8 and 24 bits the rows already have DIB byte order, so they are copied as
            // bytes and the padding up to stride is not written.
            std::memcpy(out, line, usedBytes);
            continue;
        }
        const QRgb* pixel = reinterpret_cast<const QRgb*>(line);
        // RGB32 pixels are read as words and written byte by byte, so the output order is blue,
        // green, red, 0 on any machine.
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = static_cast<std::uint8_t>(qBlue(pixel[x]));
            out[1] = static_cast<std::uint8_t>(qGreen(pixel[x]));
            out[2] = static_cast<std::uint8_t>(qRed(pixel[x]));
            out[3] = 0;
        }
    }
}

// ---- .bmp file reading ----------------------------------------------------------------------

// Where the parts of a checked block lie.
struct DibLayout {
    BITMAPINFOHEADER header;
    std::size_t colorTableOffset = 0;
    std::size_t bitsOffset = 0;
};

bool IsSupportedDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Checks a whole .bmp file (file header included) and finds its parts. Only what painting
// can show is accepted: uncompressed rows, or bit fields at 16 and 32 bits.
bool ValidateBmpFile(const std::string& file, DibLayout& layout) {
    // The file header and a 40-byte info header must be present before anything is read.
    if (file.size() < kFileHeaderSize + kInfoHeaderSize) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    if (GetLittleEndian(bytes, 2) != kBitmapFileType) return false;
    // The file header's pixel offset, counted from the start of the file.
    const std::uint32_t pixelOffset = GetLittleEndian(bytes + 10, 4);
    const std::uint8_t* block = bytes + kFileHeaderSize;
    const std::int64_t blockSize = static_cast<std::int64_t>(file.size() - kFileHeaderSize);
    BITMAPINFOHEADER header = ReadInfoHeader(block);

    // Larger headers are accepted as long as they fit; the table then starts after them.
    if (header.biSize < kInfoHeaderSize || header.biSize > blockSize) return false;
    if (header.biWidth <= 0 || header.biWidth > kMaxImageDimension) return false;
    // A negative height marks rows stored top first; the magnitude is taken in 64 bits, so
    // negating the smallest int cannot overflow.
    const std::int64_t rows = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
    if (rows == 0 || rows > kMaxImageDimension) return false;
    const int bits = header.biBitCount;
    if (header.biPlanes != 1 || !IsSupportedDepth(bits)) return false;
    const bool bitfields = header.biCompression == BI_BITFIELDS;
    if (header.biCompression != BI_RGB && !(bitfields && (bits == 16 || bits == 32))) return false;

    const std::int64_t impliedColours = bits <= 8 ? (std::int64_t{1} << bits) : 0;
    // biClrUsed, or 2 to the power of the depth when it is 0; at 4 bits, 0 means 16 and 20 is
    // rejected. Depths above 8 may carry an optional table of up to 256 entries.
    const std::int64_t colours = header.biClrUsed != 0 ? header.biClrUsed : impliedColours;
    if (colours > 256 || (bits <= 8 && colours > impliedColours)) return false;
    // With BI_BITFIELDS and a 40-byte header, the masks sit between the header and the table; for
    // an 8-bit file with 256 colours, tableOffset is 40 and tableEnd is 1064.
    const std::int64_t tableOffset = header.biSize + (bitfields && header.biSize == kInfoHeaderSize ? kBitfieldMasksSize : 0);
    const std::int64_t tableEnd = tableOffset + 4 * colours;
    const std::int64_t imageBytes = RowBytes(header.biWidth, bits) * rows;
    if (imageBytes > kMaxImageBytes) return false;

    // The file header's offset wins when it points at rows that fit; some writers leave a
    // gap after the table.
    std::int64_t bitsOffset = tableEnd;
    const std::int64_t claimed = std::int64_t{pixelOffset} - static_cast<std::int64_t>(kFileHeaderSize);
    // An 8-bit file claiming offset 1078 gives 1064, equal to tableEnd, and is taken; an offset
    // into the table, or one whose rows overrun the file, falls back to tableEnd, which must then
    // fit.
    if (claimed >= tableEnd && claimed + imageBytes <= blockSize) bitsOffset = claimed;
    if (bitsOffset + imageBytes > blockSize) return false;

    // From here on the header carries the computed row bytes and colour count instead of the
    // file's values; a negative biHeight is kept.
    header.biSizeImage = static_cast<std::uint32_t>(imageBytes);
    header.biClrUsed = static_cast<std::uint32_t>(colours);
    layout.header = header;
    layout.colorTableOffset = static_cast<std::size_t>(tableOffset);
    layout.bitsOffset = static_cast<std::size_t>(bitsOffset);
    return true;
}

// The rest of a stream, at most limit bytes; false on a read error or when it is longer.
bool ReadRest(std::FILE* file, std::int64_t limit, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (static_cast<std::int64_t>(bytes.size() + got) > limit) return false;
        bytes.append(buffer, got);
        if (got < sizeof buffer) return std::ferror(file) == 0;
    }
}

}  // namespace

// ---- Bitmaps and .bmp files -------------------------------------------------------------------

PackedDibBlock DdbToDib(const BitmapHandle& bitmap, std::uint32_t compression, const LogicalPalette* palette) {
    if (compression != BI_RGB) return {};
    const QImage& image = bitmap.Image();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    const int bits = DibBitsOf(image);
    const std::int64_t stride = RowBytes(image.width(), bits);
    const std::int64_t imageBytes = stride * image.height();
    if (imageBytes > kMaxImageBytes) return {};
    // A table of 2 entries at 1 bit and 256 at 8; none at 24 and 32.
    const int entries = bits <= 8 ? 1 << bits : 0;
    const QImage rows = RowsForDib(image, bits);
    if (rows.isNull()) return {};

    // The block is header, table, then rows; BI_RGB needs no masks.
    PackedDibBlock block(kInfoHeaderSize + 4 * static_cast<std::size_t>(entries) + static_cast<std::size_t>(imageBytes));
    BITMAPINFOHEADER header;
    header.biSize = kInfoHeaderSize;
    header.biWidth = image.width();
    header.biHeight = image.height();
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<std::uint32_t>(imageBytes);
    std::memcpy(block.data(), &header, sizeof header);
    WriteColourTable(block.data() + kInfoHeaderSize, entries, image, palette);
    WriteRows(block.data() + kInfoHeaderSize + 4 * entries, stride, rows, bits);
    return block;
}

bool WriteBmpFile(std::FILE* file, const PackedDibBlock& block) {
    if (file == nullptr || block.size() < kInfoHeaderSize) return false;
    const BITMAPINFOHEADER header = ReadInfoHeader(block.data());
    const bool bitfields = header.biCompression == BI_BITFIELDS && header.biSize == kInfoHeaderSize;
    const std::uint64_t entries = header.biClrUsed != 0 ? header.biClrUsed
                                  : header.biBitCount <= 8 ? (std::uint64_t{1} << header.biBitCount)
                                                           : 0;
    // Where rows start in the file: for 8 bits with a 40-byte header, 14 + 40 + 1024 = 1078.
    const std::uint64_t pixelOffset = kFileHeaderSize + std::uint64_t{header.biSize} + (bitfields ? kBitfieldMasksSize : 0) + 4 * entries;
    const std::uint64_t fileSize = kFileHeaderSize + block.size();
    // The file header stores size and offset in 32 bits, so larger blocks are refused.
    if (pixelOffset > fileSize || fileSize > std::numeric_limits<std::uint32_t>::max()) return false;

    std::uint8_t fileHeader[kFileHeaderSize] = {};
    PutLittleEndian(fileHeader, kBitmapFileType, 2);
    PutLittleEndian(fileHeader + 2, static_cast<std::uint32_t>(fileSize), 4);
    PutLittleEndian(fileHeader + 10, static_cast<std::uint32_t>(pixelOffset), 4);
    return std::fwrite(fileHeader, 1, sizeof fileHeader, file) == sizeof fileHeader &&
           std::fwrite(block.data(), 1, block.size(), file) == block.size();
}

bool WriteBmpFileAtomically(const std::string& path, const PackedDibBlock& block, AtomicSync sync, int* error) {
    AtomicWriteOptions options;
    options.sync = sync;
    AtomicFile file;
    std::FILE* stream = file.Open(path, options) ? file.Stream() : nullptr;
    // True only when the stream opened, the header and block were fully written, and Commit
    // succeeded; otherwise the error is the file's own number, or EIO when it has none.
    if (stream != nullptr && WriteBmpFile(stream, block) && file.Commit()) return true;
    if (error != nullptr) *error = file.ErrorNumber() != 0 ? file.ErrorNumber() : EIO;
    return false;
}

// Returns false for a missing or unconvertible bitmap, but throws FileException when writing
// fails.
bool SaveBitmapToBmpFile(const std::string& path, const BitmapHandle* bitmap) {
    if (bitmap == nullptr) return false;
    const PackedDibBlock block = DdbToDib(*bitmap, BI_RGB, nullptr);
    if (block.empty()) return false;
    int error = 0;
    if (!WriteBmpFileAtomically(path, block, AtomicSync::WhenReplacing, &error)) throw FileException(path, error);
    return true;
}

void GetBitmapSize(const BitmapHandle& bitmap, int* width, int* height) {
    if (width != nullptr) *width = bitmap.Width();
    if (height != nullptr) *height = bitmap.Height();
}

bool CaptureDcArea(const DeviceContext& dc, const RECT& rect, BitmapHandle& bitmap) {
    if (rect.IsEmpty()) return false;
    // A bitmap the size of rect; the area is copied from rect's top-left to its origin, then
    // deselected before the temporary context goes.
    bitmap = CreateCompatibleBitmap(dc, rect.Width(), rect.Height());
    if (bitmap.IsNull()) return false;
    DeviceContext capture;
    capture.SelectBitmap(&bitmap);
    capture.BitBlt(0, 0, rect.Width(), rect.Height(), dc, rect.left, rect.top, SRCCOPY);
    capture.SelectBitmap(nullptr);
    return true;
}

bool WriteDcAreaAsBmp(std::FILE* file, const DeviceContext& dc, const RECT& rect) {
    BitmapHandle bitmap;
    if (!CaptureDcArea(dc, rect, bitmap)) return false;
    const PackedDibBlock block = DdbToDib(bitmap, BI_RGB, nullptr);
    return !block.empty() && WriteBmpFile(file, block);
}

bool CaptureWindowArea(const DeviceContext* clientArea, const RECT& rect, BitmapHandle& bitmap) {
    return clientArea != nullptr && CaptureDcArea(*clientArea, rect, bitmap);
}

bool SaveWindowAreaAsBmp(const std::string& path, const DeviceContext* clientArea, const RECT& rect) {
    BitmapHandle bitmap;
    if (!CaptureWindowArea(clientArea, rect, bitmap)) return false;
    return SaveBitmapToBmpFile(path, &bitmap);
}

// ---- PackedDib ----------------------------------------------------------------------------

PackedDib::~PackedDib() = default;

void PackedDib::Free() {
    // Swapping hands the old storage to a temporary that is destroyed at the end of the statement;
    // lastMessage_ and deviceBitmap_ are not touched.
    PackedDibBlock().swap(block_);
    header_ = BITMAPINFOHEADER{};
    colorTableOffset_ = 0;
    bitsOffset_ = 0;
}

bool PackedDib::LoadFile(const std::string& path) {
    Free();
    RegularFile file(path);
    if (!file.IsOpen()) {
        lastMessage_ = FileException(path, file.Error()).what();
        return false;
    }
    std::string bytes;
    // The size is checked before reading, so a file too large to be a valid bitmap is never read
    // into memory.
    if (static_cast<std::int64_t>(file.Size()) > kMaxBmpFileBytes || !file.ReadAll(bytes)) {
        lastMessage_ = kLoadProblemText;
        return false;
    }
    return LoadBytes(bytes);
}

bool PackedDib::Load(std::FILE* file) {
    Free();
    std::string bytes;
    if (file == nullptr || !ReadRest(file, kMaxBmpFileBytes, bytes)) {
        lastMessage_ = kLoadProblemText;
        return false;
    }
    return LoadBytes(bytes);
}

bool PackedDib::LoadBytes(const std::string& bytes) {
    DibLayout layout;
    if (!ValidateBmpFile(bytes, layout)) {
        lastMessage_ = kLoadProblemText;
        return false;
    }
    // The block leaves out the 14-byte file header; the validated offsets already count from this
    // point.
    block_.assign(bytes.begin() + kFileHeaderSize, bytes.end());
    // The header carries the checked image size and colour count from here on.
    header_ = layout.header;
    std::memcpy(block_.data(), &header_, sizeof header_);
    colorTableOffset_ = layout.colorTableOffset;
    bitsOffset_ = layout.bitsOffset;
    lastMessage_.clear();
    return true;
}

std::uint32_t PackedDib::GetImageSize() const { return block_.empty() ? 0 : header_.biSizeImage; }

std::uint32_t PackedDib::GetWidth() const { return block_.empty() ? 0 : static_cast<std::uint32_t>(header_.biWidth); }

std::uint32_t PackedDib::GetHeight() const {
    if (block_.empty()) return 0;
    // Top-down files store a negative height, so the magnitude is returned.
    return static_cast<std::uint32_t>(header_.biHeight < 0 ? -std::int64_t{header_.biHeight} : header_.biHeight);
}

std::uint32_t PackedDib::GetColorCount() const { return block_.empty() ? 0 : header_.biClrUsed; }

const std::uint8_t* PackedDib::GetColorTable() const { return block_.empty() ? nullptr : block_.data() + colorTableOffset_; }

const std::uint8_t* PackedDib::GetBits() const { return block_.empty() ? nullptr : block_.data() + bitsOffset_; }

LogicalPalette PackedDib::CreatePalette() const {
    LogicalPalette palette;
    const std::uint8_t* table = GetColorTable();
    // Entries past the count keep LogicalPalette's defaults; an empty block has a count of 0, so
    // the null table is never read.
    const std::uint32_t count = std::min<std::uint32_t>(GetColorCount(), 256);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The table holds blue, green, red; a palette red, green, blue.
        palette.entries[i].red = table[4 * i + 2];
        palette.entries[i].green = table[4 * i + 1];
        palette.entries[i].blue = table[4 * i];
    }
    return palette;
}

std::unique_ptr<BitmapHandle> PackedDib::MakeDeviceBitmap(DeviceContext* dc) const {
    if (block_.empty() || dc == nullptr) return nullptr;
    std::string file(kFileHeaderSize, '\0');
    auto* header = reinterpret_cast<std::uint8_t*>(file.data());
    PutLittleEndian(header, kBitmapFileType, 2);
    PutLittleEndian(header + 2, static_cast<std::uint32_t>(kFileHeaderSize + block_.size()), 4);
    // The pixel offset is the validated one, so a gap after the table is kept when the rebuilt
    // file is decoded as BMP.
    PutLittleEndian(header + 10, static_cast<std::uint32_t>(kFileHeaderSize + bitsOffset_), 4);
    file.append(reinterpret_cast<const char*>(block_.data()), block_.size());
    RasterImage picture;
    if (!picture.DecodeMemory(file.data(), static_cast<std::int64_t>(file.size()), ImageFormat::Bmp)) return nullptr;
    return picture.ToDeviceBitmap(dc);
}

void PackedDib::Paint(DeviceContext* dc, int destX, int destY, int destWidth, int destHeight, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight, std::uint32_t rop) {
    if (block_.empty() || dc == nullptr) return;
    const int width = static_cast<int>(GetWidth());
    const int height = static_cast<int>(GetHeight());
    // If either destination side is 0, both take the picture's size; a 0 source side takes the
    // whole picture.
    if (destWidth == 0 || destHeight == 0) {
        destWidth = width;
        destHeight = height;
    }
    if (sourceWidth == 0) sourceWidth = width;
    if (sourceHeight == 0) sourceHeight = height;
    auto inside = [&](std::int64_t x, std::int64_t y) { return x >= 0 && y >= 0 && x < width && y < height; };
    lastMessage_.clear();
    // The messages only report; painting still goes ahead with the rectangle as given.
    if (!inside(sourceX, sourceY)) {
        lastMessage_ = kStartOutsideText;
    } else if (!inside(std::int64_t{sourceX} + sourceWidth - 1, std::int64_t{sourceY} + sourceHeight - 1)) {
        lastMessage_ = kEndOutsideText;
    }
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    const std::unique_ptr<BitmapHandle> bitmap = MakeDeviceBitmap(dc);
    if (bitmap == nullptr) return;
    DeviceContext source;
    source.SelectBitmap(bitmap.get());
    // The source rectangle counts rows from the bitmap's bottom; the device bitmap from its top.
    const std::int64_t sourceTop = std::int64_t{height} - sourceY - sourceHeight;
    if (sourceTop >= std::numeric_limits<int>::min() && sourceTop <= std::numeric_limits<int>::max()) {
        dc->StretchBlt(destX, destY, destWidth, destHeight, source, sourceX, static_cast<int>(sourceTop), sourceWidth,
                       sourceHeight, rop);
    }
    source.SelectBitmap(nullptr);
}

bool PackedDib::LoadAndPaint(std::FILE* file, DeviceContext* dc, int destX, int destY, int destWidth, int destHeight,
                             int sourceX, int sourceY, int sourceWidth, int sourceHeight, std::uint32_t rop) {
    // Returns true whenever the load succeeded, even if Paint drew nothing; lastMessage_ tells
    // why.
    if (!Load(file)) return false;
    Paint(dc, destX, destY, destWidth, destHeight, sourceX, sourceY, sourceWidth, sourceHeight, rop);
    return true;
}

bool PackedDib::LoadAsBitmap(std::FILE* file, DeviceContext* dc, SIZE* size) {
    if (dc == nullptr || !Load(file)) return false;
    std::unique_ptr<BitmapHandle> bitmap = MakeDeviceBitmap(dc);
    if (bitmap == nullptr) return false;
    // Selected before the old bitmap goes, in case the context still holds that one.
    dc->SelectBitmap(bitmap.get());
    // deviceBitmap_ owns the bitmap now selected in dc, so it stays alive until the next
    // LoadAsBitmap or the object's end.
    deviceBitmap_ = std::move(bitmap);
    if (size != nullptr) {
        size->cx = static_cast<std::int32_t>(GetWidth());
        size->cy = static_cast<std::int32_t>(GetHeight());
    }
    return true;
}

std::string PackedDib::TraceInfo() const {
    // When loaded, NumColors and biClrUsed print the same value, since GetColorCount reads
    // biClrUsed; Free resets both to 0.
    return Format("Width(%d) Height(%d) NumColors(%d)\r\n", static_cast<int>(GetWidth()), static_cast<int>(GetHeight()),
                  static_cast<int>(GetColorCount())) +
           Format("biBitCount(%d) biClrUsed(%d)\r\n", static_cast<int>(header_.biBitCount), static_cast<int>(header_.biClrUsed));
}

}  // namespace kelvara
