/*
 * Holds what both interfaces share: the settings controls are built and wired here, and every
 * command that needs the settings first runs ExchangeFromControls, which passes what the fields
 * read through TakeAccepted. A run starts in StartRun, which checks the fields, saves the settings
 * and hands a JobRecord to run_. From then on, progress and the end of the run come back through
 * run_'s callbacks. Both are mirrored on peer_, and the end is told in whichever window is shown,
 * unless LeaveRun marked the run as left.
 */
#include "forms/BatchHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>

#include "controls/ImageButton.h"
#include "controls/ResultsDialog.h"
#include "forms/FormGlobals.h"
#include "forms/FormHooks.h"
#include "forms/InputValidation.h"
#include "forms/RunSummary.h"
#include "forms/WatermarkDialog.h"
#include "platform/qt/QtText.h"
#include "platform/ui/PathField.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "utilities/StringHelpers.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {
namespace {

// For a combo box this is its line edit, which Qt gives as null when the combo is not editable.
// Every caller checks for null before acting.
QLineEdit* FocusedEdit() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->lineEdit();
    return nullptr;
}

}  // namespace

// The run control reports through these two callbacks. Progress goes to both interfaces through
// ShowProgress, and the end is passed to OnRunFinished inside RunCommand.
BatchHost::BatchHost(InterfaceKind kind, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      kind_(kind),
      run_({.progress = [this](int percent) { ShowProgress(percent); },
            .finished =
                [this](const BatchReport& report, const std::optional<SampleResult>& sample) {
                    RunCommand(this, [&] { OnRunFinished(report, sample); });
                }}) {}

BatchHost::~BatchHost() = default;

void BatchHost::BuildControls(const SettingsTexts& texts) {
    controls_.Build(this, texts);
    ConnectCommands();
}

// Even when a field does not parse, whatever the exchange did read is taken. Only the fields named
// by RefusedValues go back to their kept values.
bool BatchHost::ExchangeFromControls() {
    BatchSettings read = Settings();
    const bool ok = controls_.Exchange(read, true);
    TakeAccepted(std::move(read), std::nullopt);
    return ok;
}

// kept still refers to the old settings. Each RestoreField must copy its value into read before
// the move below replaces them.
void BatchHost::TakeAccepted(BatchSettings read, std::optional<InputField> refused) {
    const BatchSettings& kept = Settings();
    if (refused) RestoreField(read, kept, *refused);
    for (const InputField field : RefusedValues(read)) RestoreField(read, kept, field);
    Settings() = std::move(read);
}

// The order matters: the enable rules are decided from what the controls show, so the settings
// must be loaded and exchanged first.
void BatchHost::ReloadSettings() {
    LoadSettings();
    ExchangeToControls();
    UpdateControlStates();
}

// If this window runs and ActiveFormRuns gives 1, then anotherRunning is false. With 2, another
// window runs too. If this window is idle, any count above 0 means another run.
void BatchHost::UpdateControlStates() {
    const bool running = run_.Active();
    const bool anotherRunning = ActiveFormRuns() > (running ? 1 : 0);
    const ControlStates states = DecideControlStates(controls_.Facts(kind_, running, anotherRunning));
    controls_.Apply(states);
    ShowRunButton(states.showStop);
}

// ---- Commands ------------------------------------------------------------------------------

void BatchHost::ConnectCommands() {
    using namespace form_ids;
    OnClicked(this, kBrowseInput, [this] { OnBrowseFolder(controls_.input); });
    OnClicked(this, kBrowseOutput, [this] { OnBrowseFolder(controls_.output); });
    OnClicked(this, kBrowseThumbs, [this] { OnBrowseFolder(controls_.thumbs); });
    OnClicked(this, kExploreInput, [this] { OnExplore(&BatchSettings::inputDirectory); });
    OnClicked(this, kExploreOutput, [this] { OnExplore(&BatchSettings::outputDirectory); });
    OnClicked(this, kExploreThumbs, [this] { OnExplore(&BatchSettings::thumbDirectory); });
    OnClicked(this, kViewInput, [this] { OnView(&BatchSettings::inputDirectory); });
    OnClicked(this, kViewOutput, [this] { OnView(&BatchSettings::outputDirectory); });
    OnClicked(this, kViewThumbs, [this] { OnView(&BatchSettings::thumbDirectory); });
    // Autoset makes the other folders follow the input. The enable rules then see the new folders.
    OnClicked(this, kAutoset, [this] {
        controls_.FollowInput();
        UpdateControlStates();
    });
    // These buttons only change which controls are enabled.
    for (int id : {kResizePercent, kResizeHeight, kResizeShorter, kUseWatermark}) {
        OnClicked(this, id, [this] { UpdateControlStates(); });
    }
    OnClicked(this, kWatermark, [this] { OnWatermark(); });
    OnClicked(this, kToggle, [this] { OnToggleInterface(); });
    OnClicked(this, kTestSample, [this] { OnTestSample(); });
    ConnectWindowCommands();
    // Every change of a folder may wake or put to sleep the buttons that need it.
    connect(controls_.input, &QLineEdit::textChanged, this, [this] {
        RunCommand(this, [this] {
            controls_.FollowInput();
            UpdateControlStates();
        });
    });
    // The output and thumbnail folders only affect the enable rules. Only the input folder makes
    // the other folders follow it.
    for (QLineEdit* folder : {controls_.output, controls_.thumbs}) {
        connect(folder, &QLineEdit::textChanged, this, [this] { RunCommand(this, [this] { UpdateControlStates(); }); });
    }
}

// The buttons that open the windows of later folders, through the application's hooks.
void BatchHost::ConnectWindowCommands() {
    using namespace form_ids;
    const FormHooks& hooks = ApplicationFormHooks();
    // Rotate gets the folders of the settings, and only after the exchange succeeds. Packages, by
    // contrast, takes the edits' text as it stands.
    OnClicked(this, kRotate, [this, &hooks] {
        if (ExchangeFromControls() && hooks.rotate) {
            hooks.rotate(this, Settings().outputDirectory, Settings().thumbDirectory);
        }
    });
    // The folders as the edits show them, without an exchange.
    OnClicked(this, kPackages, [this, &hooks] {
        if (hooks.packages) {
            hooks.packages(this, PathText(controls_.output), PathText(controls_.thumbs));
        }
    });
    OnClicked(this, kAbout, [this, &hooks] {
        if (hooks.about) hooks.about(this);
    });
}

// An empty result means nothing was chosen, and the edit is left as it was. Only the input row
// tells the derived window through OnInputChosen.
void BatchHost::OnBrowseFolder(QLineEdit* edit) {
    const std::string chosen = BrowseForFolder(this, PathText(edit));
    if (chosen.empty()) return;
    SetPathText(edit, chosen);
    if (edit == controls_.input) OnInputChosen(chosen);
}

// The member pointer picks the folder. The exchange runs first, so the stored folder matches what
// the edit shows.
void BatchHost::OnExplore(const std::string BatchSettings::*folder) {
    if (!ExchangeFromControls()) return;
    OpenFolderInExplorer(Settings().*folder);
}

void BatchHost::OnView(const std::string BatchSettings::*folder) {
    if (!ExchangeFromControls()) return;
    ShowFolderPage(Settings().*folder);
}

// The settings are saved once the modal dialog returns. StartRun's checks use the dialog's
// watermark settings.
void BatchHost::OnWatermark() {
    if (!ExchangeFromControls()) return;
    JobRecord preview = MakeJob();
    // The preview's sample needs a place to go even before an output folder is set.
    if (preview.outputDirectory.empty()) preview.outputDirectory = JoinPath(preview.inputDirectory, g_outFolderName);
    g_watermarkDialog.job = std::move(preview);
    g_watermarkDialog.DoModal(this);
    SaveSettings();
}

void BatchHost::OnToggleInterface() {
    // The enable rules decide when a run may go on behind the other interface.
    if (!controls_.toggle->isEnabled() || !ExchangeFromControls()) return;
    // This is saved before the handler runs, so the stored settings hold this side's values when
    // the other side may take over.
    SaveSettings();
    if (toggle_) toggle_();
}

void BatchHost::OnEditCopy() {
    if (QLineEdit* edit = FocusedEdit()) edit->copy();
}

void BatchHost::OnEditCut() {
    if (QLineEdit* edit = FocusedEdit()) edit->cut();
}

void BatchHost::OnEditUndo() {
    if (QLineEdit* edit = FocusedEdit()) edit->undo();
}

// Paste acts only when the clipboard holds text and an edit has focus.
void BatchHost::OnEditPaste() {
    QLineEdit* edit = FocusedEdit();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (edit != nullptr && data != nullptr && data->hasText()) edit->paste();
}

// ---- Runs ----------------------------------------------------------------------------------

void BatchHost::OnTestSample() {
    // A sample is refused while any run goes on, in this window or another.
    if (ActiveFormRuns() > 0) return;
    StartRun(true, {});
}

bool BatchHost::StartRun(bool sample, StringList files) {
    // The fields are checked as typed; only what passes becomes the settings.
    BatchSettings read = Settings();
    if (!controls_.Exchange(read, true)) {
        TakeAccepted(std::move(read), std::nullopt);
        return false;
    }
    // The checks see the watermark dialog's settings as well as the fields. A refused field keeps
    // its old value and receives the focus.
    if (std::optional<InputRefusal> refusal = ValidateInput(read, g_watermarkDialog.settings)) {
        TakeAccepted(std::move(read), refusal->field);
        // As the data exchange does for a field that does not parse.
        ShowMessageBox(this, refusal->message);
        FocusRefusedField(controls_.Field(refusal->field));
        return false;
    }
    TakeAccepted(std::move(read), std::nullopt);
    // The bar is reset and the settings are saved before the job is made, so the stored settings
    // match the run.
    SetProgress(0);
    SaveSettings();
    JobRecord job = MakeJob();
    job.files = std::move(files);
    // This is cleared so that a run left earlier cannot silence the end of this one.
    runLeft_ = false;
    const bool started = run_.Start(std::move(job), sample);
    // This is called even when the start failed, so both windows' buttons show the true state.
    RunStateChanged();
    if (!started) ShowMessageBox(this, kWorkerNotStartedMessage, MB_ICONSTOP);
    return started;
}

void BatchHost::OnRunFinished(const BatchReport& report, const std::optional<SampleResult>& sample) {
    // The run may have made the output folder or put the first files into it.
    RunStateChanged();
    ShowProgress(0);
    // std::exchange reads and clears the flag at once, so only the end of a left run is skipped.
    if (std::exchange(runLeft_, false)) return;
    // A box or page of a hidden window would not be seen: the shown one speaks, in its words.
    BatchHost& shown = ShownHost();
    if (sample) {
        shown.OnSampleFinished();
        // A sample stopped before it was made is not an empty folder: the box says so instead.
        if (!sample->path.empty() || !report.outcome.stopped) {
            shown.ShowSamplePage(*sample, Job().inputDirectory);
        }
    }
    shown.ShowRunSummary(report, sample.has_value(), Job().outputDirectory);
}

// An empty summary text shows no box. The output page opens only when the summary offers it and
// the answer is Yes.
void BatchHost::ShowRunSummary(const BatchReport& report, bool sample, const std::string& outputFolder) {
    const RunSummary summary = sample ? SummarizeSampleRun(report) : SummarizeRun(report, FinishedQuestion());
    if (summary.text.empty()) return;
    const int answer = ShowMessageBox(this, summary.text, summary.type);
    if (summary.offersPage && answer == IDYES) ShowFolderPage(outputFolder);
}

void BatchHost::RunStateChanged() {
    UpdateControlStates();
    if (peer_) peer_->UpdateControlStates();
}

// The peer answers only when this window is hidden and the peer is visible. If both are hidden,
// this window answers.
BatchHost& BatchHost::ShownHost() {
    if (!isVisible() && peer_ && peer_->isVisible()) return *peer_;
    return *this;
}

void BatchHost::ShowProgress(int percent) {
    SetProgress(percent);
    if (peer_) peer_->SetProgress(percent);
}

// The exchange result is ignored: the program closes anyway, and TakeAccepted keeps what parsed.
void BatchHost::CloseInterface() {
    ExchangeFromControls();
    SaveSettings();
    LeaveRun();
}

// The page worker and the results window are dealt with even when no run is active.
void BatchHost::LeaveRun() {
    pages_.Drop();
    if (results_ != nullptr) results_->hide();
    if (!run_.Active()) return;
    runLeft_ = true;
    run_.Leave();
}

// The close is always accepted, once CloseInterface has saved the settings.
void BatchHost::closeEvent(QCloseEvent* event) {
    RunCommand(this, [this] { CloseInterface(); });
    event->accept();
}

// The value is clamped before it reaches the bar, so 120 shows as 100 and -5 as 0.
void BatchHost::SetProgress(int percent) { controls_.progress->setValue(std::clamp(percent, 0, 100)); }

}  // namespace kelvara
