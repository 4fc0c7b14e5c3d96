/*
 * Converts between bottom-up RasterImage pixel blocks and top-down QImages. ToQImage and
 * ToScreenImage flip rows by reading memory row height-1-row for each picture row.
 * QImageRowReader's constructor picks a target depth from the picture's format, converting the
 * picture first for some formats. Begin then allocates and zeroes the target and installs its
 * palette, and ReadRow fills one row at a time. FromQImage runs Begin and then every ReadRow in
 * order.
 */
#include "imaging/draw/ImageBridge.h"

#include <algorithm>
#include <cstring>

#include "imaging/draw/DibRowConverter.h"
#include "imaging/draw/SurfaceRows.h"

namespace kelvara {
namespace {

// An indexed picture fits 4 bits only when no pixel refers past entry 15.
bool IndicesFitSixteen(const QImage& picture) {
    // More than 16 entries can never fit. Otherwise every index byte within the width is scanned,
    // so a 16-entry table with a stray index 20 still reads at 8 bits.
    if (picture.colorCount() > 16) return false;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.constScanLine(y);
        if (std::any_of(row, row + picture.width(), [](std::uint8_t index) { return index > 15; })) return false;
    }
    return true;
}

bool IsDirectlyReadable(QImage::Format format) {
    return IsThirtyTwoBitSurface(format) || format == QImage::Format_RGB888 || format == QImage::Format_BGR888;
}

void CopyColorTable(const QImage& picture, RasterImage& target) {
    const QList<QRgb> table = picture.colorTable();
    // Only as many entries as both the table and the target's palette hold are copied, and the
    // reserved byte is written as 0.
    const auto entries = std::min<qsizetype>(table.size(), target.PaletteCount());
    for (qsizetype i = 0; i < entries; ++i) {
        const QRgb color = table[i];
        target.SetPaletteRgba(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(qRed(color)),
                              static_cast<std::uint8_t>(qGreen(color)), static_cast<std::uint8_t>(qBlue(color)), 0);
    }
}

QList<QRgb> OpaquePalette(const RasterImage& image) {
    QList<QRgb> table;
    // Every entry is made opaque through qRgb, whatever its reserved byte holds.
    table.reserve(image.PaletteCount());
    for (std::uint32_t i = 0; i < image.PaletteCount(); ++i) {
        const RGBQUAD quad = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        table.append(qRgb(quad.rgbRed, quad.rgbGreen, quad.rgbBlue));
    }
    return table;
}

}  // namespace

QImage ToScreenImage(const RasterImage& image) {
    if (!image.HasPixels()) return QImage();
    const int width = image.Width();
    const int height = image.Height();
    QImage screen(width, height, QImage::Format_RGB32);
    if (screen.isNull()) return QImage();
    const DibRowConverter converter(image);
    for (int row = 0; row < height; ++row) {
        // Picture row 0 is the top, so it comes from memory row height-1: a height of 3 maps
        // picture rows 0, 1 and 2 to memory rows 2, 1 and 0.
        converter.ConvertRow(height - 1 - row, 0, width, reinterpret_cast<QRgb*>(screen.scanLine(row)));
    }
    return screen;
}

QImage ToQImage(const RasterImage& image) {
    if (!image.HasPixels()) return QImage();
    const int depth = image.BitsPerPixel();
    if (depth == 24) return ToScreenImage(image);

    const int width = image.Width();
    const int height = image.Height();
    // A 4-bit image is widened to one index byte per pixel, because it is held as Format_Indexed8.
    QImage picture(width, height, depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    if (picture.isNull()) return QImage();
    picture.setColorTable(OpaquePalette(image));
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* source = image.Row(height - 1 - row);
        std::uint8_t* destination = picture.scanLine(row);
        if (depth == 1) {
            // Format_Mono packs its bits most significant first, as the bitmap rows do.
            std::memcpy(destination, source, static_cast<std::size_t>((width + 7) / 8));
        } else if (depth == 8) {
            std::memcpy(destination, source, static_cast<std::size_t>(width));
        } else {
            for (int x = 0; x < width; ++x) {
                // Even columns take the high nibble and odd columns the low one, so byte 0xA3
                // gives indices 10 and 3.
                destination[x] = (x & 1) ? (source[x >> 1] & 0x0F) : (source[x >> 1] >> 4);
            }
        }
    }
    return picture;
}

QImageRowReader::QImageRowReader(const QImage& picture) {
    if (picture.isNull()) return;
    switch (picture.format()) {
        case QImage::Format_Mono:
            picture_ = picture;
            depth_ = 1;
            break;
        case QImage::Format_MonoLSB:
            // LSB-first rows are converted so that ReadRow can copy them bytewise into the
            // bitmap's most-significant-first rows.
            picture_ = picture.convertToFormat(QImage::Format_Mono);
            depth_ = 1;
            break;
        case QImage::Format_Indexed8:
            picture_ = picture;
            depth_ = IndicesFitSixteen(picture) ? 4 : 8;
            break;
        case QImage::Format_Grayscale8:
            picture_ = picture;
            depth_ = 8;
            break;
        default:
            // Formats the reader cannot take directly are converted to RGB32 first, so ReadRow24
            // only meets 32-bit pixels or the two 24-bit byte orders.
            picture_ = IsDirectlyReadable(picture.format()) ? picture : picture.convertToFormat(QImage::Format_RGB32);
            depth_ = 24;
            break;
    }
    // When the conversion failed, readable_ is false and ReadRow refuses every row.
    readable_ = !picture_.isNull();
}

bool QImageRowReader::Begin(RasterImage& target) const {
    const QSize size = picture_.isNull() ? QSize() : picture_.size();
    if (depth_ == 0 || target.Allocate(size.width(), size.height(), depth_, ImageFormat::Bmp) == nullptr) {
        // No picture, or none that fits: the target is left without pixels.
        target.Allocate(0, 0, 0, target.Format());
        return false;
    }
    // Zeroing first means any row that ReadRow never fills reads as index 0 or black.
    std::memset(target.PixelBits(), 0, target.Header().biSizeImage);
    // A grayscale picture has no colour table, so a ramp stands in for one.
    if (picture_.format() == QImage::Format_Grayscale8) {
        target.SetGrayRamp();
    } else if (depth_ < 24) {
        CopyColorTable(picture_, target);
    }
    return true;
}

bool QImageRowReader::ReadRow(int row, RasterImage& target) const {
    const int width = picture_.width();
    const int height = picture_.height();
    // These checks guard the copy: a target resized or given another depth since Begin would
    // otherwise be written outside its rows.
    if (!readable_ || row < 0 || row >= height || !target.HasPixels() || target.Width() != width ||
        target.Height() != height || target.BitsPerPixel() != depth_) {
        return false;
    }
    const std::uint8_t* source = picture_.constScanLine(row);
    // The picture's top row goes to the last memory row.
    std::uint8_t* destination = target.Row(height - 1 - row);
    switch (depth_) {
        case 1: {
            // For example, a width of 10 gives 2 bytes, and the last byte is masked with 0xC0 to
            // keep its 2 valid bits.
            const int bytes = (width + 7) / 8;
            std::memcpy(destination, source, static_cast<std::size_t>(bytes));
            // Bits past the width are not the picture's; the row keeps them zero.
            if ((width & 7) != 0) destination[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - (width & 7)));
            break;
        }
        case 4:
            for (int x = 0; x < width; x += 2) {
                // Two indices are packed per byte, high nibble first. With an odd width, the last
                // low nibble is 0.
                const int low = x + 1 < width ? source[x + 1] & 0x0F : 0;
                destination[x >> 1] = static_cast<std::uint8_t>(((source[x] & 0x0F) << 4) | low);
            }
            break;
        case 8:
            std::memcpy(destination, source, static_cast<std::size_t>(width));
            break;
        default:
            ReadRow24(source, destination, width);
            break;
    }
    return true;
}

void QImageRowReader::ReadRow24(const std::uint8_t* source, std::uint8_t* destination, int width) const {
    switch (picture_.format()) {
        case QImage::Format_BGR888:
            // Format_BGR888 already stores blue, green, red, the bitmap's byte order.
            std::memcpy(destination, source, static_cast<std::size_t>(width) * 3);
            break;
        case QImage::Format_RGB888:
            for (int x = 0; x < width; ++x, source += 3, destination += 3) {
                destination[0] = source[2];
                destination[1] = source[1];
                destination[2] = source[0];
            }
            break;
        default: {
            // 32-bit pixels: their colour bytes as stored, whatever the alpha byte says.
            const auto* pixels = reinterpret_cast<const QRgb*>(source);
            for (int x = 0; x < width; ++x, destination += 3) {
                destination[0] = static_cast<std::uint8_t>(qBlue(pixels[x]));
                destination[1] = static_cast<std::uint8_t>(qGreen(pixels[x]));
                destination[2] = static_cast<std::uint8_t>(qRed(pixels[x]));
            }
            break;
        }
    }
}

bool FromQImage(const QImage& picture, RasterImage& target) {
    const QImageRowReader reader(picture);
    if (!reader.Begin(target)) return false;
    // The first refused row stops the loop, and the later rows keep the zeros written by Begin.
    for (int row = 0; row < picture.height(); ++row) {
        if (!reader.ReadRow(row, target)) return false;
    }
    return true;
}

}  // namespace kelvara
