// Off-screen drawing for flicker-free painting.
//
// Construct it over the target context, draw into it with the target's coordinates, and let
// it go: its destructor copies the finished picture to the target in one block transfer.
// Nothing drawn reaches the target before that. On a printer context it draws straight onto
// the target instead and copies nothing.
#pragma once

#include "platform/qt/Drawing.h"

namespace kelvara {

class MemoryDC : public DeviceContext {
public:
    // area: the part of the target to cover, in the target's logical coordinates; nullptr
    // covers the target's clip box. The area starts filled with the target's background
    // colour.
    explicit MemoryDC(DeviceContext& target, const RECT* area = nullptr);
    ~MemoryDC() override;

    // The off-screen picture (null when drawing goes straight to the target).
    const BitmapHandle& Bitmap() const { return bitmap_; }
    // The covered area, in the target's logical coordinates.
    const RECT& Area() const { return rectangle_; }
    bool IsOffScreen() const { return offScreen_; }

private:
    BitmapHandle bitmap_;
    BitmapHandle* oldBitmap_ = nullptr;
    DeviceContext& target_;
    RECT rectangle_;
    bool offScreen_;
};

}  // namespace kelvara
