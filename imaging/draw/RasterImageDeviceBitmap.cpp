// Device bitmaps in and out of a RasterImage: reading a bitmap back into the pixel block (as
// GetDIBits does) and making a screen-compatible bitmap of the image.
#include <chrono>
#include <thread>

#include "imaging/RasterImage.h"
#include "imaging/draw/ImageBridge.h"
#include "platform/qt/Drawing.h"

namespace kelvara {
namespace {

constexpr const char* kReadFailed = "GetDIBits failed";

// Reads the bitmap into the image row by row, waiting `pause` before each row when paced.
// Pixels that cannot be read stay zero; the error text says so.
void ReadBitmap(RasterImage& image, const BitmapHandle* bitmap, bool paced, std::chrono::milliseconds pause) {
    // The old pixels go first, whatever follows.
    image.Allocate(0, 0, 0, image.Format());
    if (bitmap == nullptr || bitmap->IsNull()) return;
    const QImageRowReader reader(bitmap->Image());
    if (!reader.Begin(image)) {
        image.SetErrorText(kReadFailed);
        return;
    }
    for (int row = 0; row < bitmap->Height(); ++row) {
        if (paced) std::this_thread::sleep_for(pause);
        if (!reader.ReadRow(row, image)) {
            image.SetErrorText(kReadFailed);
            return;
        }
    }
}

}  // namespace

void RasterImage::FromBitmapHandle(const BitmapHandle* bitmap) {
    ReadBitmap(*this, bitmap, false, std::chrono::milliseconds(0));
}

void RasterImage::FromBitmapHandlePaced(const BitmapHandle* bitmap, std::uint32_t sleepMs) {
    // Deeper bitmaps are read in one go.
    const bool paced = bitmap != nullptr && !bitmap->IsNull() && bitmap->Image().depth() <= 24;
    ReadBitmap(*this, bitmap, paced, std::chrono::milliseconds(sleepMs));
}

std::unique_ptr<BitmapHandle> RasterImage::ToDeviceBitmap(DeviceContext* dc) const {
    if (dc == nullptr || !HasPixels()) return nullptr;
    QImage screen = ToScreenImage(*this);
    if (screen.isNull()) return nullptr;
    return std::make_unique<BitmapHandle>(std::move(screen));
}

}  // namespace kelvara
