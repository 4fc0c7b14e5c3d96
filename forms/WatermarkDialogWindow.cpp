#include "forms/WatermarkDialogWindow.h"

#include "controls/FileChooser.h"
#include "controls/ImageButton.h"
#include "controls/ImageView.h"
#include "controls/ResultsDialog.h"
#include "engine/BatchWorker.h"
#include "forms/WatermarkDialog.h"
#include "forms/WatermarkDialogParts.h"
#include "platform/Text.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WorkerThreads.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kelvara {
namespace {

using namespace watermark_ids;

constexpr char kImageFilter[] =
    "Image Files (*.jpg,*.bmp,*.gif,*.png,*.tif,*.tiff)|*.jpg;*.bmp;*.gif;*.png;*.jpeg;*.tiff;*.tif|All Files (*.*)|*.*||";
// The preview pane keeps this distance from the window's right and bottom edges.
constexpr int kEdgeGap = 10;
constexpr int kMarkPaneHeight = 72;
constexpr int kSettingsColumnWidth = 260;
constexpr int kHelpButtonShift = 30;

QLabel* Label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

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

WatermarkDialogWindow::WatermarkDialogWindow(WatermarkDialog& data, QWidget* parent)
    : QDialog(parent),
      data_(data),
      sampleLoader_([this](auto sample) { RunCommand(this, [&] { OnSampleDecoded(std::move(sample)); }); }),
      markLoader_([this](auto mark) { RunCommand(this, [&] { OnMarkDecoded(std::move(mark)); }); }) {
    setWindowTitle(QStringLiteral("Watermark Settings"));
    setWindowIcon(LoadIconResource(kWatermarkIconId));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    layoutTimer_.setSingleShot(true);
    layoutTimer_.setInterval(0);
    connect(&layoutTimer_, &QTimer::timeout, this, [this] { OnLayoutChanged(); });
    pixels_.SetMarkScaledHandler([this] { RefreshWatermarkPreview(); });
    // Only the sample and the files that fail come here; a sample that cannot be written
    // shows as one that cannot be loaded. The files that fail wait for the run's end: a folder
    // that starts with several would otherwise open a box for each.
    inbox_.On<WM_BATCH_FINISHED>([this](WM_BATCH_FINISHED& message) {
              RunCommand(this, [&] { OnSampleReady(message.sample); });
          })
        .On<WM_BATCH_FILE_FAILED>([this](WM_BATCH_FILE_FAILED& message) { unreadable_.push_back(message.input); });

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(kEdgeGap, kEdgeGap, kEdgeGap, kEdgeGap);
    top->setSpacing(kEdgeGap);
    top->addWidget(BuildSettingsColumn());
    top->addLayout(BuildPanes(), 1);
    ShowSettings();
    ConnectHandlers();
    resize(DialogUnitsToPixels(480, 290));
    setMinimumSize(minimumSizeHint());
    ready_ = true;
    UpdateKindControls();

    // The preview run starts once the dialog is up and its event loop runs.
    QMetaObject::invokeMethod(this, [this] { OnStartPreview(); }, Qt::QueuedConnection);
}

WatermarkDialogWindow::~WatermarkDialogWindow() { StopPreview(); }

// The settings, in a column of fixed width on the left.
QWidget* WatermarkDialogWindow::BuildSettingsColumn() {
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = 0;
    AddImageRows(grid, row);
    grid->addWidget(Separator(), row++, 0, 1, 3);
    AddTextRows(grid, row);
    grid->addWidget(Separator(), row++, 0, 1, 3);
    AddPlacementRows(grid, row);
    grid->setRowStretch(row++, 1);
    grid->addWidget(Separator(), row++, 0, 1, 3);
    grid->addLayout(BuildButtons(), row++, 0, 1, 3);

    auto* column = new QWidget;
    column->setLayout(grid);
    grid->setContentsMargins(0, 0, 0, 0);
    column->setFixedWidth(std::max(kSettingsColumnWidth, grid->sizeHint().width()));
    return column;
}

void WatermarkDialogWindow::AddImageRows(QGridLayout* grid, int& row) {
    path_ = NewControl<QLineEdit>(kImagePath);
    keySwatch_ = NewControl<ColorSwatch>(kKeyColorSwatch, [this] { return data_.settings.transColor; },
                                         [this] { OnColor(); });
    grid->addWidget(NewControl<QRadioButton>(kKindImage, QStringLiteral("Watermark Image")), row++, 0, 1, 3);
    grid->addWidget(path_, row, 0, 1, 2);
    grid->addWidget(NewControl<QPushButton>(kBrowse, QStringLiteral("browse...")), row++, 2);
    grid->addWidget(Label("Transparent Color"), row, 0);
    grid->addWidget(keySwatch_, row, 1);
    grid->addWidget(NewControl<QPushButton>(kColorButton, QStringLiteral("color...")), row++, 2);
}

void WatermarkDialogWindow::AddTextRows(QGridLayout* grid, int& row) {
    text_ = NewControl<QPlainTextEdit>(kText);
    text_->setTabChangesFocus(true);
    text_->setMinimumHeight(fontMetrics().lineSpacing() * 3 + 12);
    fontName_ = NewControl<QLineEdit>(kFontName);
    fontName_->setReadOnly(true);
    textSwatch_ = NewControl<ColorSwatch>(kTextColorSwatch, [this] { return data_.settings.fontColor; },
                                          [this] { OnFont(); });
    grid->addWidget(NewControl<QRadioButton>(kKindText, QStringLiteral("Watermark Text")), row++, 0, 1, 3);
    grid->addWidget(text_, row++, 0, 1, 3);
    grid->addWidget(Label("Font"), row, 0);
    grid->addWidget(fontName_, row, 1);
    grid->addWidget(NewControl<QPushButton>(kFontButton, QStringLiteral("font...")), row++, 2);
    grid->addWidget(textSwatch_, row++, 1);
}

void WatermarkDialogWindow::AddPlacementRows(QGridLayout* grid, int& row) {
    horizontal_ = NewControl<QComboBox>(kHorizontal);
    horizontal_->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    vertical_ = NewControl<QComboBox>(kVertical);
    vertical_->addItems({QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")});
    slider_ = NewControl<QSlider>(kOpacitySlider, Qt::Horizontal);
    slider_->setRange(0, 100);
    opacityText_ = NewControl<QLineEdit>(kOpacityText);
    opacityText_->setReadOnly(true);
    opacityText_->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    opacityText_->setAlignment(Qt::AlignRight);
    grid->addWidget(Label("Horizontal Location"), row, 0);
    grid->addWidget(horizontal_, row++, 1, 1, 2);
    grid->addWidget(Label("Vertical Location"), row, 0);
    grid->addWidget(vertical_, row++, 1, 1, 2);
    grid->addWidget(Label("Opacity"), row, 0);
    auto* opacityRow = new QHBoxLayout;
    opacityRow->addWidget(slider_, 1);
    opacityRow->addWidget(opacityText_);
    grid->addLayout(opacityRow, row++, 1, 1, 2);
}

QLayout* WatermarkDialogWindow::BuildButtons() {
    auto* help = NewControl<ImageButton>(kHelp, QStringLiteral("Help..."));
    auto* ok = NewControl<ImageButton>(kOk, QStringLiteral("OK"));
    help->ShiftColorSlot(ImageButton::kBackgroundHot, kHelpButtonShift, true);
    ok->ShiftColorSlot(ImageButton::kBackgroundHot, kHelpButtonShift, true);
    SetDefaultButton(this, ok);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    return buttons;
}

// The watermark image above the preview; both take the rest of the width, the preview the
// rest of the height.
QLayout* WatermarkDialogWindow::BuildPanes() {
    markPane_ = NewControl<ImageView>(kMarkPane);
    markPane_->setObjectName(QStringLiteral("wmimg view"));
    markPane_->setFixedHeight(kMarkPaneHeight);
    previewPane_ = NewControl<ImageView>(kPreviewPane);
    previewPane_->setObjectName(QStringLiteral("img view"));
    previewPane_->setMinimumSize(200, 150);
    auto* panes = new QVBoxLayout;
    panes->addWidget(Bordered(markPane_));
    panes->addWidget(Bordered(previewPane_), 1);
    return panes;
}

// The settings as the dialog opens; a zero opacity opens as full, a missing face as Arial.
void WatermarkDialogWindow::ShowSettings() {
    WatermarkDialogSettings& settings = data_.settings;
    if (settings.opacity == 0) settings.opacity = 100;
    Exchange(false);
    LoadMark(settings.imagePath);
    slider_->setValue(settings.opacity);
    horizontal_->setCurrentIndex(settings.horizontal);
    vertical_->setCurrentIndex(settings.vertical);
    if (settings.faceName.empty()) settings.faceName = "Arial";
    ShowFontName();
    data_.RecreateFont();
    ReadOpacitySlider();
}

void WatermarkDialogWindow::ConnectHandlers() {
    OnClicked(this, kBrowse, [this] { OnBrowse(); });
    OnClicked(this, kColorButton, [this] { OnColor(); });
    OnClicked(this, kFontButton, [this] { OnFont(); });
    OnClicked(this, kHelp, [this] { OnHelp(); });
    OnClicked(this, kOk, [this] { accept(); });
    OnClicked(this, kKindImage, [this] { UpdateKindControls(); });
    OnClicked(this, kKindText, [this] { UpdateKindControls(); });
    for (auto [combo, position] : {std::pair{horizontal_, &WatermarkDialogSettings::horizontal},
                                   std::pair{vertical_, &WatermarkDialogSettings::vertical}}) {
        connect(combo, &QComboBox::activated, this, [this, position](int index) {
            RunCommand(this, [this, position, index] {
                data_.settings.*position = index;
                RefreshWatermarkPreview();
            });
        });
    }
    // The text takes effect when it loses the focus, not at every key.
    OnFocusOut(text_, [this] {
        RunCommand(this, [this] {
            if (Exchange(true)) RefreshWatermarkPreview();
        });
    });
    // The opacity takes effect when the thumb is released; a change by keys, wheel or a click
    // on the groove has no release, so it takes effect at once.
    const auto applyOpacity = [this] {
        RunCommand(this, [this] {
            ReadOpacitySlider();
            RefreshWatermarkPreview();
        });
    };
    connect(slider_, &QSlider::sliderReleased, this, applyOpacity);
    connect(slider_, &QSlider::valueChanged, this, [this, applyOpacity] {
        if (!slider_->isSliderDown()) applyOpacity();
    });
}

bool WatermarkDialogWindow::Exchange(bool saving) {
    WatermarkDialogSettings& settings = data_.settings;
    int kind = static_cast<int>(settings.kind);
    DataExchange exchange(this, saving);
    exchange.Text(kImagePath, settings.imagePath)
        .Int(kOpacityText, settings.opacity)
        .Radio({kKindImage, kKindText}, kind)
        .Text(kText, settings.text);
    if (saving && kind >= 0) settings.kind = static_cast<WatermarkKind>(kind);
    return exchange.Ok();
}

void WatermarkDialogWindow::ShowFontName() { fontName_->setText(ToQString(data_.settings.faceName)); }

void WatermarkDialogWindow::ReadOpacitySlider() {
    data_.settings.opacity = slider_->value();
    opacityText_->setText(ToQString(Format("%d", data_.settings.opacity)));
}

void WatermarkDialogWindow::UpdateKindControls() {
    Exchange(true);
    const WatermarkKind kind = data_.settings.kind;
    path_->setReadOnly(kind != WatermarkKind::Image);
    text_->setReadOnly(kind != WatermarkKind::Text);
    RefreshWatermarkPreview();
}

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

void WatermarkDialogWindow::OnBrowse() {
    const std::string path = g_watermarkFileChooser.BrowseOpen(kImageFilter, "");
    if (path.empty()) return;
    path_->setText(ToQString(path));
    data_.settings.imagePath = path;
    LoadMark(path);
    RefreshWatermarkPreview();
}

void WatermarkDialogWindow::OnColor() {
    const std::optional<COLORREF> chosen = Services().pickers->ChooseColor(this, data_.settings.transColor);
    if (!chosen) return;
    data_.settings.transColor = *chosen;
    RefreshWatermarkPreview();
}

void WatermarkDialogWindow::OnFont() {
    const FontAndColor initial{data_.settings.logFont, data_.settings.fontColor};
    const std::optional<FontAndColor> chosen = Services().pickers->ChooseFontAndColor(this, initial);
    if (!chosen) return;
    data_.settings.logFont = chosen->font;
    data_.settings.faceName = chosen->font.lfFaceName;
    data_.settings.fontColor = chosen->color;
    data_.RecreateFont();
    ShowFontName();
    RefreshWatermarkPreview();
}

// The tag help is this dialog's own window: it stays above the dialog, which cannot be closed
// under it, and Escape closes it as any dialog of ours.
void WatermarkDialogWindow::OnHelp() {
    ResultsDialog help(this);
    help.ShowHtml(LoadHtmlResource(kWatermarkHelpHtmlId));
    RunModal(help);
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

void WatermarkDialogWindow::accept() {
    // OK takes over what the controls hold at this moment.
    if (!Exchange(true)) return;
    QDialog::accept();
}

void WatermarkDialogWindow::reject() {
    // Every change is live: leaving by Escape or the close box keeps them, the text typed last
    // among them.
    Exchange(true);
    QDialog::reject();
}

}  // namespace kelvara
