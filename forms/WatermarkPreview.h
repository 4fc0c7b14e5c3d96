// The watermark dialog's preview pixels, made at the pane's size: the sample is scaled down
// once to fit the pane, and each change stamps the watermark scaled by the same factor (the
// font's height, the image by nearest pixel so its key colour stays exact), which keeps a
// change of position or opacity cheap on a photo of many megapixels.
//
// A large watermark image is scaled on a program worker, from a copy of the decoded mark, the
// latest scale only: the window's thread keeps the copy scaled last and stamps it until the one
// for the new scale arrives (none when there is none yet), then renders again. A small one is
// scaled at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/PhotoRecord.h"
#include "forms/SettingsPersistence.h"
#include "forms/WatermarkPictureLoader.h"
#include "platform/qt/LatestRequest.h"

namespace kelvara {

// Which copy of a watermark image: its file, its size as decoded and the scale it is wanted at.
struct ScaledMarkKey {
    std::string path;
    int width = 0;
    int height = 0;
    double scale = 0.0;

    bool operator==(const ScaledMarkKey&) const = default;
};

// Watermark images up to this many pixels are scaled on the window's thread (a millisecond or
// two); larger ones on a worker.
inline constexpr std::int64_t kMarkPixelsScaledAtOnce = 1'000'000;

// The preview's pixels. The sample arrives decoded, kept at most at the size of the largest
// screen and already fitted to the pane (WatermarkPictureLoader); a resize fits the kept
// sample again. The watermark is scaled against the sample's own width, whatever is kept.
class WatermarkPreview {
public:
    WatermarkPreview();
    WatermarkPreview(const WatermarkPreview&) = delete;
    WatermarkPreview& operator=(const WatermarkPreview&) = delete;

    // Called when a watermark image scaled on a worker has arrived: the preview is to be
    // rendered again.
    void SetMarkScaledHandler(std::function<void()> handler) { markScaled_ = std::move(handler); }
    // A watermark image is being scaled on a worker.
    bool ScalingMark() const { return markScaling_.Pending(); }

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
    void ForgetScaledMark();

    // preview = the scaled sample with the watermark of settings, scaled alike; mark is the
    // watermark image at its own size.
    void Render(const WatermarkDialogSettings& settings, const PhotoRecord& mark, PhotoRecord& preview);

private:
    void UpdateScale();
    const PhotoRecord& ScaledMark(const PhotoRecord& mark);
    void RequestScaledMark(const ScaledMarkKey& key);

    std::unique_ptr<PreparedPicture> sample_;
    const PhotoRecord none_;
    // Scaled() is the sample's fitted copy, else the kept sample itself.
    bool fittedShown_ = false;
    double scale_ = 1.0;
    PhotoRecord scaledMark_;
    ScaledMarkKey scaledMarkKey_;
    // What the scaling on a worker makes (or made last).
    ScaledMarkKey requestedKey_;
    std::function<void()> markScaled_;
    // Last, so it goes first: the scaling under way is asked to stop, never waited for.
    LatestRequest<std::shared_ptr<PhotoRecord>> markScaling_;
};

}  // namespace kelvara
