// The one adapter between RasterImage (a bottom-up device-independent bitmap of 1, 4, 8 or 24
// bits with a palette) and QImage (top-down).
#pragma once

#include <QImage>

#include "imaging/RasterImage.h"

namespace kelvara {

// The picture as a QImage: 1 bit as Format_Mono, 4 and 8 bits as Format_Indexed8 with the
// palette (16 or 256 opaque entries), 24 bits as Format_RGB32. Null without pixels.
QImage ToQImage(const RasterImage& image);

// The picture as a 32-bit Format_RGB32 image whatever its depth, as a screen-compatible
// device bitmap holds it. Null without pixels.
QImage ToScreenImage(const RasterImage& image);

// Replaces the target's pixels by the picture, as reading a bitmap back does: Format_Mono
// gives 1 bit, Format_Indexed8 4 bits when its colours and indices fit in 16 entries and 8
// bits otherwise, Format_Grayscale8 8 bits with a grey ramp, anything else 24 bits (the bytes
// of 32-bit pixels as they are, alpha dropped). The target becomes a Bmp-format image.
// False for a null picture or when memory runs out: the target is then left without pixels,
// or with zero pixels when only the picture's conversion failed.
bool FromQImage(const QImage& picture, RasterImage& target);

// FromQImage one row at a time, for callers that pace the work.
class QImageRowReader {
public:
    explicit QImageRowReader(const QImage& picture);

    // The depth the picture reads at (1, 4, 8 or 24); 0 for a null picture.
    int Depth() const { return depth_; }

    // Allocates the target at that depth with the picture's palette and every pixel byte
    // zero. False, leaving the target without pixels, when that is impossible.
    bool Begin(RasterImage& target) const;

    // Copies picture row `row` (0 is the top) into the target begun with Begin. False when
    // the picture's pixels could not be read (the row stays zero).
    bool ReadRow(int row, RasterImage& target) const;

private:
    void ReadRow24(const std::uint8_t* source, std::uint8_t* destination, int width) const;

    QImage picture_;
    int depth_ = 0;
    bool readable_ = false;
};

}  // namespace kelvara
