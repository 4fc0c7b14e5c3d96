// The watermark dialog's preview pixels, made at the pane's size: the sample is scaled down
// once to fit the pane, and each change stamps the watermark scaled by the same factor (the
// font's height, the image by nearest pixel so its key colour stays exact), which keeps a
// change of position or opacity cheap on a photo of many megapixels.
#pragma once

#include <string>

#include "engine/PhotoRecord.h"
#include "forms/SettingsPersistence.h"

namespace kelvara {

// The preview's pixels. The full-size sample is kept; a copy scaled to fit the pane is made
// when the sample or the pane's size changes, and each render stamps that copy.
class WatermarkPreview {
public:
    void SetSample(const PhotoRecord& sample);
    void Clear();
    bool HasSample() const { return sample_.photo.HasPixels(); }
    // Fits the sample into a width x height pane (never enlarged: the pane scales up itself).
    void FitTo(int width, int height);
    double Scale() const { return scale_; }
    const PhotoRecord& Scaled() const { return scaled_; }

    // preview = the scaled sample with the watermark of settings, scaled alike; mark is the
    // watermark image at its own size.
    void Render(const WatermarkDialogSettings& settings, const PhotoRecord& mark, PhotoRecord& preview);

private:
    const PhotoRecord& ScaledMark(const PhotoRecord& mark);

    PhotoRecord sample_;
    PhotoRecord scaled_;
    double scale_ = 1.0;
    PhotoRecord scaledMark_;
    std::string scaledMarkPath_;
    int scaledMarkWidth_ = 0;
    int scaledMarkHeight_ = 0;
    double scaledMarkScale_ = 0.0;
};

}  // namespace kelvara
