#include "forms/WatermarkPreview.h"

#include <algorithm>
#include <cmath>

#include "controls/ImageView.h"
#include "engine/Watermark.h"
#include "forms/WatermarkDialog.h"

namespace kelvara {
namespace {

// The cell height of the default font, which a description without a height asks for.
constexpr int kDefaultFontCell = 16;

// A font description scaled by factor: its height (0 asks for the default cell) times factor,
// at least one pixel.
LOGFONT ScaledLogFont(LOGFONT font, double factor) {
    const int height = font.lfHeight == 0 ? kDefaultFontCell : std::abs(font.lfHeight);
    const int scaled = std::max(1, static_cast<int>(std::lround(height * factor)));
    font.lfHeight = font.lfHeight < 0 ? -scaled : scaled;
    return font;
}

}  // namespace

void WatermarkPreview::SetSample(const PhotoRecord& sample) {
    sample_.CopyFrom(sample);
    scaled_.CopyFrom(sample);
    scale_ = 1.0;
}

void WatermarkPreview::Clear() {
    PhotoRecord empty;
    sample_.CopyFrom(empty);
    scaled_.CopyFrom(empty);
    scale_ = 1.0;
}

void WatermarkPreview::FitTo(int width, int height) {
    if (!HasSample()) return;
    const RECT fitted = FitPhotoRect(sample_.photo.Width(), sample_.photo.Height(), width, height, false);
    if (fitted.Width() <= 0 || fitted.Width() >= sample_.photo.Width()) {
        if (scale_ != 1.0) scaled_.CopyFrom(sample_);
        scale_ = 1.0;
        return;
    }
    if (scaled_.photo.Width() == fitted.Width() && scale_ != 1.0) return;
    scaled_.CopyFrom(sample_);
    scaled_.ResampleToWidth(fitted.Width());
    scale_ = static_cast<double>(scaled_.photo.Width()) / sample_.photo.Width();
}

const PhotoRecord& WatermarkPreview::ScaledMark(const PhotoRecord& mark) {
    if (scale_ == 1.0 || !mark.photo.HasPixels()) return mark;
    const int width = mark.photo.Width();
    const int height = mark.photo.Height();
    if (scaledMarkPath_ == mark.path && scaledMarkWidth_ == width && scaledMarkHeight_ == height &&
        scaledMarkScale_ == scale_ && scaledMark_.photo.HasPixels()) {
        return scaledMark_;
    }
    scaledMark_.CopyFrom(mark);
    // Nearest pixel: a smoothed edge would mix the key colour into pixels that then show.
    scaledMark_.photo.Rescale(std::max(1, static_cast<int>(std::lround(width * scale_))),
                              std::max(1, static_cast<int>(std::lround(height * scale_))), RescaleMode::Nearest);
    scaledMarkPath_ = mark.path;
    scaledMarkWidth_ = width;
    scaledMarkHeight_ = height;
    scaledMarkScale_ = scale_;
    return scaledMark_;
}

void WatermarkPreview::Render(const WatermarkDialogSettings& settings, const PhotoRecord& mark, PhotoRecord& preview) {
    if (!HasSample()) {
        PhotoRecord empty;
        preview.CopyFrom(empty);
        return;
    }
    WatermarkSettings stamp;
    CopyWatermarkValues(stamp, settings);
    if (scale_ != 1.0) stamp.SetFont(ScaledLogFont(settings.logFont, scale_));
    if (settings.kind == WatermarkKind::Image) stamp.image.CopyFrom(ScaledMark(mark));
    ApplyWatermark(scaled_, preview, stamp);
}

}  // namespace kelvara
