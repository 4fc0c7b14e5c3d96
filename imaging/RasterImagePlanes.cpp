// The alpha and selection planes: one byte per pixel each, rows in the DIB's bottom-up order.
// A new plane is allocated before the old one is let go, so a failed allocation leaves the
// image as it was.
#include "imaging/RasterImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "imaging/DecodeMemory.h"

namespace kelvara {
namespace {

// Width times height in 64 bits so large images do not overflow int; 0 when there are no pixels,
// which every caller reads as "no plane".
std::int64_t PlaneBytes(const RasterImage& image) {
    return image.HasPixels() ? std::int64_t{image.Width()} * image.Height() : 0;
}

// A zeroed plane for the image's size, or null when it has no pixels or memory runs out.
std::uint8_t* NewPlane(const RasterImage& image) {
    const std::int64_t bytes = PlaneBytes(image);
    // A zero-byte request is never made: no pixels means no plane, and the caller treats null as
    // failure.
    if (bytes <= 0) return nullptr;
    return static_cast<std::uint8_t*>(AllocateImageMemory(static_cast<std::size_t>(bytes), true));
}

// Draws a line into a width x height mask of bytes, stepping one pixel at a time along x and
// along y, so the line has no gaps a 4-connected fill could slip through. Pixels outside the
// mask are skipped.
void DrawMaskLine(std::vector<std::uint8_t>& mask, int width, int height, POINT from, POINT to) {
    // Writes are bounds-checked per pixel, so the step loops below can run one position past each
    // edge of the mask without harm.
    auto plot = [&](std::int64_t x, std::int64_t y) {
        if (x >= 0 && y >= 0 && x < width && y < height) mask[static_cast<std::size_t>(y * width + x)] = 255;
    };
    // Differences are taken in 64 bits because the endpoints may lie far outside the image and
    // their difference could overflow int.
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dy = std::int64_t{to.y} - from.y;
    if (dx == 0 && dy == 0) {
        plot(from.x, from.y);
        return;
    }
    // Only the part of the line over the mask matters; limiting the steps keeps far-away
    // points from costing time.
    auto steps = [](std::int64_t a, std::int64_t b, std::int64_t limit) {
        // The loop range is the segment's span cut to [-1, limit]. For example, from.x = -500,
        // to.x = 20 and width 10 give steps -1..10, so 12 iterations instead of 521.
        return std::pair{std::max<std::int64_t>(std::min(a, b), -1), std::min<std::int64_t>(std::max(a, b), limit)};
    };
    // The x pass puts one pixel in each column the line crosses. The rounded y comes from the
    // fraction t along the line, and dx != 0 guards the division.
    if (dx != 0) {
        const auto [first, last] = steps(from.x, to.x, width);
        for (std::int64_t x = first; x <= last; ++x) {
            const double t = static_cast<double>(x - from.x) / static_cast<double>(dx);
            plot(x, from.y + std::llround(t * static_cast<double>(dy)));
        }
    }
    // The y pass puts one pixel in each row, filling the holes the x pass leaves on steep lines.
    // Together the two passes leave no diagonal-only joins.
    if (dy != 0) {
        const auto [first, last] = steps(from.y, to.y, height);
        for (std::int64_t y = first; y <= last; ++y) {
            const double t = static_cast<double>(y - from.y) / static_cast<double>(dy);
            plot(from.x + std::llround(t * static_cast<double>(dx)), y);
        }
    }
}

// Grows a selection box (columns left..right, rows bottom..top, ends exclusive) to cover
// the given span, each side clamped to the image.
void GrowBox(RECT& box, int left, int bottom, int right, int top, int width, int height) {
    // Each side only moves outward, then is clamped. So a box first set to the empty form {width,
    // 0, 0, height} takes the span's own sides on its first growth.
    box.left = std::clamp(std::min(box.left, left), 0, width);
    box.right = std::clamp(std::max(box.right, right), 0, width);
    box.bottom = std::clamp(std::min(box.bottom, bottom), 0, height);
    box.top = std::clamp(std::max(box.top, top), 0, height);
}

}  // namespace

// ---- Alpha plane --------------------------------------------------------------------------

bool RasterImage::CreateAlphaPlane() {
    // The new plane comes back zeroed and replaces the old one, so calling this on an image that
    // already has alpha resets it to 0.
    std::uint8_t* plane = NewPlane(*this);
    if (plane == nullptr) return false;
    FreeImageMemory(alpha_);
    alpha_ = plane;
    // Only 24-bit images record the plane in their colour type; other depths keep theirs.
    if (BitsPerPixel() == 24) attributes_.colorType = ColorType::RgbAlpha;
    return true;
}

void RasterImage::DeleteAlphaPlane() {
    FreeImageMemory(alpha_);
    alpha_ = nullptr;
    // This undoes the colour type change made by CreateAlphaPlane for 24-bit images.
    if (BitsPerPixel() == 24) attributes_.colorType = ColorType::Rgb;
}

void RasterImage::ClearAlpha() { FillAlpha(0); }

void RasterImage::FillAlpha(std::uint8_t level) {
    // Without a plane this does nothing; it does not create one.
    if (alpha_ != nullptr) std::memset(alpha_, level, static_cast<std::size_t>(PlaneBytes(*this)));
}

void RasterImage::InvertAlpha() {
    if (alpha_ == nullptr) return;
    const std::int64_t bytes = PlaneBytes(*this);
    // Each byte becomes 255 minus itself, so 0 and 255 swap and 128 becomes 127.
    for (std::int64_t i = 0; i < bytes; ++i) alpha_[i] = static_cast<std::uint8_t>(255 - alpha_[i]);
}

void RasterImage::SetAlphaAt(int x, int y, std::uint8_t value) {
    // Writes outside the image or without a plane are dropped silently.
    if (alpha_ != nullptr && Contains(x, y)) alpha_[std::int64_t{y} * Width() + x] = value;
}

std::uint8_t RasterImage::AlphaAt(int x, int y) const {
    // A missing plane and an out-of-range point both read as 0, the same as a fully transparent
    // pixel.
    if (alpha_ == nullptr || !Contains(x, y)) return 0;
    return alpha_[std::int64_t{y} * Width() + x];
}

bool RasterImage::CopyAlphaFrom(const RasterImage& source) {
    // Only a source with a plane and the same width and height is accepted. Otherwise the plane
    // bytes would not line up row for row.
    if (source.alpha_ == nullptr || source.Width() != Width() || source.Height() != Height()) return false;
    // Copying onto itself is a success with nothing to do, and it keeps memcpy away from
    // overlapping buffers.
    if (&source == this) return true;
    // A missing plane is created first, which for a 24-bit image also switches its colour type to
    // RgbAlpha.
    if (alpha_ == nullptr && !CreateAlphaPlane()) return false;
    std::memcpy(alpha_, source.alpha_, static_cast<std::size_t>(PlaneBytes(*this)));
    // The overall opacity travels with the plane, since FlattenAlpha scales every plane byte by
    // it.
    attributes_.alphaMax = source.attributes_.alphaMax;
    return true;
}

bool RasterImage::FlipAlphaVertical() {
    if (alpha_ == nullptr) return false;
    // In place, row pairs swapped from the outside in: nothing to allocate, nothing to fail.
    const int width = Width();
    // With height 5, rows 0 and 4 swap, then 1 and 3. Row 2 meets itself and stays.
    for (int low = 0, high = Height() - 1; low < high; ++low, --high) {
        std::swap_ranges(alpha_ + std::int64_t{low} * width, alpha_ + std::int64_t{low} * width + width,
                         alpha_ + std::int64_t{high} * width);
    }
    return true;
}

bool RasterImage::FlipAlphaHorizontal() {
    if (alpha_ == nullptr) return false;
    const int width = Width();
    for (int y = 0; y < Height(); ++y) {
        std::uint8_t* row = alpha_ + std::int64_t{y} * width;
        std::reverse(row, row + width);
    }
    return true;
}

bool RasterImage::HasPaletteAlpha() const {
    const std::uint8_t* palette = PaletteData();
    if (palette == nullptr) return false;
    // Entries are four bytes each, and the fourth (rgbReserved) is read as that colour's alpha.
    // Any nonzero entry among the biClrUsed entries counts.
    for (std::uint32_t i = 0; i < header_.biClrUsed; ++i) {
        if (palette[i * 4 + 3] != 0) return true;
    }
    return false;
}

void RasterImage::ClearPaletteAlpha() {
    std::uint8_t* palette = PaletteData();
    if (palette == nullptr) return;
    for (std::uint32_t i = 0; i < header_.biClrUsed; ++i) palette[i * 4 + 3] = 0;
}

void RasterImage::FlattenAlpha() {
    if (dib_ == nullptr) return;
    // Palette alpha takes part only when the image has palette entries and the attribute is set.
    const bool paletteAlpha = header_.biClrUsed != 0 && attributes_.paletteAlpha != 0;
    if (alpha_ == nullptr && !paletteAlpha) return;
    const int width = Width();
    const int height = Height();
    const RGBQUAD background = attributes_.backgroundColor;
    const int alphaMax = attributes_.alphaMax;

    auto blend = [](int channel, int opacity, int under) {
        // A weighted mean truncated toward zero. For example, channel 200 at opacity 128 over 0
        // gives 25600 / 255 = 100.
        return static_cast<std::uint8_t>((channel * opacity + (255 - opacity) * under) / 255);
    };
    auto flattenRow = [&](int y, std::uint8_t* target) {
        for (int x = 0; x < width; ++x, target += 3) {
            // A plane byte is scaled by the overall opacity: 255 with alphaMax 128 gives 128.
            // Without a plane, alphaMax alone applies.
            int opacity = alpha_ != nullptr ? alpha_[std::int64_t{y} * width + x] * alphaMax / 255 : alphaMax;
            const RGBQUAD color = ColorAt(x, y);
            // Palette alpha multiplies in as a further factor, so a plane value and an entry alpha
            // of 128 each give about a quarter opacity.
            if (paletteAlpha) opacity = color.rgbReserved * opacity / 255;
            target[0] = blend(color.rgbBlue, opacity, background.rgbBlue);
            target[1] = blend(color.rgbGreen, opacity, background.rgbGreen);
            target[2] = blend(color.rgbRed, opacity, background.rgbRed);
        }
    };

    // Without a palette the pixels are rewritten in place. Each pixel is read through ColorAt
    // before its own three bytes are replaced.
    if (header_.biClrUsed == 0) {
        for (int y = 0; y < height; ++y) flattenRow(y, Row(y));
        // The plane is gone once blended, and a 24-bit image's colour type returns to Rgb.
        DeleteAlphaPlane();
        // The overall opacity is now part of the pixels.
        attributes_.alphaMax = 255;
        return;
    }

    // Blended colours cannot be held as palette indices, so a separate 24-bit image is built. If
    // allocation fails, the image is left as it was.
    RasterImage flat;
    flat.CopyAttributesFrom(*this);
    if (flat.Allocate(width, height, 24, ImageFormat::Bmp) == nullptr) return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = flat.Row(y);
        flattenRow(y, row);
        // The bytes after the pixels in each row, up to the stride, are zeroed so the padding
        // holds no leftover data.
        std::memset(row + width * 3, 0, static_cast<std::size_t>(flat.RowStride() - width * 3));
    }
    // The result is opaque: no palette alpha, no keyed colour.
    flat.attributes_.paletteAlpha = 0;
    flat.attributes_.transparentIndex = -1;
    flat.attributes_.alphaMax = 255;
    // The flattened copy replaces this image only after every row is written.
    TakeOver(flat);
}

// ---- Selection plane ----------------------------------------------------------------------

bool RasterImage::CreateSelectionPlane() {
    std::uint8_t* plane = NewPlane(*this);
    if (plane == nullptr) return false;
    FreeImageMemory(selection_);
    selection_ = plane;
    // The empty box: left at width and right at 0, bottom at height and top at 0, so any GrowBox
    // call replaces all four sides.
    attributes_.selectionBox = RECT{Width(), 0, 0, Height()};
    return true;
}

void RasterImage::DeleteSelectionPlane() {
    FreeImageMemory(selection_);
    selection_ = nullptr;
    // The box is reset even when there was no plane.
    attributes_.selectionBox = RECT{Width(), 0, 0, Height()};
}

void RasterImage::ClearSelection() {
    if (selection_ == nullptr) return;
    // Clearing keeps the plane, unlike DeleteSelectionPlane. The image then reads as having
    // nothing selected instead of everything.
    std::memset(selection_, 0, static_cast<std::size_t>(PlaneBytes(*this)));
    attributes_.selectionBox = RECT{Width(), 0, 0, Height()};
}

bool RasterImage::IsSelected(int x, int y) const {
    if (!Contains(x, y)) return false;
    // With no plane, every pixel inside the image counts as selected; points outside never do.
    return selection_ == nullptr || selection_[std::int64_t{y} * Width() + x] > 0;
}

void RasterImage::InvertSelection() {
    if (selection_ == nullptr) return;
    const int width = Width();
    const int height = Height();
    // The box must follow the inverted plane, or operations limited to it would miss the
    // newly selected pixels.
    RECT box{width, 0, 0, height};
    // The box is rebuilt from the empty form and grown only by pixels that end up nonzero.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = selection_ + std::int64_t{y} * width;
        for (int x = 0; x < width; ++x) {
            row[x] = static_cast<std::uint8_t>(255 - row[x]);
            // Ends are exclusive, so pixel (x, y) covers x..x+1 and y..y+1.
            if (row[x] > 0) GrowBox(box, x, y, x + 1, y + 1, width, height);
        }
    }
    attributes_.selectionBox = box;
}

bool RasterImage::CopySelectionFrom(const RasterImage& source) {
    if (source.selection_ == nullptr || source.Width() != Width() || source.Height() != Height()) return false;
    if (&source == this) return true;
    if (selection_ == nullptr && !CreateSelectionPlane()) return false;
    std::memcpy(selection_, source.selection_, static_cast<std::size_t>(PlaneBytes(*this)));
    attributes_.selectionBox = source.attributes_.selectionBox;
    return true;
}

// The rectangle is added to the current selection, creating the plane if needed. Ends are
// exclusive.
void RasterImage::SelectRect(int left, int top, int right, int bottom) {
    if (selection_ == nullptr && !CreateSelectionPlane()) return;
    const int width = Width();
    const int height = Height();
    // Corners may come in either order. For example, SelectRect(2, 5, 4, 1) selects columns 2 and
    // 3 and rows 1 to 4.
    const int x0 = std::min(left, right), x1 = std::max(left, right);
    const int y0 = std::min(top, bottom), y1 = std::max(top, bottom);
    GrowBox(attributes_.selectionBox, x0, y0, x1, y1, width, height);
    const int firstX = std::clamp(x0, 0, width), lastX = std::clamp(x1, 0, width);
    const int firstY = std::clamp(y0, 0, height), lastY = std::clamp(y1, 0, height);
    // A rectangle wholly outside the image clamps to an empty range, so memset writes nothing.
    for (int y = firstY; y < lastY; ++y) {
        std::memset(selection_ + std::int64_t{y} * width + firstX, 255, static_cast<std::size_t>(lastX - firstX));
    }
}

void RasterImage::SelectEllipse(int left, int top, int right, int bottom) {
    if (selection_ == nullptr && !CreateSelectionPlane()) return;
    const int width = Width();
    const int height = Height();
    // Radii are half the extents, truncated. For example, left 0 and right 9 give radius 4 and
    // centre 4.
    const int radiusX = std::abs(right - left) / 2;
    const int radiusY = std::abs(bottom - top) / 2;
    // A flat ellipse selects nothing, though the plane may already have been created above.
    if (radiusX == 0 || radiusY == 0) return;
    const int centreX = (left + right) / 2;
    const int centreY = (top + bottom) / 2;
    GrowBox(attributes_.selectionBox, centreX - radiusX, centreY - radiusY, centreX + radiusX, centreY + radiusY,
            width, height);
    const int firstX = std::max(centreX - radiusX, 0), lastX = std::min(centreX + radiusX, width - 1);
    const int firstY = std::max(centreY - radiusY, 0), lastY = std::min(centreY + radiusY, height - 1);
    for (int x = firstX; x <= lastX; ++x) {
        const double u = static_cast<double>(x - centreX) / radiusX;
        // The half-height of the ellipse at column x, truncated. At the leftmost and rightmost
        // columns it is 0.
        const int extent = static_cast<int>(radiusY * std::sqrt(std::max(0.0, 1.0 - u * u)));
        for (int y = firstY; y <= lastY; ++y) {
            // Both tests are strict, so a column with extent e gets rows centre - e + 1 to centre
            // + e - 1. With radius 4 and centre 4, column 4 gets rows 1 to 7.
            const bool inside = y < centreY ? y > centreY - extent : y < centreY + extent;
            if (inside) selection_[std::int64_t{y} * width + x] = 255;
        }
    }
}

void RasterImage::SelectPolygon(const POINT* points, int count) {
    // Fewer than three points cannot enclose an area, so nothing changes.
    if (points == nullptr || count < 3 || dib_ == nullptr) return;
    if (selection_ == nullptr && !CreateSelectionPlane()) return;
    const int width = Width();
    const int height = Height();
    try {
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(PlaneBytes(*this)), 0);
        // A point whose x is -1 ends one polygon and starts the next; each closes on its own
        // first point.
        std::int64_t minX = width, maxX = -1, minY = height, maxY = -1;
        int start = 0;
        // The loop runs one step past the end so the last polygon closes without a trailing -1.
        // Two -1 points in a row make an empty group with no edges.
        for (int i = 0; i <= count; ++i) {
            if (i < count && points[i].x != -1) {
                minX = std::min<std::int64_t>(minX, points[i].x);
                maxX = std::max<std::int64_t>(maxX, points[i].x);
                minY = std::min<std::int64_t>(minY, points[i].y);
                maxY = std::max<std::int64_t>(maxY, points[i].y);
                continue;
            }
            for (int j = start; j < i; ++j) {
                // Each edge runs to the next point, and the last runs back to the group's start. A
                // one-point group draws a single pixel.
                DrawMaskLine(mask, width, height, points[j], points[j + 1 < i ? j + 1 : start]);
            }
            start = i + 1;
        }
        // Only separators were given, so there is nothing to fill.
        if (maxX < minX || maxY < minY) return;

        // The edges' box widened by one pixel so the fill can go round the outside.
        auto clampTo = [](std::int64_t value, int limit) {
            return static_cast<int>(std::clamp<std::int64_t>(value, 0, limit - 1));
        };
        // Bounds may lie outside the image. For example, minX 5 gives boxLeft 4, and a negative
        // minX clamps to 0.
        const int boxLeft = clampTo(minX - 1, width), boxRight = clampTo(maxX + 1, width);
        const int boxBottom = clampTo(minY - 1, height), boxTop = clampTo(maxY + 1, height);
        const int boxWidth = boxRight - boxLeft + 1;
        const int boxHeight = boxTop - boxBottom + 1;

        // Flood the outside from the box border; every position is queued at most once.
        constexpr std::uint8_t kOutside = 1;
        std::vector<std::int32_t> queue;
        // Each box cell is queued at most once, so reserving the box size avoids any reallocation.
        queue.reserve(static_cast<std::size_t>(boxWidth) * boxHeight);
        auto visit = [&](int x, int y) {
            if (x < boxLeft || x > boxRight || y < boxBottom || y > boxTop) return;
            std::uint8_t& cell = mask[static_cast<std::size_t>(std::int64_t{y} * width + x)];
            // Edge pixels (255) and cells already reached (kOutside) stop the flood.
            if (cell != 0) return;
            cell = kOutside;
            queue.push_back((y - boxBottom) * boxWidth + (x - boxLeft));
        };
        for (int x = boxLeft; x <= boxRight; ++x) {
            visit(x, boxBottom);
            visit(x, boxTop);
        }
        for (int y = boxBottom; y <= boxTop; ++y) {
            visit(boxLeft, y);
            visit(boxRight, y);
        }
        // A breadth-first flood over the four neighbours. Only a gap-free outline keeps it out of
        // the interior, which is why DrawMaskLine steps along both axes.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const int x = boxLeft + queue[head] % boxWidth;
            const int y = boxBottom + queue[head] / boxWidth;
            visit(x - 1, y);
            visit(x + 1, y);
            visit(x, y - 1);
            visit(x, y + 1);
        }
        for (int y = boxBottom; y <= boxTop; ++y) {
            const std::int64_t offset = std::int64_t{y} * width;
            for (int x = boxLeft; x <= boxRight; ++x) {
                // Everything the flood did not reach (the outline and the enclosed cells) is
                // selected. Existing selected pixels are never cleared.
                if (mask[static_cast<std::size_t>(offset + x)] != kOutside) selection_[offset + x] = 255;
            }
        }
        // The box sides are inclusive here, so 1 is added to make the right and top ends
        // exclusive, as GrowBox expects.
        GrowBox(attributes_.selectionBox, boxLeft, boxBottom, boxRight + 1, boxTop + 1, width, height);
    } catch (const std::bad_alloc&) {
        // Too little memory for the work mask: the selection stays as it was.
    }
}

}  // namespace kelvara
