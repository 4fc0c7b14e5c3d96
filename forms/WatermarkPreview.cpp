#include "forms/WatermarkPreview.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

int ScaledLength(int length, double scale) { return std::max(1, static_cast<int>(std::lround(length * scale))); }

// Nearest pixel: a smoothed edge would mix the key colour into pixels that then show.
void RescaleMark(PhotoRecord& mark, double scale) {
    mark.photo.Rescale(ScaledLength(mark.photo.Width(), scale), ScaledLength(mark.photo.Height(), scale),
                       RescaleMode::Nearest);
}

void ScaleMark(const PhotoRecord& mark, double scale, PhotoRecord& scaled) {
    scaled.CopyFrom(mark);
    RescaleMark(scaled, scale);
}

}  // namespace

WatermarkPreview::WatermarkPreview()
    : markScaling_([this](std::shared_ptr<PhotoRecord>& scaled) {
          if (scaled == nullptr) return;  // the file changed or went since it was decoded
          scaledMark_.CopyFrom(*scaled);
          scaledMarkKey_ = requestedKey_;
          if (markScaled_) markScaled_();
      }) {}

void WatermarkPreview::ForgetScaledMark() {
    markScaling_.Drop();
    scaledMark_.CopyFrom(PhotoRecord{});
    scaledMarkKey_ = {};
}

// The worker reads the file again: a copy of the window's mark would be made on the window's
// thread, and the window's own may not be shared with a worker.
void WatermarkPreview::RequestScaledMark(const ScaledMarkKey& key) {
    requestedKey_ = key;
    markScaling_.Request([key](std::stop_token stop) {
        auto mark = std::make_shared<PhotoRecord>();
        if (!mark->LoadFromPath(key.path) || stop.stop_requested() || mark->photo.Width() != key.width ||
            mark->photo.Height() != key.height) {
            return std::shared_ptr<PhotoRecord>();
        }
        RescaleMark(*mark, key.scale);
        return mark;
    });
}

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
    const ScaledMarkKey wanted{mark.path, mark.photo.Width(), mark.photo.Height(), scale_};
    if (scaledMarkKey_ == wanted && scaledMark_.photo.HasPixels()) return scaledMark_;
    if (static_cast<std::int64_t>(wanted.width) * wanted.height <= kMarkPixelsScaledAtOnce || wanted.path.empty()) {
        // Small, or with no file a worker could read it from.
        ScaleMark(mark, scale_, scaledMark_);
        scaledMarkKey_ = wanted;
        return scaledMark_;
    }
    if (!markScaling_.Pending() || !(requestedKey_ == wanted)) RequestScaledMark(wanted);
    // Meanwhile the copy scaled last, of this picture, stands in; none before the first.
    if (scaledMarkKey_.path == wanted.path && scaledMark_.photo.HasPixels()) return scaledMark_;
    return none_;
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
