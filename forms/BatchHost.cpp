#include "forms/BatchHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/ImageButton.h"
#include "engine/BatchMessages.h"
#include "engine/BatchWorker.h"
#include "forms/FormGlobals.h"
#include "forms/InputValidation.h"
#include "forms/RunSummary.h"
#include "forms/WatermarkDialog.h"
#include "platform/Text.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "utilities/StringHelpers.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {
namespace {

int g_activeFormRuns = 0;

const QStringList kEffectNames = {"-- No FX --", "Sharpen", "Black & White", "BW & Sharpen",
                                  "Sepia",       "Sepia & Sharpen", "Color", "Color & Sharpen"};

QLineEdit* FocusedEdit() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->lineEdit();
    return nullptr;
}

}  // namespace

int ActiveFormRuns() { return g_activeFormRuns; }

bool FolderHasEntries(const std::string& folder) {
    if (folder.empty()) return false;
    const QDir dir(QString::fromStdString(folder));
    return dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

BatchHost::BatchHost(PageHost pages, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      pages_(pages),
      target_([this](Message& message) { RunCommand(this, [&] { receiver_.Deliver(message); }); }) {
    receiver_.finished = [this](const BatchOutcome& outcome, const std::optional<SampleResult>& sample) {
        OnBatchFinished(outcome, sample);
    };
    receiver_.fileFailed = [this](const std::string& input, const std::string&) { report_.failed.push_back(input); };
    receiver_.writeFailed = [this](const std::string& output) { report_.writeFailed.push_back(output); };
    receiver_.fileDamaged = [this](const std::string& input, const std::string&) { report_.damaged.push_back(input); };
    receiver_.thumbnailFailed = [this](const std::string& thumbnail, const std::string&) {
        report_.thumbnailFailed.push_back(thumbnail);
    };
    progressTimer_.setInterval(kProgressTimerMs);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { SetProgress(g_batchProgress); });
}

BatchHost::~BatchHost() {
    // The worker writes this host's sample flag: it must have ended before the flag goes.
    if (runActive_) {
        g_batchCancel = true;
        ProgramWorkers().Join(worker_);
        EndRun();
    }
}

// ---- Controls -----------------------------------------------------------------------------

void BatchHost::BuildControls(const Texts& texts) {
    auto* outer = new QVBoxLayout(this);

    auto makeEdit = [this](int id) {
        auto* edit = new QLineEdit(this);
        SetControlId(edit, id);
        edit->setMinimumWidth(220);
        return edit;
    };
    auto makeButton = [this](int id, const char* text) {
        auto* button = new ImageButton(QString::fromUtf8(text), this);
        SetControlId(button, id);
        button->ShiftColorSlot(ImageButton::kBackgroundHot, 30);
        return button;
    };
    auto makeCheck = [this](int id, const char* text) {
        auto* check = new QCheckBox(QString::fromUtf8(text), this);
        SetControlId(check, id);
        return check;
    };

    // Folders: a label above each row, the edit and its three buttons on it.
    auto* folders = new QGroupBox(tr("Folders"), this);
    auto* grid = new QGridLayout(folders);
    grid->setColumnStretch(0, 1);
    int row = 0;
    auto addFolderRow = [&](const char* label, int editId, int browseId, int viewId, int exploreId) {
        auto* edit = makeEdit(editId);
        auto* caption = new QLabel(QString::fromUtf8(label), this);
        caption->setBuddy(edit);
        grid->addWidget(caption, row++, 0, 1, 4);
        grid->addWidget(edit, row, 0);
        grid->addWidget(makeButton(browseId, "browse..."), row, 1);
        grid->addWidget(makeButton(viewId, texts.view), row, 2);
        grid->addWidget(makeButton(exploreId, texts.explore), row, 3);
        ++row;
    };
    addFolderRow(texts.input, ctl::kInput, ctl::kBrowseInput, ctl::kViewInput, ctl::kExploreInput);
    grid->addWidget(makeCheck(ctl::kAutoset, texts.autoset), row++, 0, 1, 4);
    addFolderRow(texts.output, ctl::kOutput, ctl::kBrowseOutput, ctl::kViewOutput, ctl::kExploreOutput);
    addFolderRow(texts.thumbs, ctl::kThumbs, ctl::kBrowseThumbs, ctl::kViewThumbs, ctl::kExploreThumbs);
    outer->addWidget(folders);

    // Size on the left, output options on the right.
    auto* options = new QHBoxLayout;
    auto* resize = new QGroupBox(tr("Size"), this);
    auto* resizeGrid = new QGridLayout(resize);
    auto addResizeRow = [&](int r, int radioId, int editId, const char* unit) {
        auto* radio = new QRadioButton(tr("Resize To"), this);
        SetControlId(radio, radioId);
        auto* edit = makeEdit(editId);
        edit->setMinimumWidth(60);
        edit->setMaximumWidth(90);
        resizeGrid->addWidget(radio, r, 0);
        resizeGrid->addWidget(edit, r, 1);
        resizeGrid->addWidget(new QLabel(QString::fromUtf8(unit), this), r, 2);
    };
    addResizeRow(0, ctl::kResizePercent, ctl::kPercent, texts.percentUnit);
    addResizeRow(1, ctl::kResizeHeight, ctl::kHeight, texts.heightUnit);
    addResizeRow(2, ctl::kResizeShorter, ctl::kShorterSide, texts.shorterUnit);
    auto* fast = makeCheck(ctl::kFast, "Resize Fast");
    resizeGrid->addWidget(fast, 3, 0, 1, 3);
    fast->setVisible(texts.fastVisible);
    resizeGrid->setColumnStretch(2, 1);
    resizeGrid->setRowStretch(4, 1);
    options->addWidget(resize);

    auto* output = new QGroupBox(tr("Output"), this);
    auto* form = new QGridLayout(output);
    auto addLabelled = [&](int r, const char* label, QWidget* field, Qt::Alignment alignment = {}) {
        auto* caption = new QLabel(QString::fromUtf8(label), this);
        caption->setBuddy(field);
        form->addWidget(caption, r, 0);
        form->addWidget(field, r, 1, alignment);
    };
    // Numbers need no more room than the resize fields.
    auto* quality = makeEdit(ctl::kQuality);
    auto* thumbSize = makeEdit(ctl::kThumbSize);
    for (QLineEdit* number : {quality, thumbSize}) {
        number->setMinimumWidth(60);
        number->setMaximumWidth(90);
    }
    auto* thumbType = new QComboBox(this);
    SetControlId(thumbType, ctl::kThumbType);
    thumbType->setEditable(texts.thumbTypeEditable);
    thumbType->addItems(texts.thumbTypes);
    auto* effect = new QComboBox(this);
    SetControlId(effect, ctl::kEffect);
    effect->addItems(kEffectNames);
    addLabelled(0, "Quality (1-100)", quality, Qt::AlignLeft);
    addLabelled(1, "Thumbnail Size", thumbSize, Qt::AlignLeft);
    addLabelled(2, "Thumbnail Type", thumbType);
    addLabelled(3, "FX", effect);
    auto* watermarkRow = new QHBoxLayout;
    watermarkRow->addWidget(makeCheck(ctl::kUseWatermark, ""));
    watermarkRow->addWidget(makeButton(ctl::kWatermark, texts.watermark), 1);
    form->addLayout(watermarkRow, 4, 1);
    form->addWidget(new QLabel(tr("Watermark"), this), 4, 0);
    form->setColumnStretch(1, 1);
    options->addWidget(output, 1);
    outer->addLayout(options);

    auto* progress = new QProgressBar(this);
    SetControlId(progress, ctl::kProgress);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(14);
    outer->addWidget(progress);

    // The run buttons, the other windows, then the icon buttons at the right.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(ctl::kTestSample, texts.testSample));
    buttons->addWidget(makeButton(ctl::kResize, texts.resize));
    buttons->addSpacing(12);
    buttons->addWidget(makeButton(ctl::kRotate, texts.rotate));
    buttons->addWidget(makeButton(ctl::kPackages, texts.packages));
    if (texts.upload) buttons->addWidget(makeButton(ctl::kUpload, "Upload..."));
    buttons->addStretch(1);
    auto* about = makeButton(ctl::kAbout, texts.about != nullptr ? texts.about : "About");
    about->setVisible(texts.about != nullptr);
    buttons->addWidget(about);
    buttons->addWidget(makeButton(ctl::kToggle, ""));
    buttons->addWidget(makeButton(ctl::kHelp, ""));
    outer->addLayout(buttons);
    outer->addStretch(1);

    // Present for their commands, never shown.
    makeButton(ctl::kClose, "Close")->hide();
}

void BatchHost::SetControlEnabled(int id, bool enable) {
    if (QWidget* control = FindControl(this, id)) control->setEnabled(enable);
}

void BatchHost::SetEditReadOnly(int id, bool readOnly) {
    if (auto* edit = FindControlAs<QLineEdit>(this, id)) edit->setReadOnly(readOnly);
}

// ---- Data exchange ---------------------------------------------------------------------------

bool BatchHost::DoDataExchange(bool saving) {
    BatchSettings& s = Settings();
    int action = static_cast<int>(s.action);
    // The effect list counts too: its index is the effect number, no selection is none.
    int effect = static_cast<int>(s.fx);
    DataExchange exchange(this, saving);
    exchange.Text(ctl::kInput, s.inputDirectory)
        .Text(ctl::kOutput, s.outputDirectory)
        .Double(ctl::kPercent, s.percent)
        .Check(ctl::kFast, s.fast)
        .Text(ctl::kThumbs, s.thumbDirectory)
        .Int(ctl::kThumbSize, s.thumbSize)
        .Int(ctl::kQuality, s.quality)
        .ComboText(ctl::kThumbType, s.thumbType)
        .Check(ctl::kAutoset, s.autoset)
        .Radio({ctl::kResizePercent, ctl::kResizeHeight, ctl::kResizeShorter}, action)
        .Int(ctl::kHeight, s.height)
        .Int(ctl::kShorterSide, s.heightWidth)
        .Check(ctl::kUseWatermark, s.useWatermark)
        .ComboIndex(ctl::kEffect, effect);
    if (saving) {
        if (action >= 0) s.action = static_cast<ResizeAction>(action);
        if (exchange.Ok()) s.fx = static_cast<EffectNumber>(std::max(effect, 0));
    }
    return exchange.Ok();
}

// ---- States ------------------------------------------------------------------------------

void BatchHost::UpdateControlStates() {
    auto* autoset = FindControlAs<QCheckBox>(this, ctl::kAutoset);
    if (autoset == nullptr) return;
    BatchSettings& s = Settings();
    s.autoset = autoset->isChecked();
    SetEditReadOnly(ctl::kOutput, s.autoset);
    SetEditReadOnly(ctl::kThumbs, s.autoset);
    SetControlEnabled(ctl::kBrowseOutput, !s.autoset);
    SetControlEnabled(ctl::kBrowseThumbs, !s.autoset);
    const int ids[] = {ctl::kResizePercent, ctl::kResizeHeight, ctl::kResizeShorter};
    for (int i = 0; i < 3; ++i) {
        auto* radio = FindControlAs<QRadioButton>(this, ids[i]);
        if (radio != nullptr && radio->isChecked()) s.action = static_cast<ResizeAction>(i);
    }
    SetEditReadOnly(ctl::kPercent, s.action != ResizeAction::Percent);
    SetEditReadOnly(ctl::kHeight, s.action != ResizeAction::Height);
    SetEditReadOnly(ctl::kShorterSide, s.action != ResizeAction::ShorterSide);
    auto* use = FindControlAs<QCheckBox>(this, ctl::kUseWatermark);
    SetControlEnabled(ctl::kWatermark, use != nullptr && use->isChecked());
}

void BatchHost::OnInputChanged() {
    auto* autoset = FindControlAs<QCheckBox>(this, ctl::kAutoset);
    if (autoset == nullptr || !autoset->isChecked()) return;
    const std::string input = WindowText(FindControl(this, ctl::kInput));
    SetWindowText(FindControl(this, ctl::kOutput), input.empty() ? "" : JoinPath(input, g_outFolderName));
    SetWindowText(FindControl(this, ctl::kThumbs), input.empty() ? "" : JoinPath(input, g_thumbsFolderName));
}

// ---- Commands ------------------------------------------------------------------------------

void BatchHost::ConnectCommonCommands() {
    OnClicked(this, ctl::kBrowseInput, [this] { OnBrowseFolder(ctl::kInput); });
    OnClicked(this, ctl::kBrowseOutput, [this] { OnBrowseFolder(ctl::kOutput); });
    OnClicked(this, ctl::kBrowseThumbs, [this] { OnBrowseFolder(ctl::kThumbs); });
    OnClicked(this, ctl::kExploreInput, [this] { OnExplore(&BatchSettings::inputDirectory); });
    OnClicked(this, ctl::kExploreOutput, [this] { OnExplore(&BatchSettings::outputDirectory); });
    OnClicked(this, ctl::kExploreThumbs, [this] { OnExplore(&BatchSettings::thumbDirectory); });
    OnClicked(this, ctl::kViewInput, [this] { OnView(&BatchSettings::inputDirectory); });
    OnClicked(this, ctl::kViewOutput, [this] { OnView(&BatchSettings::outputDirectory); });
    OnClicked(this, ctl::kViewThumbs, [this] { OnView(&BatchSettings::thumbDirectory); });
    OnClicked(this, ctl::kAutoset, [this] {
        UpdateControlStates();
        OnInputChanged();
    });
    for (int id : {ctl::kResizePercent, ctl::kResizeHeight, ctl::kResizeShorter, ctl::kUseWatermark}) {
        OnClicked(this, id, [this] { UpdateControlStates(); });
    }
    OnClicked(this, ctl::kWatermark, [this] { OnWatermark(); });
    if (auto* input = FindControlAs<QLineEdit>(this, ctl::kInput)) {
        connect(input, &QLineEdit::textChanged, this, [this] { RunCommand(this, [this] { OnInputChanged(); }); });
    }
}

void BatchHost::OnBrowseFolder(int editId) {
    QWidget* edit = FindControl(this, editId);
    const std::string chosen = BrowseForFolder(this, WindowText(edit));
    if (chosen.empty()) return;
    SetWindowText(edit, chosen);
}

void BatchHost::OnExplore(const std::string BatchSettings::*folder) {
    if (!ExchangeFromControls()) return;
    OpenFolderInExplorer(Settings().*folder);
}

void BatchHost::OnView(const std::string BatchSettings::*folder) {
    if (!ExchangeFromControls()) return;
    ShowFolderPage(Settings().*folder);
}

void BatchHost::OnWatermark() {
    if (!ExchangeFromControls()) return;
    FillJob({});
    JobRecord& preview = g_watermarkDialog.job;
    // The preview keeps its own run state, so it never stops or idles a run of ours.
    BatchRunState* previewState = preview.runState;
    preview = job_;
    preview.runState = previewState;
    // The preview's sample needs a place to go even before an output folder is set.
    if (preview.outputDirectory.empty()) preview.outputDirectory = JoinPath(preview.inputDirectory, g_outFolderName);
    preview.sample = false;
    preview.sampleFlag = nullptr;
    preview.notifyWindow = kNoWindow;
    g_watermarkDialog.DoModal(this);
    SaveSettings();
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

void BatchHost::OnEditPaste() {
    QLineEdit* edit = FocusedEdit();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (edit != nullptr && data != nullptr && data->hasText()) edit->paste();
}

// ---- Runs ----------------------------------------------------------------------------------

void BatchHost::FillCommonJobFields(const StringList& files) {
    const BatchSettings& s = Settings();
    job_.notifyWindow = Handle();
    job_.sample = sampleFlag_;
    job_.sampleFlag = &sampleFlag_;
    job_.runState = &g_batchRunState;
    job_.files = files;
    job_.inputDirectory = s.inputDirectory;
    job_.outputDirectory = s.outputDirectory;
    job_.thumbDirectory = s.thumbDirectory;
    job_.percent = s.percent;
    job_.fast = s.fast ? 1 : 0;
    job_.thumbSize = s.thumbSize;
    job_.quality = s.quality;
    job_.thumbType = s.thumbType;
    job_.height = s.height;
    job_.heightWidth = s.heightWidth;
    job_.action = s.action;
    job_.fx = s.fx;
    job_.useWatermark = s.useWatermark ? 1 : 0;
    job_.rename.clear();
    job_.useRename = 0;
    CopyWatermarkFromDialog(job_.watermark, g_watermarkDialog);
}

bool BatchHost::StartRun(bool sample, StringList files) {
    // A stop pressed too late must not end this run before its first file.
    g_batchCancel = false;
    if (!ExchangeFromControls()) return false;
    if (std::optional<std::string> refusal = ValidateInput(Settings())) {
        ShowMessageBox(this, *refusal);
        return false;
    }
    g_batchProgress = 0;
    SetProgress(0);
    StartProgressTimer();
    DisableControls();
    SaveSettings();
    sampleFlag_ = sample;
    report_ = {};
    FillJob(files);
    worker_ = StartBatchThread(job_);
    if (worker_ == kNoWorker) {
        sampleFlag_ = false;
        StopProgressTimer();
        EnableControls(true);
        SetProgress(0);
        ShowMessageBox(this, kWorkerNotStartedMessage, MB_ICONSTOP);
        return false;
    }
    runActive_ = true;
    ++g_activeFormRuns;
    return true;
}

void BatchHost::EndRun() {
    if (!runActive_) return;
    runActive_ = false;
    --g_activeFormRuns;
    worker_ = kNoWorker;
}

void BatchHost::CloseInterface() {
    ExchangeFromControls();
    SaveSettings();
    if (!runActive_) return;
    g_batchCancel = true;
    ProgramWorkers().Join(worker_);
    EndRun();
    StopProgressTimer();
    EnableControls(true);
    SetProgress(0);
}

void BatchHost::closeEvent(QCloseEvent* event) {
    RunCommand(this, [this] { CloseInterface(); });
    event->accept();
}

void BatchHost::StartProgressTimer() {
    progressTimer_.stop();
    progressTimer_.start();
}

void BatchHost::StopProgressTimer() { progressTimer_.stop(); }

void BatchHost::SetProgress(int value) {
    if (auto* bar = FindControlAs<QProgressBar>(this, ctl::kProgress)) bar->setValue(std::clamp(value, 0, 100));
}

void BatchHost::OnBatchFinished(const BatchOutcome& outcome, const std::optional<SampleResult>& sample) {
    if (runActive_) {
        // The worker posts its end message last; joining here only collects the thread.
        ProgramWorkers().Join(worker_);
        EndRun();
    }
    BatchReport report = std::exchange(report_, {});
    report.outcome = outcome;
    report.finished = true;
    if (sample) {
        OnSampleFinished();
        ShowPage(SamplePage(sample->path, sample->size, job_.inputDirectory, pages_));
    }
    StopProgressTimer();
    EnableControls(true);
    SetProgress(0);
    ShowRunSummary(report, sample.has_value());
}

void BatchHost::ShowRunSummary(const BatchReport& report, bool sample) {
    const RunSummary summary = sample ? SummarizeSampleRun(report) : SummarizeRun(report, FinishedQuestion());
    if (summary.text.empty()) return;
    const int answer = ShowMessageBox(this, summary.text, summary.type);
    if (summary.offersPage && answer == IDYES) ShowFolderPage(job_.outputDirectory);
}

}  // namespace kelvara
