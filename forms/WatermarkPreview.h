// The watermark dialog's preview pixels, made at the pane's size: the sample is scaled down
// once to fit the pane, and each change stamps the watermark scaled by the same factor (the
// font's height, the image by nearest pixel so its key colour stays exact), which keeps a
// change of position or opacity cheap on a photo of many megapixels.
#pragma once

#include <memory>
#include <string>

#include "engine/PhotoRecord.h"
#include "forms/SettingsPersistence.h"
#include "forms/WatermarkPictureLoader.h"

namespace kelvara {

// The preview's pixels. The sample arrives decoded, kept at most at the size of the largest
// screen and already fitted to the pane (WatermarkPictureLoader); a resize fits the kept
// sample again. The watermark is scaled against the sample's own width, whatever is kept.
class WatermarkPreview {
public:
    // A copy of `sample`, kept whole.
    void SetSample(const PhotoRecord& sample);
    // The sample as a loader prepared it; one that could not be decoded leaves no sample.
    void TakeSample(std::unique_ptr<PreparedPicture> sample);
    void Clear();
    bool HasSample() const { return sample_ != nullptr && sample_->kept.photo.HasPixels(); }
    // Fits the sample into a width x height pane (never enlarged: the pane scales up itself).
    void FitTo(int width, int height);
    double Scale() const { return scale_; }
    const PhotoRecord& Scaled() const;
    // A new watermark image arrived: the scaled copy of the last one is not reused.
    void ForgetScaledMark() { scaledMark_.CopyFrom(PhotoRecord{}); }

    // preview = the scaled sample with the watermark of settings, scaled alike; mark is the
    // watermark image at its own size.
    void Render(const WatermarkDialogSettings& settings, const PhotoRecord& mark, PhotoRecord& preview);

private:
    void UpdateScale();
    const PhotoRecord& ScaledMark(const PhotoRecord& mark);

    std::unique_ptr<PreparedPicture> sample_;
    const PhotoRecord none_;
    // Scaled() is the sample's fitted copy, else the kept sample itself.
    bool fittedShown_ = false;
    double scale_ = 1.0;
    PhotoRecord scaledMark_;
    std::string scaledMarkPath_;
    int scaledMarkWidth_ = 0;
    int scaledMarkHeight_ = 0;
    double scaledMarkScale_ = 0.0;
};

}  // namespace kelvara
