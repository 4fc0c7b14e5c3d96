// One thumbnail of the browser, and the messages that carry items from the loader to the view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/RasterImage.h"
#include "platform/WinTypes.h"
#include "platform/qt/Messages.h"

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

// Loader -> view. An item: lParam is the file's index in the folder's listing, the payload a
// PhotoLoadPayload owning the item. The end of a load: the payload carries only the generation.
inline constexpr MessageId WM_PHOTO_ITEM_LOADED = 0x523;
inline constexpr MessageId WM_PHOTO_LOAD_DONE = 0x1634;

// Every loader message names the load it belongs to, so the view drops what a load it has
// since replaced still sends.
struct PhotoLoadPayload final : MessagePayload {
    PhotoLoadPayload(std::uint64_t generation, std::unique_ptr<PhotoItem> item)
        : generation(generation), item(std::move(item)) {}

    std::uint64_t generation;
    std::unique_ptr<PhotoItem> item;  // null in WM_PHOTO_LOAD_DONE
};

}  // namespace kelvara
