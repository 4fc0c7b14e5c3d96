// One thumbnail of the browser, and the messages that carry items from the loader to the view.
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

// Loader -> view. Every loader message names the load it belongs to (its generation), so the
// view drops what a load it has since replaced still sends.
struct WM_PHOTO_ITEM_LOADED {
    std::uint64_t generation = 0;
    std::size_t index = 0;  // the file's place in the folder's listing
    std::unique_ptr<PhotoItem> item;
};
// The end of a load.
struct WM_PHOTO_LOAD_DONE {
    std::uint64_t generation = 0;
    // Why the folder could not be listed ("Permission denied"); "" when it was.
    std::string unreadable;
};

}  // namespace kelvara
