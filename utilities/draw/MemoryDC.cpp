#include "utilities/draw/MemoryDC.h"

namespace kelvara {

MemoryDC::MemoryDC(DeviceContext& target, const RECT* area)
    : target_(target), rectangle_(area != nullptr ? *area : target.GetClipBox()), offScreen_(!target.IsPrinting()) {
    if (offScreen_) {
        // An inverted area yields a null bitmap: nothing is drawn and nothing copied.
        bitmap_ = CreateCompatibleBitmap(target, rectangle_.Width(), rectangle_.Height());
        oldBitmap_ = SelectBitmap(&bitmap_);
        // Drawing at the target's coordinates lands in the bitmap.
        SetWindowOrg(rectangle_.left, rectangle_.top);
    } else {
        BorrowOutput(target);
    }
    FillRect(rectangle_, target.GetBkColor());
}

MemoryDC::~MemoryDC() {
    if (!offScreen_) return;
    target_.BitBlt(rectangle_.left, rectangle_.top, rectangle_.Width(), rectangle_.Height(), *this, rectangle_.left,
                   rectangle_.top, SRCCOPY);
    SelectBitmap(oldBitmap_);
}

}  // namespace kelvara
