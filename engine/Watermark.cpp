#include "engine/Watermark.h"

#include <algorithm>
#include <string>

#include "engine/WatermarkTags.h"
#include "platform/qt/Drawing.h"
#include "platform/qt/Font.h"

namespace kelvara {
namespace {

constexpr COLORREF kCoverageInk = 0xFFFFFF;

// Both halves truncated toward zero: a mark lands on the pixel it has in photos already marked.
int Centred(int photoLength, int markLength) { return photoLength / 2 - markLength / 2; }

// The part of rect on a width x height picture; empty when they do not meet.
RECT ClipToPicture(const RECT& rect, int width, int height) {
    RECT visible{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                 std::min(rect.bottom, height)};
    if (visible.IsEmpty()) return RECT{};
    return visible;
}

// A white-on-black coverage mask of the part `visible` of the text placed at `dest` (both in
// photo coordinates, rows from the bottom): only what lands on the photo is rendered, so a
// long tag text on a small photo costs no more than the photo.
bool RenderCoverageMask(std::string_view text, const Font& font, const RECT& dest, const RECT& visible,
                        PhotoRecord& mask) {
    DeviceContext context;
    BitmapHandle bitmap = CreateCompatibleBitmap(context, visible.Width(), visible.Height());
    if (bitmap.IsNull()) return false;  // a new bitmap is black: no fill needed
    context.SelectBitmap(&bitmap);
    context.SelectFont(&font);
    context.SetTextColor(kCoverageInk);
    context.SetBkMode(TRANSPARENT);
    // Text rows run from the top, photo rows from the bottom: the visible part's top row is
    // text row dest.bottom - visible.bottom.
    context.SetWindowOrg(visible.left - dest.left, dest.bottom - visible.bottom);
    RECT textRect{0, 0, dest.Width(), dest.Height()};
    context.DrawText(text, textRect, 0);
    // The bitmap is read back only once no context holds it.
    context.SelectBitmap(nullptr);
    context.SelectFont(nullptr);
    mask.photo.FromBitmapHandle(&bitmap);
    return mask.photo.HasPixels();
}

void StampText(PhotoRecord& target, const WatermarkSettings& settings, const std::tm& localTime,
               PlaneUpdate planes) {
    const std::string text = ExpandWatermarkTags(settings.text, target.path, localTime);
    const Font font = settings.font.value_or(Font());
    const SIZE extent = MeasureWatermarkText(text, font);
    const int width = target.photo.Width();
    const int height = target.photo.Height();
    const RECT dest = WatermarkRect(settings.horizontal, settings.vertical, width, height, extent.cx, extent.cy);
    const RECT visible = ClipToPicture(dest, width, height);
    if (visible.IsEmpty()) return;
    PhotoRecord mask;
    if (!RenderCoverageMask(text, font, dest, visible, mask)) return;
    target.BlendMask(mask, settings.fontColor, AlphaFromOpacity(settings.opacity), visible, planes);
}

void StampImage(PhotoRecord& target, const WatermarkSettings& settings, PlaneUpdate planes) {
    const PhotoImage& mark = settings.image.photo;
    if (!mark.HasPixels()) return;
    const RECT dest = WatermarkRect(settings.horizontal, settings.vertical, target.photo.Width(),
                                    target.photo.Height(), mark.Width(), mark.Height());
    target.BlendImage(settings.image, settings.transColor, AlphaFromOpacity(settings.opacity), dest, planes);
}

}  // namespace

RECT WatermarkRect(int horizontal, int vertical, int photoWidth, int photoHeight, int markWidth, int markHeight) {
    const int x = horizontal == 1 ? Centred(photoWidth, markWidth) : horizontal == 2 ? photoWidth - markWidth : 0;
    // Rows count from the bottom, so "Top" puts the watermark's top row on the photo's.
    const int y = vertical == 0 ? photoHeight - markHeight : vertical == 1 ? Centred(photoHeight, markHeight) : 0;
    return RECT{x, y, x + markWidth, y + markHeight};
}

SIZE MeasureWatermarkText(std::string_view text, const Font& font) {
    DeviceContext context;
    context.SelectFont(&font);
    RECT extent{};
    context.DrawText(text, extent, DT_CALCRECT);
    context.SelectFont(nullptr);
    return SIZE{extent.Width(), extent.Height()};
}

void ApplyWatermark(const PhotoRecord& source, PhotoRecord& target, const WatermarkSettings& settings,
                    const std::tm& localTime) {
    target.CopyFrom(source);
    StampWatermark(target, settings, localTime, PlaneUpdate::Rebuild);
}

void StampWatermark(PhotoRecord& record, const WatermarkSettings& settings, const std::tm& localTime,
                    PlaneUpdate planes) {
    switch (settings.kind) {
        case WatermarkKind::Text:
            // The batch run keeps the output path in the record, so "<fn>" names the output file.
            StampText(record, settings, localTime, planes);
            break;
        case WatermarkKind::Image:
            StampImage(record, settings, planes);
            break;
        default:
            break;
    }
}

void ApplyWatermark(const PhotoRecord& source, PhotoRecord& target, const WatermarkSettings& settings) {
    ApplyWatermark(source, target, settings, LocalTimeOf(std::time(nullptr)));
}

}  // namespace kelvara
