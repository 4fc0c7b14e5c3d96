// One thumbnail of the browser, and what carries items from the loader to the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/RasterImage.h"
#include "platform/WinTypes.h"

namespace kelvara {

struct PhotoItem {
    // The hit rectangle in grid coordinates, written by every layout pass.
    RECT rect{};
    // The format the file was decoded with.
    ImageFormat format = ImageFormat::Bmp;
    std::string path;
    // Scaled to the view's thumbnail height; empty (height 0) when the file did not decode.
    RasterImage thumbnail{ImageFormat::Bmp};
    bool selected = false;

    int Width() const { return thumbnail.HasPixels() ? thumbnail.Width() : 0; }
    int Height() const { return thumbnail.HasPixels() ? thumbnail.Height() : 0; }
};

// What the loader hands the view of a load, one request (ThumbnailLoader.h): each item as it
// is made, with the file's place in the folder's listing ...
struct PhotoLoaded {
    std::size_t index = 0;
    std::unique_ptr<PhotoItem> item;
};
// ... then the end, with why the folder could not be listed ("Permission denied"; "" when it
// was).
struct PhotoLoadEnd {
    std::string unreadable;
};

}  // namespace kelvara
