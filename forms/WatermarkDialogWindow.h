// The window of the watermark dialog, built for one opening over g_watermarkDialog's data.
//
// Every change goes into the live settings at once, so closing by Escape or the close box
// keeps it. Each opening runs its own test sample: written into a private temporary folder
// (never the run's output folder), with a run state of its own (the forms' run is not
// touched), reporting to an inbox of this opening only (a late report of an earlier opening
// finds no receiver). Closing asks the preview run to stop and does not wait for it:
// the run keeps its record, state and folder alive until it ends, and the folder goes then.
// The sample and the watermark image are decoded on workers (WatermarkPictureLoader); until
// one arrives the panes show what they showed before. The preview is made at the pane's size
// (WatermarkPreview).
#pragma once

#include "engine/PhotoRecord.h"
#include "engine/BatchMessages.h"
#include "forms/RunSummary.h"
#include "forms/SettingsPersistence.h"
#include "forms/WatermarkPictureLoader.h"
#include "forms/WatermarkPreview.h"
#include "platform/qt/Channel.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>

class QComboBox;
class QGridLayout;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace kelvara {

class ColorSwatch;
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
    WindowHandle MessageHandle() const { return inbox_.Handle(); }
    ImageView* PreviewPane() const { return previewPane_; }
    ImageView* MarkPane() const { return markPane_; }
    const PhotoRecord& Preview() const { return preview_; }
    WatermarkPreview& PreviewPixels() { return pixels_; }
    // The decodes of the sample and of the watermark image (tests wait for them or hold them).
    WatermarkPictureLoader& SampleLoader() { return sampleLoader_; }
    WatermarkPictureLoader& MarkLoader() { return markLoader_; }

    void accept() override;
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class PreviewRun;
    static constexpr int kMarkPaneHeight = 72;

    // The settings column (in rows of the image, the text, the place and the buttons) beside
    // the two panes.
    QWidget* BuildSettingsColumn();
    void AddImageRows(QGridLayout* grid, int& row);
    void AddTextRows(QGridLayout* grid, int& row);
    void AddPlacementRows(QGridLayout* grid, int& row);
    QLayout* BuildButtons();
    QLayout* BuildPanes();
    void ConnectHandlers();
    void ShowSettings();
    void OnStartPreview();
    void OnSampleReady(const std::optional<SampleResult>& sample);
    void OnSampleDecoded(std::unique_ptr<PreparedPicture> sample);
    void ShowPreviewProblems();
    void OnLayoutChanged();
    void LoadMark(const std::string& path);
    void OnMarkDecoded(std::unique_ptr<PreparedPicture> mark);
    void ShowMark(std::unique_ptr<PreparedPicture> mark);
    const PhotoRecord& Mark() const;
    void StopPreview();

    WatermarkDialog& data_;
    Inbox inbox_;
    std::shared_ptr<PreviewRun> run_;
    WatermarkPictureLoader sampleLoader_;
    WatermarkPictureLoader markLoader_;
    // The files this opening's preview run could not read, named together when it ends.
    StringList unreadable_;
    // The box the run ends with, shown once its sample is in the preview.
    std::string previewProblems_;
    QLineEdit* path_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLineEdit* fontName_ = nullptr;
    ColorSwatch* keySwatch_ = nullptr;
    ColorSwatch* textSwatch_ = nullptr;
    QComboBox* horizontal_ = nullptr;
    QComboBox* vertical_ = nullptr;
    QSlider* slider_ = nullptr;
    QLineEdit* opacityText_ = nullptr;
    ImageView* previewPane_ = nullptr;
    ImageView* markPane_ = nullptr;
    // The watermark image as decoded (`kept`), with a copy fitted to its pane; markPath_ is
    // the path last asked for, which may still be decoding.
    std::unique_ptr<PreparedPicture> mark_;
    const PhotoRecord noMark_;
    std::string markPath_;
    PhotoRecord preview_;
    WatermarkPreview pixels_;
    // Resizes arrive in bursts while the border is dragged: one refresh per burst.
    QTimer layoutTimer_;
    bool ready_ = false;
};

}  // namespace kelvara
