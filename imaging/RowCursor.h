// The codecs' walker over the rows of an image's pixel block. Rows are counted as the block
// stores them: row 0 is the bottom row of the picture. Owned by the function that uses it.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/RasterImage.h"

namespace kelvara {

class RowCursor {
public:
    explicit RowCursor(RasterImage& image)
        : image_(&image), row_(0), x_(0), pointer_(image.HasPixels() ? image.Row(0) : nullptr) {}

    void SetRow(int row) {
        if (row < 0 || row >= image_->Height()) return;
        row_ = row;
        pointer_ = image_->Row(row);
    }

    std::uint8_t* RowAt(int row) {
        SetRow(row);
        return pointer_;
    }

    void MoveToTop() {
        x_ = 0;
        if (image_->Height() <= 0) return;
        row_ = image_->Height() - 1;
        pointer_ = image_->Row(row_);
    }

    // Below the bottom row the index stays at -1, so IsInside reports that the walk has ended,
    // while the pointer keeps to the last row it reached.
    bool MoveDown() {
        if (row_ <= 0) {
            row_ = -1;
            return false;
        }
        --row_;
        pointer_ -= image_->RowStride();
        return true;
    }

    // Copies into the current row; a negative length, or one of at least the stride, copies
    // one whole row stride.
    void WriteRow(const std::uint8_t* source, int length) {
        if (pointer_ == nullptr || source == nullptr) return;
        const int stride = image_->RowStride();
        const int count = (length < 0 || length >= stride) ? stride : length;
        std::memcpy(pointer_, source, static_cast<std::size_t>(count));
    }

    void ReadRow(std::uint8_t* destination, int length) const {
        if (pointer_ == nullptr || destination == nullptr || length < 1) return;
        const int stride = image_->RowStride();
        std::memcpy(destination, pointer_, static_cast<std::size_t>(length < stride ? length : stride));
    }

    bool IsInside() const { return image_->Contains(x_, row_); }

    int Row() const { return row_; }
    int X() const { return x_; }
    void SetX(int x) { x_ = x; }
    std::uint8_t* Pointer() const { return pointer_; }

private:
    RasterImage* image_;
    int row_;
    int x_;
    std::uint8_t* pointer_;
};

}  // namespace kelvara
