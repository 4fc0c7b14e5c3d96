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
    auto copy = std::make_unique<PreparedPicture>();
    copy->path = sample.path;
    copy->kept.CopyFrom(sample);
    copy->fullWidth = sample.photo.Width();
    TakeSample(std::move(copy));
}

void WatermarkPreview::TakeSample(std::unique_ptr<PreparedPicture> sample) {
    sample_ = std::move(sample);
    fittedShown_ = HasSample() && sample_->fitted.photo.HasPixels();
    UpdateScale();
}

void WatermarkPreview::Clear() {
    sample_.reset();
    fittedShown_ = false;
    scale_ = 1.0;
}

const PhotoRecord& WatermarkPreview::Scaled() const {
    if (sample_ == nullptr) return none_;
    return fittedShown_ ? sample_->fitted : sample_->kept;
}

void WatermarkPreview::FitTo(int width, int height) {
    if (!HasSample()) return;
    const PhotoRecord& kept = sample_->kept;
    PhotoRecord& fitted = sample_->fitted;
    const RECT wanted = FitPhotoRect(kept.photo.Width(), kept.photo.Height(), width, height, false);
    if (wanted.Width() <= 0 || wanted.Width() >= kept.photo.Width()) {
        // The kept sample is shown as it is; a fitted copy for a smaller pane is not kept.
        fitted.CopyFrom(PhotoRecord{});
        fittedShown_ = false;
    } else if (!fitted.photo.HasPixels() || fitted.photo.Width() != wanted.Width()) {
        fittedShown_ = ReduceToFit(kept, PictureSize{width, height}, fitted);
    } else {
        fittedShown_ = true;
    }
    UpdateScale();
}

// The scale is against the sample as written, not as kept, so the watermark on the preview
// has the size it has on the photos of the run.
void WatermarkPreview::UpdateScale() {
    const int fullWidth = sample_ != nullptr ? sample_->fullWidth : 0;
    const int shownWidth = Scaled().photo.Width();
    scale_ = fullWidth > 0 && shownWidth > 0 ? static_cast<double>(shownWidth) / fullWidth : 1.0;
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
    ApplyWatermark(Scaled(), preview, stamp);
}

}  // namespace kelvara
