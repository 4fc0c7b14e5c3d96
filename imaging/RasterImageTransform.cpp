// Mirror images, quarter and half turns, rotation by any angle and cropping. Each builds its
// result in a temporary image and moves it in with TakeOver, so a failure (no pixels, no
// memory) leaves the target as it was. The result keeps the source's attributes and alpha
// plane; selection planes are not carried.
#include "imaging/RasterImage.h"
#include "imaging/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvara {
namespace {

enum class Turn { Left, Right, Half };

// How a turn reads its source for one target row: the source pixel of target column 0 and
// the source step for every further column.
struct SourceWalk {
    int x;
    int y;
    int stepX;
    int stepY;
};

SourceWalk WalkFor(Turn turn, int sourceWidth, int sourceHeight, int targetRow) {
    switch (turn) {
        case Turn::Left: return {targetRow, sourceHeight - 1, 0, -1};
        case Turn::Right: return {sourceWidth - 1 - targetRow, 0, 0, 1};
        case Turn::Half: break;
    }
    return {sourceWidth - 1, sourceHeight - 1 - targetRow, -1, 0};
}

// One block of pixels (or plane bytes) of `Bytes` bytes per pixel with its row stride.
struct ByteGrid {
    std::uint8_t* bytes;
    std::int64_t stride;
    int width;
    int height;
};

// The turn as row loops over bytes: the big-photo path of the rotate dialog. A quarter turn
// reads the source down its columns, so the target is filled in square tiles that keep the
// source rows in cache. Row padding of the target is zeroed so nothing uninitialised is ever
// written to a file.
template <int Bytes>
void TurnBytes(const ByteGrid& source, const ByteGrid& target, Turn turn) {
    constexpr int kTile = 64;
    const std::int64_t rowBytes = std::int64_t{target.width} * Bytes;
    for (int tileY = 0; tileY < target.height; tileY += kTile) {
        const int endY = std::min(tileY + kTile, target.height);
        for (int tileX = 0; tileX < target.width; tileX += kTile) {
            const int endX = std::min(tileX + kTile, target.width);
            for (int y = tileY; y < endY; ++y) {
                const SourceWalk walk = WalkFor(turn, source.width, source.height, y);
                const std::int64_t step = walk.stepY * source.stride + std::int64_t{walk.stepX} * Bytes;
                std::int64_t offset = walk.y * source.stride + std::int64_t{walk.x} * Bytes + tileX * step;
                std::uint8_t* out = target.bytes + y * target.stride + std::int64_t{tileX} * Bytes;
                for (int x = tileX; x < endX; ++x, offset += step, out += Bytes) {
                    std::memcpy(out, source.bytes + offset, Bytes);
                }
            }
        }
        for (int y = tileY; y < endY; ++y) {
            std::memset(target.bytes + y * target.stride + rowBytes, 0, static_cast<std::size_t>(target.stride - rowBytes));
        }
    }
}

// 1 and 4 bits per pixel share bytes between pixels, so they go index by index.
void TurnIndices(const RasterImage& source, RasterImage& target, Turn turn) {
    ZeroPixelBlock(target);
    for (int y = 0; y < target.Height(); ++y) {
        SourceWalk walk = WalkFor(turn, source.Width(), source.Height(), y);
        for (int x = 0; x < target.Width(); ++x, walk.x += walk.stepX, walk.y += walk.stepY) {
            target.SetIndexAt(x, y, source.IndexAt(walk.x, walk.y));
        }
    }
}

ByteGrid PixelGrid(const RasterImage& image) {
    return {image.PixelBits(), image.RowStride(), image.Width(), image.Height()};
}

ByteGrid AlphaGrid(const RasterImage& image) {
    return {image.AlphaPlane(), image.Width(), image.Width(), image.Height()};
}

// Transforms never write into an image that borrows another image's storage.
bool CanReceive(const RasterImage& image) { return image.Attributes().aliasSource == nullptr; }

// A temporary for a transform's result: the source's attributes and palette at a new size.
bool PrepareResult(const RasterImage& source, RasterImage& result, int width, int height) {
    result.CopyAttributesFrom(source);
    if (result.Allocate(width, height, source.BitsPerPixel(), source.Format()) == nullptr) return false;
    if (result.PaletteCount() != 0) std::memcpy(result.PaletteData(), source.PaletteData(), result.PaletteBytes());
    return !source.HasAlphaPlane() || result.CreateAlphaPlane();
}

bool TurnImage(RasterImage& source, Turn turn, RasterImage* dest) {
    RasterImage& receiver = dest != nullptr ? *dest : source;
    if (!source.HasPixels() || !CanReceive(receiver)) return false;
    const bool quarter = turn != Turn::Half;
    RasterImage turned;
    if (!PrepareResult(source, turned, quarter ? source.Height() : source.Width(),
                       quarter ? source.Width() : source.Height())) {
        return false;
    }
    switch (source.BitsPerPixel()) {
        case 24: TurnBytes<3>(PixelGrid(source), PixelGrid(turned), turn); break;
        case 8: TurnBytes<1>(PixelGrid(source), PixelGrid(turned), turn); break;
        default: TurnIndices(source, turned, turn); break;
    }
    if (source.HasAlphaPlane()) TurnBytes<1>(AlphaGrid(source), AlphaGrid(turned), turn);
    receiver.TakeOver(turned);
    return true;
}

// The colour type of a 24-bit image follows its alpha plane, or a PNG save would drop it.
void SyncColorType(RasterImage& image) {
    if (image.BitsPerPixel() == 24) {
        image.Attributes().colorType = image.HasAlphaPlane() ? ColorType::RgbAlpha : ColorType::Rgb;
    }
}

}  // namespace

bool RasterImage::FlipVertical() {
    if (dib_ == nullptr || !CanReceive(*this)) return false;
    RasterImage flipped(*this, false, false, true);
    if (!flipped.HasPixels() || flipped.HasAlphaPlane() != HasAlphaPlane()) return false;
    const int height = Height();
    for (int y = 0; y < height; ++y) {
        std::memcpy(flipped.Row(y), Row(height - 1 - y), static_cast<std::size_t>(attributes_.rowStride));
    }
    flipped.FlipAlphaVertical();
    SyncColorType(flipped);
    TakeOver(flipped);
    return true;
}

bool RasterImage::FlipHorizontal() {
    if (dib_ == nullptr || !CanReceive(*this)) return false;
    RasterImage flipped(*this, false, false, true);
    if (!flipped.HasPixels() || flipped.HasAlphaPlane() != HasAlphaPlane()) return false;
    const int width = Width();
    const int height = Height();
    ZeroPixelBlock(flipped);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = Row(y);
        std::uint8_t* target = flipped.Row(y);
        switch (header_.biBitCount) {
            case 8: std::reverse_copy(source, source + width, target); break;
            case 24:
                for (int x = 0; x < width; ++x) std::memcpy(target + x * 3, source + (width - 1 - x) * 3, 3);
                break;
            default:
                for (int x = 0; x < width; ++x) flipped.SetIndexAt(x, y, IndexAt(width - 1 - x, y));
                break;
        }
    }
    flipped.FlipAlphaHorizontal();
    SyncColorType(flipped);
    TakeOver(flipped);
    return true;
}

bool RasterImage::RotateLeft90(RasterImage* dest) { return TurnImage(*this, Turn::Left, dest); }

bool RasterImage::RotateRight90(RasterImage* dest) { return TurnImage(*this, Turn::Right, dest); }

bool RasterImage::RotateHalfTurn(RasterImage* dest) { return TurnImage(*this, Turn::Half, dest); }

bool RasterImage::RotateByAngle(float degrees, RasterImage* dest) {
    RasterImage& receiver = dest != nullptr ? *dest : *this;
    if (dib_ == nullptr || !CanReceive(receiver) || !std::isfinite(degrees)) return false;
    const int width = Width();
    const int height = Height();
    const double angle = -degrees * std::acos(0.0) / 90.0;
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);

    // The extent comes from four turned corners; the last one uses width - 1.
    const double corners[4][2] = {{0, 0}, {double(width), 0}, {0, double(height)}, {double(width - 1), double(height)}};
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0], y = corners[i][1];
        const int turnedX = static_cast<int>(std::trunc(x * cosine - y * sine));
        const int turnedY = static_cast<int>(std::trunc(x * sine + y * cosine));
        if (i == 0 || turnedX < minX) minX = turnedX;
        if (i == 0 || turnedX > maxX) maxX = turnedX;
        if (i == 0 || turnedY < minY) minY = turnedY;
        if (i == 0 || turnedY > maxY) maxY = turnedY;
    }
    const int newWidth = maxX - minX;
    const int newHeight = maxY - minY;

    RasterImage turned;
    if (!PrepareResult(*this, turned, newWidth, newHeight)) return false;
    ZeroPixelBlock(turned);
    const bool paletted = header_.biClrUsed != 0;
    for (int j = 0; j < newHeight; ++j) {
        attributes_.progress = static_cast<int>(std::int64_t{j} * 100 / newHeight);
        if (attributes_.cancelRequested != 0) break;
        const double centreY = minY + j + 0.5;
        for (int i = 0; i < newWidth; ++i) {
            // Each target pixel takes the source pixel under its turned-back centre, so a
            // turn by 0 or 90 degrees moves every pixel exactly.
            const double centreX = minX + i + 0.5;
            const int sourceX = static_cast<int>(std::floor(centreX * cosine + centreY * sine));
            const int sourceY = static_cast<int>(std::floor(centreY * cosine - centreX * sine));
            if (paletted) {
                turned.SetIndexAt(i, j, IndexAt(sourceX, sourceY));
            } else {
                turned.SetColorAt(i, j, ColorAt(sourceX, sourceY));
            }
            turned.SetAlphaAt(i, j, AlphaAt(sourceX, sourceY));
        }
    }
    turned.attributes_.progress = attributes_.progress;
    receiver.TakeOver(turned);
    return true;
}

bool RasterImage::CropRect(int left, int top, int right, int bottom, RasterImage* dest) {
    RasterImage& receiver = dest != nullptr ? *dest : *this;
    if (dib_ == nullptr || !CanReceive(receiver)) return false;
    const int width = Width();
    const int height = Height();
    int cropLeft = std::clamp(left, 0, width);
    int cropRight = std::clamp(right, 0, width);
    // top and bottom count from the top of the picture; rows are stored bottom-up.
    int cropTop = height - std::clamp(top, 0, height);
    int cropBottom = height - std::clamp(bottom, 0, height);
    if (cropLeft == cropRight || cropTop == cropBottom) return false;
    if (cropLeft > cropRight) std::swap(cropLeft, cropRight);
    if (cropTop > cropBottom) std::swap(cropTop, cropBottom);
    const int cropWidth = cropRight - cropLeft;
    const int cropHeight = cropBottom - cropTop;

    RasterImage cropped;
    if (!PrepareResult(*this, cropped, cropWidth, cropHeight)) return false;
    ZeroPixelBlock(cropped);
    const int bytesPerPixel = header_.biBitCount / 8;
    for (int y = 0; y < cropHeight; ++y) {
        if (bytesPerPixel == 0) {
            for (int x = 0; x < cropWidth; ++x) cropped.SetIndexAt(x, y, IndexAt(cropLeft + x, cropTop + y));
        } else {
            std::memcpy(cropped.Row(y), Row(cropTop + y) + cropLeft * bytesPerPixel,
                        static_cast<std::size_t>(cropWidth) * bytesPerPixel);
        }
        if (alpha_ != nullptr) {
            std::memcpy(cropped.alpha_ + std::int64_t{y} * cropWidth,
                        alpha_ + std::int64_t{cropTop + y} * width + cropLeft, static_cast<std::size_t>(cropWidth));
        }
    }
    receiver.TakeOver(cropped);
    return true;
}

}  // namespace kelvara
