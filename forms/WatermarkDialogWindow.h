// The window of the watermark dialog, built for one opening over g_watermarkDialog's data.
//
// Every change goes into the live settings at once, so closing by Escape or the close box
// keeps it. Each opening runs its own test sample: written into a private temporary folder
// (never the run's output folder), with a run state of its own (the forms' run is not
// touched), reporting to a message target of this opening only (a late report of an earlier
// opening finds no receiver). Closing asks the preview run to stop and does not wait for it:
// the run keeps its record, state and folder alive until it ends, and the folder goes then.
//
// The preview is made at the pane's size: the sample is scaled down once to the pane, and each
// change stamps the watermark scaled by the same factor (the font's height, the image by
// nearest pixel so its key colour stays exact), which keeps a change of position or opacity
// cheap on a photo of many megapixels.
#pragma once

#include "engine/BatchMessages.h"
#include "engine/PhotoRecord.h"
#include "forms/SettingsPersistence.h"
#include "platform/qt/Messages.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>

class QPushButton;

namespace kelvara {

class ImageView;
class WatermarkDialog;

// Ids of the dialog's controls.
namespace watermark_ids {
inline constexpr int kOk = 1;
inline constexpr int kText = 212;
inline constexpr int kBrowse = 1042;
inline constexpr int kImagePath = 1043;
inline constexpr int kFontButton = 1044;
inline constexpr int kColorButton = 1045;
inline constexpr int kKeyColorSwatch = 1046;
inline constexpr int kTextColorSwatch = 1047;
inline constexpr int kFontName = 1048;
inline constexpr int kHelp = 1049;
inline constexpr int kKindImage = 1050;
inline constexpr int kKindText = 1051;
inline constexpr int kOpacityText = 1139;
inline constexpr int kVertical = 1140;
inline constexpr int kHorizontal = 1141;
inline constexpr int kOpacitySlider = 1142;
inline constexpr int kPreviewPane = 1234;
inline constexpr int kMarkPane = 12345;
}  // namespace watermark_ids

inline constexpr int kWatermarkIconId = 153;
inline constexpr int kWatermarkHelpHtmlId = 152;
inline constexpr char kNoTestImageText[] = "No test image found. Please select a directory with images.";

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

class WatermarkDialogWindow : public QDialog {
public:
    WatermarkDialogWindow(WatermarkDialog& data, QWidget* parent);
    ~WatermarkDialogWindow() override;

    // Data exchange between the controls and the settings; false when a field does not parse.
    bool Exchange(bool saving);
    void RefreshWatermarkPreview();
    void UpdateKindControls();
    void ReadOpacitySlider();
    void ShowFontName();

    void OnBrowse();
    void OnColor();
    void OnFont();
    void OnHelp();

    // The preview run's record as started (for tests: its folder and run state).
    const JobRecord* PreviewJob() const;
    WindowHandle MessageHandle() const { return target_.Handle(); }
    ImageView* PreviewPane() const { return previewPane_; }
    ImageView* MarkPane() const { return markPane_; }
    const PhotoRecord& Preview() const { return preview_; }
    WatermarkPreview& PreviewPixels() { return pixels_; }

    void accept() override;
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class PreviewRun;

    void BuildControls();
    void ConnectHandlers();
    void OnStartPreview();
    void OnMessage(Message& message);
    void OnSampleReady(const std::string& path);
    void OnWorkerFileError(const std::string& path);
    void OnLayoutChanged();
    void LoadMark(const std::string& path);
    void StopPreview();

    WatermarkDialog& data_;
    MessageTarget target_;
    std::shared_ptr<PreviewRun> run_;
    ImageView* previewPane_ = nullptr;
    ImageView* markPane_ = nullptr;
    PhotoRecord mark_;
    std::string markPath_;
    PhotoRecord preview_;
    WatermarkPreview pixels_;
    // Resizes arrive in bursts while the border is dragged: one refresh per burst.
    QTimer layoutTimer_;
    bool ready_ = false;
};

}  // namespace kelvara
