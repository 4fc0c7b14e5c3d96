// The watermark dialog's pictures: the preview run that writes its sample, the decodes of the
// sample and of the watermark image on the loaders' workers, and the preview made of them at
// the pane's size.
#include "forms/WatermarkDialogWindow.h"

#include "controls/ImageView.h"
#include "engine/BatchWorker.h"
#include "forms/RunSummary.h"
#include "forms/WatermarkDialog.h"
#include "forms/WatermarkDialogParts.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WorkerThreads.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace kelvara {
namespace {

PictureSize SizeOf(const QWidget* widget) { return PictureSize{widget->width(), widget->height()}; }

// The largest a pane can grow: the largest screen's available area, or the pane itself where
// it is larger still. A picture is kept at most at this size, so a resize never decodes again.
PictureSize LargestArea(const QWidget* pane) {
    PictureSize area = SizeOf(pane);
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize available = screen->availableGeometry().size();
        area.width = std::max(area.width, available.width());
        area.height = std::max(area.height, available.height());
    }
    return area;
}

}  // namespace

// What one preview run needs beyond the window: its record, its run state and its folder. The
// window and the worker share it, so it goes when the later of the two lets go.
class WatermarkDialogWindow::PreviewRun {
public:
    JobRecord job;
    BatchRunState state;
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/kelvara-watermark-XXXXXX")};
};

// The mark shown goes on being stamped until the new one arrives; an empty path has nothing
// to decode and clears it at once.
void WatermarkDialogWindow::LoadMark(const std::string& path) {
    markPath_ = path;
    if (path.empty()) {
        markLoader_.Stop();
        ShowMark(nullptr);
        return;
    }
    markLoader_.Load(PictureRequest{path, PictureSize{}, PictureSize{LargestArea(markPane_).width, kMarkPaneHeight}});
}

void WatermarkDialogWindow::OnMarkDecoded(std::unique_ptr<PreparedPicture> mark) {
    ShowMark(std::move(mark));
    RefreshWatermarkPreview();
}

// The whole picture is stamped; the pane gets the copy fitted to it, so a resize of the
// dialog scales a small picture, whatever the file holds.
void WatermarkDialogWindow::ShowMark(std::unique_ptr<PreparedPicture> mark) {
    mark_ = std::move(mark);
    pixels_.ForgetScaledMark();
    if (mark_ == nullptr) {
        markPane_->SetImage(noMark_);
        return;
    }
    markPane_->SetImage(mark_->fitted.photo.HasPixels() ? mark_->fitted : mark_->kept);
}

const PhotoRecord& WatermarkDialogWindow::Mark() const { return mark_ != nullptr ? mark_->kept : noMark_; }

void WatermarkDialogWindow::RefreshWatermarkPreview() {
    if (!ready_) return;
    if (!Exchange(true)) return;
    // A path typed into the box is loaded as browsing would load it.
    if (data_.settings.imagePath != markPath_) LoadMark(data_.settings.imagePath);
    pixels_.Render(data_.settings, Mark(), preview_);
    if (preview_.photo.HasPixels()) preview_.SplitChannels();
    previewPane_->SetImage(preview_);
    // The swatches show the colours of the moment.
    update();
    keySwatch_->update();
    textSwatch_->update();
}

void WatermarkDialogWindow::OnStartPreview() {
    run_ = std::make_shared<PreviewRun>();
    unreadable_.clear();
    JobRecord& job = run_->job;
    job = data_.job;
    job.sample = true;
    job.useWatermark = 0;  // the preview stamps its own watermark, exactly once
    job.notifyWindow = inbox_.Handle();
    job.thumbDirectory.clear();
    job.sampleFlag = nullptr;
    job.runState = &run_->state;
    // Never the run's output folder: a sample there would replace a photo of an earlier run.
    job.outputDirectory = run_->folder.isValid() ? FromQString(run_->folder.path()) : std::string();
    std::shared_ptr<PreviewRun> run = run_;
    ProgramWorkers().Start([run](std::stop_token stop) { ProcessBatchThread(&run->job, std::move(stop)); });
    OnLayoutChanged();
}

void WatermarkDialogWindow::StopPreview() {
    if (run_) run_->state.cancel = true;
    run_.reset();
}

const JobRecord* WatermarkDialogWindow::PreviewJob() const { return run_ ? &run_->job : nullptr; }

// The preview first, then at most one box about the run: the box waits for the sample's
// decode.
void WatermarkDialogWindow::OnSampleReady(const std::optional<SampleResult>& sample) {
    if (!sample) return;  // the preview runs only test samples
    previewProblems_ = SummarizePreview(unreadable_, !sample->path.empty());
    unreadable_.clear();
    if (sample->path.empty()) {
        ShowPreviewProblems();
        return;
    }
    sampleLoader_.Load(PictureRequest{sample->path, LargestArea(previewPane_), SizeOf(previewPane_)});
}

// A sample that cannot be loaded leaves the preview empty.
void WatermarkDialogWindow::OnSampleDecoded(std::unique_ptr<PreparedPicture> sample) {
    pixels_.TakeSample(std::move(sample));
    OnLayoutChanged();
    ShowPreviewProblems();
}

void WatermarkDialogWindow::ShowPreviewProblems() {
    if (previewProblems_.empty()) return;
    ShowMessageBox(this, std::exchange(previewProblems_, std::string()));
}

void WatermarkDialogWindow::OnLayoutChanged() {
    pixels_.FitTo(previewPane_->width(), previewPane_->height());
    RefreshWatermarkPreview();
}

void WatermarkDialogWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutTimer_.start();
}

}  // namespace kelvara
