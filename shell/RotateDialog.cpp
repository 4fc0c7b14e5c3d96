/*
 * Builds the Rotate dialog: a row of image buttons and a progress line above a PhototView, which
 * starts loading the folder as soon as the dialog is built. The view reports its load and turn
 * state through handlers set here. Those reports decide which buttons are enabled, when the
 * delayed progress line appears and when a deferred close goes ahead. Closing during a turn first
 * asks the turn to stop and waits for its end report; a second close gives the turn up and warns
 * about the photos it left.
 */
#include "shell/RotateDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "controls/ImageButton.h"
#include "controls/ResultsDialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "shell/PhotoView.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr int kDialogTemplate = 137;
constexpr int kDialogIcon = 140;

// Every button of the dialog is made here, so all of them share the same hot-background colour
// shift and a minimum height of 14 dialog units; only the width in dialog units differs per
// button.
ImageButton* AddButton(QWidget* dialog, QHBoxLayout* row, const char* caption, int id, int widthUnits) {
    auto* button = NewControl<ImageButton>(id, QString::fromUtf8(caption), dialog);
    button->ShiftColorSlot(ImageButton::kBackgroundHot, 30, true);
    button->setMinimumSize(DialogUnitsToPixels(widthUnits, 14));
    row->addWidget(button);
    return button;
}

// The photos a turn given up had not done: the first may have been in hand.
std::string AbandonedTurnMessage(const std::vector<std::string>& notDone) {
    // With no photos left there is no message, and the caller then shows no box.
    if (notDone.empty()) return {};
    std::vector<UnturnedPhoto> stopped;
    // The loop starts at 1 because the first photo may have been in hand and only the rest are
    // sure to be untouched. For {a, b, c}, a is named as either rotated or as it was, and b and c
    // are listed as stopped.
    for (std::size_t i = 1; i < notDone.size(); ++i) stopped.push_back({notDone[i], UnturnedPhoto::Reason::Stopped});
    std::string text = "The dialog was closed while " + FileNameOf(notDone[0]) +
                       " was being rotated: it is either rotated or as it was.";
    if (!stopped.empty()) text += "\n\n" + UnturnedPhotosMessage(stopped);
    return text;
}

}  // namespace

RotateDialog::RotateDialog(const std::string& folder, const std::string& thumbnailFolder, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Rotate"));
    setWindowIcon(LoadIconResource(kDialogIcon));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    MarkWindowBoundary(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(BuildButtonRow());
    // The line the browser starts below.
    auto* anchor = NewControl<QFrame>(kAnchorId, this);
    anchor->setFrameShape(QFrame::HLine);
    anchor->setFrameShadow(QFrame::Sunken);
    layout->addWidget(anchor);

    browser_ = NewControl<PhototView>(kBrowserId, this);
    // The four turn and zoom buttons follow this flag, so they stay grey until the view reports
    // its folder loaded.
    browser_->SetLoadStateHandler([this](bool loaded) {
        loaded_ = loaded;
        UpdateButtons();
    });
    browser_->SetTurnStateHandler([this](const TurnProgress& progress) { OnTurnState(progress); });
    browser_->SetThumbnailFolder(thumbnailFolder);
    BrowserFormHooks hooks;
    hooks.showUrl = [this](const std::string& path) { ShowPhoto(path); };
    browser_->SetFormHooks(std::move(hooks));
    layout->addWidget(browser_, 1);
    ApplyDialogTemplateSize(this, kDialogTemplate);

    progressDelay_.setSingleShot(true);
    progressDelay_.setInterval(kProgressDelayMs);
    // Reads turning_ when the timer fires rather than when it was started, so a turn that ended
    // within the delay shows no progress line.
    connect(&progressDelay_, &QTimer::timeout, this, [this] { ShowProgress(turning_); });
    OnClicked(this, kRotateLeftId, [this] { OnRotateLeft(); });
    OnClicked(this, kRotateRightId, [this] { OnRotateRight(); });
    OnClicked(this, kZoomInId, [this] { OnZoomIn(); });
    OnClicked(this, kZoomOutId, [this] { OnZoomOut(); });
    OnClicked(this, kStopId, [this] { OnStop(); });
    // None of its buttons is the dialog's answer: Enter in the browser must not turn photos.
    SetDefaultButton(this, nullptr);
    // The load is started last, after every handler is in place, so the view's first load report
    // already reaches UpdateButtons.
    browser_->LoadDirectory(folder);
}

// "rotate left", "rotate right", "+" and "-", then the progress line of a turn at the far end.
QHBoxLayout* RotateDialog::BuildButtonRow() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    AddButton(this, row, "rotate left", kRotateLeftId, 50);
    AddButton(this, row, "rotate right", kRotateRightId, 50);
    AddButton(this, row, "+", kZoomInId, 20);
    AddButton(this, row, "-", kZoomOutId, 20);
    row->addStretch(1);
    row->addLayout(BuildProgressLine());
    return row;
}

QHBoxLayout* RotateDialog::BuildProgressLine() {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // On a narrow screen the line gives way before the buttons do: the text wraps between its
    // words and the bar gets shorter.
    progressText_ = new QLabel(this);
    progressText_->setWordWrap(true);
    progressBar_ = new QProgressBar(this);
    progressBar_->setTextVisible(false);
    progressBar_->setMinimumWidth(DialogUnitsToPixels(16, 8).width());
    progressBar_->setMaximumWidth(DialogUnitsToPixels(60, 8).width());
    progressBar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    progressBar_->setMaximumHeight(DialogUnitsToPixels(1, 8).height());
    // Stop is appended first and the text and bar are then inserted in front of it, giving the
    // order text, bar, Stop; the whole line starts hidden.
    stop_ = AddButton(this, line, "Stop", kStopId, 30);
    line->insertWidget(0, progressText_);
    line->insertWidget(1, progressBar_);
    ShowProgress(false);
    return line;
}

void RotateDialog::UpdateButtons() {
    // Stop is left out of this set because OnTurnState alone sets its state.
    EnableIds(this, {kRotateLeftId, kRotateRightId, kZoomInId, kZoomOutId}, loaded_ && !turning_);
}

void RotateDialog::OnTurnState(const TurnProgress& progress) {
    // Only the first report of a turn starts the delay, so the per-photo reports that follow do
    // not keep pushing the progress line back.
    if (progress.running && !turning_) progressDelay_.start();
    turning_ = progress.running;
    UpdateButtons();
    if (!turning_) {
        progressDelay_.stop();
        ShowProgress(false);
        // A close asked for during the turn is carried out here, through QDialog::done directly,
        // so the deferring override does not run a second time.
        if (const std::optional<int> result = std::exchange(closeResult_, std::nullopt)) QDialog::done(*result);
        return;
    }
    progressBar_->setRange(0, static_cast<int>(progress.total));
    progressBar_->setValue(static_cast<int>(progress.done));
    // Names the photo being worked on: with 2 of 5 done the text reads Rotating 3 of 5. The min
    // keeps 5 of 5 done at 5 of 5 rather than 6.
    const std::size_t current = std::min(progress.done + 1, progress.total);
    progressText_->setText(progress.stopping ? QStringLiteral("Stopping...")
                                             : QStringLiteral("Rotating %1 of %2").arg(current).arg(progress.total));
    // Once a stop has been asked for, Stop is greyed so it cannot be pressed again.
    stop_->setEnabled(!progress.stopping);
}

void RotateDialog::ShowProgress(bool show) {
    progressText_->setVisible(show);
    progressBar_->setVisible(show);
    stop_->setVisible(show);
}

// Uses isHidden rather than isVisible, so the answer follows ShowProgress even while the dialog
// itself is not on screen.
bool RotateDialog::ProgressShown() const { return !stop_->isHidden(); }

QString RotateDialog::ProgressText() const { return progressText_->text(); }

void RotateDialog::OnRotateLeft() { browser_->RotateSelectedLeft(); }
void RotateDialog::OnRotateRight() { browser_->RotateSelectedRight(); }
void RotateDialog::OnZoomIn() { browser_->ZoomIn(); }
void RotateDialog::OnZoomOut() { browser_->ZoomOut(); }
void RotateDialog::OnStop() { browser_->StopTurning(); }

void RotateDialog::done(int result) {
    // On the first close during a turn, the result is kept and a stop is asked for; OnTurnState
    // closes the dialog when the end report arrives. A second close finds closeResult_ already set
    // and falls through.
    if (browser_->IsTurning() && !closeResult_) {
        closeResult_ = result;
        // The progress line says at once that the turn is stopping.
        ShowProgress(true);
        OnStop();
        return;
    }
    closeResult_.reset();
    // Forgets any turn still going so its late messages are no longer taken, then warns about the
    // photos it had not done.
    const std::string notDone = AbandonedTurnMessage(browser_->AbandonTurn());
    if (!notDone.empty()) ShowMessageBox(this, notDone, MB_OK | MB_ICONEXCLAMATION);
    QDialog::done(result);
}

void RotateDialog::ShowPhoto(const std::string& path) {
    // An empty path shows nothing and creates no window.
    if (path.empty()) return;
    if (results_ == nullptr) {
        // A child of the dialog: usable while the dialog is modal, and gone with it.
        results_ = new ResultsDialog(this);
        results_->Navigate("about:blank");
    }
    results_->showNormal();
    results_->Navigate(path);
}

}  // namespace kelvara
