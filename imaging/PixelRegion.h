// Helpers shared by the pixel operations (effects, filters, resampling): the region an operation
// may change and the per-row progress and cancel protocol. Internal to the image library.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imaging/RasterImage.h"

namespace kelvara {

// The pixels an operation may change: the selection box when the image carries a selection
// plane, else the whole image; inside it only the selected pixels. The box is clamped to the
// image, so a stale or hand-edited box never leads outside the rows.
struct PixelRegion {
    int left = 0;    // first column
    int right = 0;   // one past the last column
    int bottom = 0;  // first row (memory order)
    int top = 0;     // one past the last row
    int width = 0;   // image width, the stride of the selection plane
    const std::uint8_t* selection = nullptr;  // null: every pixel is selected

    bool Empty() const { return right <= left || top <= bottom; }
    int Columns() const { return Empty() ? 0 : right - left; }
    int Rows() const { return Empty() ? 0 : top - bottom; }
    bool Selected(int x, int y) const {
        return selection == nullptr || selection[std::int64_t{y} * width + x] != 0;
    }
};

inline PixelRegion RegionOf(const RasterImage& image) {
    PixelRegion region;
    region.width = image.Width();
    region.right = image.Width();
    region.top = image.Height();
    if (image.HasSelectionPlane()) {
        const RECT& box = image.Attributes().selectionBox;
        region.selection = image.SelectionPlane();
        region.left = std::max(box.left, 0);
        region.right = std::min(box.right, image.Width());
        region.bottom = std::max(box.bottom, 0);
        region.top = std::min(box.top, image.Height());
    }
    return region;
}

// Writes the progress for a row and tells whether the caller asked the operation to stop.
inline bool ReportRowAndCheckCancel(RasterImage& image, int row, int rows) {
    ImageAttributes& attributes = image.Attributes();
    if (rows > 0) attributes.progress = static_cast<std::int32_t>(std::int64_t{row} * 100 / rows);
    return attributes.cancelRequested != 0;
}

inline std::uint8_t ClampToByte(std::int64_t value) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

}  // namespace kelvara
