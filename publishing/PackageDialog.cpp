/*
 * Runs the package dialog as a small state machine keyed on worker_: idle while it holds
 * kNoWorker, busy otherwise. A start button fills a request and hands it, with the inbox handle,
 * to StartPackageBuild or StartWebsiteGeneration. Started records the worker and gives the bar its
 * busy look. The worker's messages reach the inbox handlers set in the constructor: progress is
 * stored and painted by a 40 ms single-shot timer. The end message runs Ended, shows the outcome,
 * and then closes the dialog if a close was asked for meanwhile. Started, OnStop and Ended each
 * finish in EnableControls, which takes its states from DecidePackageControls.
 */
#include "publishing/PackageDialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "controls/FileChooser.h"
#include "controls/ImageButton.h"
#include "platform/qt/QtText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "publishing/PackageWorker.h"
#include "publishing/WebsiteCommand.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {

PackageWebsiteCommand g_packageWebsiteCommand = ChoosePhotoWebsite;

namespace {

constexpr int kProgressRefreshMs = 40;

}  // namespace

// Busy with no stop asked gives only stop. Busy after Stop gives all three false, so nothing can
// be pressed until the end message.
PackageControlStates DecidePackageControls(bool busy, bool stopRequested, bool hasWebsiteCommand) {
    PackageControlStates states;
    states.create = !busy;
    states.website = !busy && hasWebsiteCommand;
    states.stop = busy && !stopRequested;
    return states;
}

PackageDialog::PackageDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Generate Photo Package"));
    // By default the player is read from the resource layer; StartPackage copies this function
    // into each request.
    program = [](const ResourceId& type, const ResourceId& name) { return LoadResourceData(type, name); };
    // These run on the dialog's thread when a job posts to inbox_.Handle(), the address each start
    // passes on.
    inbox_.On<WM_PACKAGE_PROGRESS>([this](WM_PACKAGE_PROGRESS& message) { OnProgress(message.done, message.count); })
        .On<WM_PACKAGE_DONE>([this](WM_PACKAGE_DONE& end) { OnPackageEnded(end); })
        .On<WM_WEBSITE_DONE>([this](WM_WEBSITE_DONE& end) { OnWebsiteEnded(end.result); });
    // Single-shot: OnProgress starts it only when it is not running, so a burst of counts paints
    // once, with the latest values, 40 ms after the first.
    progressRefresh_.setSingleShot(true);
    progressRefresh_.setInterval(kProgressRefreshMs);
    QObject::connect(&progressRefresh_, &QTimer::timeout, this, [this] { ShowProgress(); });
    BuildControls();
    ConnectSignals();
    EnableControls();
}

PackageDialog::~PackageDialog() {
    if (worker_ != kNoWorker) ProgramWorkers().RequestStop(worker_);
}

void PackageDialog::BuildControls() {
    auto* zip = NewControl<ImageButton>(kCreateZipButton, QStringLiteral("Create ZIP File..."));
    auto* saver = NewControl<ImageButton>(kCreateScreenSaverButton, QStringLiteral("Create Screen Saver..."));
    auto* slideShow = NewControl<QPushButton>(kCreateSlideShowButton, QStringLiteral("Create Slide Show EXE..."));
    auto* website = NewControl<QPushButton>(kCreateWebsiteButton, QStringLiteral("Create Photo Website..."));
    auto* comingSoon = new QLabel(QStringLiteral("--- Coming Soon ---"));
    comingSoon->setAlignment(Qt::AlignCenter);
    auto* puzzle = NewControl<ImageButton>(kCreatePuzzleButton, QStringLiteral("Create Puzzle EXE..."));
    // EnableControls never names this button, so it stays disabled in every state.
    puzzle->setEnabled(false);
    for (ImageButton* button : {zip, saver, puzzle}) button->ShiftColorSlot(ImageButton::kBackgroundHot, 30, true);

    progress_ = NewControl<QProgressBar>(kPackageProgress);
    // A range of 0..1 at 0 is the empty idle bar; Started switches to 0..0, which Qt draws as a
    // busy indicator.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    stop_ = NewControl<QPushButton>(kStopPackageButton, QStringLiteral("Stop"));
    // Enter must not stop the work, nor start a second job.
    for (QPushButton* button : {static_cast<QPushButton*>(zip), static_cast<QPushButton*>(saver), slideShow, website,
                                static_cast<QPushButton*>(puzzle), stop_}) {
        button->setAutoDefault(false);
    }
    // The bar takes the dialog's width, so its count reads whole; Stop sits under it.
    auto* stopRow = new QHBoxLayout;
    stopRow->addStretch(1);
    stopRow->addWidget(stop_);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* control : std::initializer_list<QWidget*>{zip, saver, slideShow, website}) layout->addWidget(control);
    layout->addSpacing(8);
    layout->addWidget(comingSoon);
    layout->addWidget(puzzle);
    layout->addSpacing(8);
    layout->addWidget(progress_);
    layout->addLayout(stopRow);
    // The title width is checked after the template size, so it can only widen the dialog.
    ApplyDialogTemplateSize(this, kPackageDialogId);
    KeepTitleWhole();
}

void PackageDialog::KeepTitleWhole() {
    // Title bars set the caption in bold beside an icon and two or three buttons; narrower
    // than that, the window manager cuts it ("Gene... kage").
    QFont titleFont = font();
    titleFont.setBold(true);
    // The bold caption's width plus eight text lines of room; with 16-pixel lines that adds 128
    // pixels.
    const int titleWidth =
        QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarRoomInLines * fontMetrics().height();
    // max keeps any larger minimum that the layout or template already set.
    setMinimumWidth(std::max(minimumWidth(), titleWidth));
    if (width() < titleWidth) resize(titleWidth, height());
}

void PackageDialog::ConnectSignals() {
    OnClicked(this, kCreateZipButton, [this] { OnCreateZip(); });
    OnClicked(this, kCreateScreenSaverButton, [this] { OnCreateScreenSaver(); });
    OnClicked(this, kCreateSlideShowButton, [this] { OnCreateSlideShow(); });
    OnClicked(this, kCreateWebsiteButton, [this] { OnCreateWebsite(); });
    OnClicked(this, kCreatePuzzleButton, [this] { OnCreatePuzzle(); });
    OnClicked(this, kStopPackageButton, [this] { OnStop(); });
}

void PackageDialog::EnableControls() {
    const PackageControlStates states = DecidePackageControls(Busy(), stopRequested_, g_packageWebsiteCommand != nullptr);
    EnableIds(this, {kCreateZipButton, kCreateScreenSaverButton, kCreateSlideShowButton}, states.create);
    EnableIds(this, {kCreateWebsiteButton}, states.website);
    stop_->setEnabled(states.stop);
    progress_->setEnabled(Busy());
}

void PackageDialog::OnCreateZip() { StartPackage(PackageKind::Zip); }
void PackageDialog::OnCreateScreenSaver() { StartPackage(PackageKind::ScreenSaver); }
void PackageDialog::OnCreateSlideShow() { StartPackage(PackageKind::SlideShow); }

void PackageDialog::OnCreateWebsite() {
    // The guard holds even when this public method is called directly while the button is
    // disabled.
    if (Busy() || g_packageWebsiteCommand == nullptr) return;
    std::optional<WebsiteRequest> request = g_packageWebsiteCommand(this, outputFolder, thumbnailFolder);
    // When the command answers nothing, nothing starts and the dialog stays idle.
    if (!request) return;
    // The website never counts in the caption; only the bar shows %v (value) of %m (maximum).
    captionCounts_ = false;
    Started(StartWebsiteGeneration(std::move(*request), inbox_.Handle()), QStringLiteral("%v of %m photos"));
}

void PackageDialog::OnCreatePuzzle() {
    g_packageFileChooser.Browse("Executables (*.exe)|*.exe|All Files (*.*)|*.*||", "exe", {});
}

void PackageDialog::StartPackage(PackageKind kind) {
    if (Busy()) return;
    PackageRequest request;
    request.kind = kind;
    request.outputFolder = outputFolder;
    request.date = date;
    request.program = program;
    // The caption counts the photos down as the player packages always have.
    captionCounts_ = kind != PackageKind::Zip;
    // A fresh caption for each job, so its count covers only the new job's photos.
    caption_ = PackageCaption();
    Started(StartPackageBuild(std::move(request), inbox_.Handle()),
            kind == PackageKind::Zip ? QStringLiteral("%v of %m files") : QStringLiteral("%v of %m photos"));
}

void PackageDialog::Started(WorkerId worker, const QString& progressFormat) {
    if (worker == kNoWorker) return;  // the program is shutting down
    worker_ = worker;
    stopRequested_ = false;
    // Counts reset, so ShowProgress stays silent until OnProgress delivers a nonzero total.
    progressDone_ = progressCount_ = 0;
    progress_->setRange(0, 0);  // busy until the first count arrives
    progress_->setFormat(progressFormat);
    EnableControls();
}

void PackageDialog::OnProgress(std::size_t done, std::size_t count) {
    // Counts that arrive after Ended, or with a zero total, are dropped; a zero total would give
    // the bar an empty range.
    if (!Busy() || count == 0) return;
    // Clamped for the bar: 12 of 10 shows as 10 of 10.
    progressDone_ = std::min(done, count);
    progressCount_ = count;
    if (captionCounts_) progressCaption_ = caption_.Next(done - 1, count);
    if (!progressRefresh_.isActive()) progressRefresh_.start();
}

void PackageDialog::ShowProgress() {
    if (!Busy() || progressCount_ == 0) return;
    // QProgressBar takes int, so counts above INT_MAX are clamped before the conversion.
    progress_->setRange(0, static_cast<int>(std::min<std::size_t>(progressCount_, INT_MAX)));
    progress_->setValue(static_cast<int>(std::min<std::size_t>(progressDone_, INT_MAX)));
    progress_->setTextVisible(true);
    if (captionCounts_) setWindowTitle(ToQString(progressCaption_));
}

void PackageDialog::OnStop() {
    // A second press, or a close after Stop, asks the worker only once.
    if (!Busy() || stopRequested_) return;
    stopRequested_ = true;
    ProgramWorkers().RequestStop(worker_);
    EnableControls();
}

void PackageDialog::reject() {
    if (!Busy()) {
        QDialog::reject();
        return;
    }
    // The close waits for the end message; CloseWhenAsked acts after the outcome has been shown.
    closeWhenEnded_ = true;
    OnStop();
}

void PackageDialog::OnPackageEnded(const WM_PACKAGE_DONE& end) {
    // The player packages counted in the caption, so it is set to the done caption; a ZIP leaves
    // the caption unchanged.
    if (end.kind != PackageKind::Zip) setWindowTitle(QString::fromLatin1(kPackageDoneCaption));
    Ended();
    const PackageOutcome& outcome = end.outcome;
    if (!outcome.ok) {
        // A stopped job is reported with an information icon, a failure with a stop icon.
        ShowMessageBox(this, PackageNotCreatedMessage(end.kind, outcome), outcome.stopped ? MB_ICONINFORMATION : MB_OK | MB_ICONSTOP);
    } else {
        const std::string message = PackageCreatedMessage(end.kind, outputFolder, end.date, outcome);
        // Any photo left out, damaged or stored without its picture turns the question icon into a
        // warning; Yes opens the output folder either way.
        const bool allWent = outcome.leftOut.empty() && outcome.damaged.empty() && outcome.storedWithoutPicture.empty();
        if (ShowMessageBox(this, message, MB_YESNO | (allWent ? MB_ICONQUESTION : MB_ICONWARNING)) == IDYES) {
            OpenFolderInExplorer(outputFolder);
        }
    }
    CloseWhenAsked();
}

void PackageDialog::OnWebsiteEnded(const WebsiteResult& result) {
    // Ended runs before the outcome box, so the controls are idle again while the box is shown.
    Ended();
    ShowWebsiteOutcome(this, result);
    CloseWhenAsked();
}

void PackageDialog::CloseWhenAsked() {
    if (!closeWhenEnded_) return;
    closeWhenEnded_ = false;
    // Calls the base class, so the close does not pass through this class's reject and its stop
    // request.
    QDialog::reject();
}

void PackageDialog::Ended() {
    // The end message is the worker's last act; its thread is reaped by the next start.
    worker_ = kNoWorker;
    stopRequested_ = false;
    // Stops any pending refresh before the bar is reset; ShowProgress would return anyway, since
    // Busy is now false.
    progressRefresh_.stop();
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    EnableControls();
}

int RunPackageDialog(QWidget* owner, const std::string& outputFolder, const std::string& thumbFolder) {
    PackageDialog dialog(owner);
    dialog.outputFolder = outputFolder;
    dialog.thumbnailFolder = thumbFolder;
    // The dialog lives in this frame, so its destructor runs as soon as RunModal returns.
    return RunModal(dialog);
}

}  // namespace kelvara
