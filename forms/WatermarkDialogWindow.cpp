#include "forms/WatermarkDialogWindow.h"

#include "controls/FileChooser.h"
#include "controls/ImageButton.h"
#include "controls/ImageView.h"
#include "controls/ResultsDialog.h"
#include "engine/BatchWorker.h"
#include "engine/Watermark.h"
#include "forms/WatermarkDialog.h"
#include "platform/Text.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WorkerThreads.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/Window.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kelvara {
namespace {

using namespace watermark_ids;

constexpr char kImageFilter[] =
    "Image Files (*.jpg,*.bmp,*.gif,*.png,*.tif,*.tiff)|*.jpg;*.bmp;*.gif;*.png;*.jpeg;*.tiff;*.tif|All Files (*.*)|*.*||";
constexpr char kFileProblemText[] =
    "File '%s' has a problem.\n\nThis can be caused by the following:\n======================\n1) Decode error\n2) "
    "File is corrupt\n3) Not a valid image file";
// The preview pane keeps this distance from the window's right and bottom edges.
constexpr int kEdgeGap = 10;
constexpr int kMarkPaneHeight = 72;
constexpr int kSettingsColumnWidth = 260;
constexpr int kHelpButtonShift = 30;
// The cell height of the default font, which a description without a height asks for.
constexpr int kDefaultFontCell = 16;

// A colour swatch: painted in its colour; a double click runs its action.
class ColorSwatch : public QFrame {
public:
    ColorSwatch(std::function<COLORREF()> color, std::function<void()> action)
        : color_(std::move(color)), action_(std::move(action)) {
        setFrameShape(QFrame::Box);
        setMinimumSize(40, 20);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.fillRect(contentsRect(), ToQColor(color_()));
        }
        QFrame::paintEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { RunCommand(window(), action_); }

private:
    std::function<COLORREF()> color_;
    std::function<void()> action_;
};

// Runs an action when the watched widget loses the focus.
class FocusOutFilter : public QObject {
public:
    FocusOutFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) action_();
        return false;
    }

private:
    std::function<void()> action_;
};

QFrame* Separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A pane inside a thin border.
QFrame* Bordered(QWidget* pane) {
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(pane);
    return frame;
}

template <class Control>
Control* WithId(Control* control, int id) {
    SetControlId(control, id);
    return control;
}

// A font description scaled by factor: its height (0 asks for the default cell) times factor,
// at least one pixel.
LOGFONT ScaledLogFont(LOGFONT font, double factor) {
    const int height = font.lfHeight == 0 ? kDefaultFontCell : std::abs(font.lfHeight);
    const int scaled = std::max(1, static_cast<int>(std::lround(height * factor)));
    font.lfHeight = font.lfHeight < 0 ? -scaled : scaled;
    return font;
}

}  // namespace

// ---- WatermarkPreview ------------------------------------------------------------------------

void WatermarkPreview::SetSample(const PhotoRecord& sample) {
    sample_.CopyFrom(sample);
    scaled_.CopyFrom(sample);
    scale_ = 1.0;
}

void WatermarkPreview::Clear() {
    PhotoRecord empty;
    sample_.CopyFrom(empty);
    scaled_.CopyFrom(empty);
    scale_ = 1.0;
}

void WatermarkPreview::FitTo(int width, int height) {
    if (!HasSample()) return;
    const RECT fitted = FitPhotoRect(sample_.photo.Width(), sample_.photo.Height(), width, height, false);
    if (fitted.Width() <= 0 || fitted.Width() >= sample_.photo.Width()) {
        if (scale_ != 1.0) scaled_.CopyFrom(sample_);
        scale_ = 1.0;
        return;
    }
    if (scaled_.photo.Width() == fitted.Width() && scale_ != 1.0) return;
    scaled_.CopyFrom(sample_);
    scaled_.ResampleToWidth(fitted.Width());
    scale_ = static_cast<double>(scaled_.photo.Width()) / sample_.photo.Width();
}

const PhotoRecord& WatermarkPreview::ScaledMark(const PhotoRecord& mark) {
    if (scale_ == 1.0 || !mark.photo.HasPixels()) return mark;
    const int width = mark.photo.Width();
    const int height = mark.photo.Height();
    if (scaledMarkPath_ == mark.path && scaledMarkWidth_ == width && scaledMarkHeight_ == height &&
        scaledMarkScale_ == scale_ && scaledMark_.photo.HasPixels()) {
        return scaledMark_;
    }
    scaledMark_.CopyFrom(mark);
    // Nearest pixel: a smoothed edge would mix the key colour into pixels that then show.
    scaledMark_.photo.Rescale(std::max(1, static_cast<int>(std::lround(width * scale_))),
                              std::max(1, static_cast<int>(std::lround(height * scale_))), RescaleMode::Nearest);
    scaledMarkPath_ = mark.path;
    scaledMarkWidth_ = width;
    scaledMarkHeight_ = height;
    scaledMarkScale_ = scale_;
    return scaledMark_;
}

void WatermarkPreview::Render(const WatermarkDialogSettings& settings, const PhotoRecord& mark, PhotoRecord& preview) {
    if (!HasSample()) {
        PhotoRecord empty;
        preview.CopyFrom(empty);
        return;
    }
    WatermarkSettings stamp;
    CopyWatermarkValues(stamp, settings);
    if (scale_ != 1.0) stamp.SetFont(ScaledLogFont(settings.logFont, scale_));
    if (settings.kind == WatermarkKind::Image) stamp.image.CopyFrom(ScaledMark(mark));
    ApplyWatermark(scaled_, preview, stamp);
}

// ---- The preview run -------------------------------------------------------------------------

// What one preview run needs beyond the window: its record, its run state and its folder. The
// window and the worker share it, so it goes when the later of the two lets go.
class WatermarkDialogWindow::PreviewRun {
public:
    JobRecord job;
    BatchRunState state;
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/kelvara-watermark-XXXXXX")};
};

// ---- WatermarkDialogWindow ---------------------------------------------------------------------

WatermarkDialogWindow::WatermarkDialogWindow(WatermarkDialog& data, QWidget* parent)
    : QDialog(parent), data_(data), target_([this](Message& message) { OnMessage(message); }) {
    setWindowTitle(QStringLiteral("Watermark Settings"));
    setWindowIcon(LoadIconResource(kWatermarkIconId));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    layoutTimer_.setSingleShot(true);
    layoutTimer_.setInterval(0);
    connect(&layoutTimer_, &QTimer::timeout, this, [this] { OnLayoutChanged(); });

    WatermarkDialogSettings& settings = data_.settings;
    if (settings.opacity == 0) settings.opacity = 100;
    BuildControls();
    Exchange(false);

    LoadMark(settings.imagePath);
    auto* slider = FindControlAs<QSlider>(this, kOpacitySlider);
    slider->setRange(0, 100);
    slider->setValue(settings.opacity);
    FindControlAs<QComboBox>(this, kHorizontal)->setCurrentIndex(settings.horizontal);
    FindControlAs<QComboBox>(this, kVertical)->setCurrentIndex(settings.vertical);

    if (settings.faceName.empty()) settings.faceName = "Arial";
    ShowFontName();
    data_.RecreateFont();
    ReadOpacitySlider();
    ConnectHandlers();
    resize(DialogUnitsToPixels(480, 290));
    setMinimumSize(minimumSizeHint());
    ready_ = true;
    UpdateKindControls();

    // The preview run starts once the dialog is up and its event loop runs.
    QMetaObject::invokeMethod(this, [this] { OnStartPreview(); }, Qt::QueuedConnection);
}

WatermarkDialogWindow::~WatermarkDialogWindow() { StopPreview(); }

void WatermarkDialogWindow::BuildControls() {
    auto* kindImage = WithId(new QRadioButton(QStringLiteral("Watermark Image")), kKindImage);
    auto* kindText = WithId(new QRadioButton(QStringLiteral("Watermark Text")), kKindText);
    auto* path = WithId(new QLineEdit, kImagePath);
    auto* browse = WithId(new QPushButton(QStringLiteral("browse...")), kBrowse);
    auto* keySwatch = WithId(new ColorSwatch([this] { return data_.settings.transColor; }, [this] { OnColor(); }),
                             kKeyColorSwatch);
    auto* color = WithId(new QPushButton(QStringLiteral("color...")), kColorButton);

    auto* text = WithId(new QPlainTextEdit, kText);
    text->setTabChangesFocus(true);
    text->setMinimumHeight(fontMetrics().lineSpacing() * 3 + 12);
    auto* fontName = WithId(new QLineEdit, kFontName);
    fontName->setReadOnly(true);
    auto* font = WithId(new QPushButton(QStringLiteral("font...")), kFontButton);
    auto* textSwatch = WithId(new ColorSwatch([this] { return data_.settings.fontColor; }, [this] { OnFont(); }),
                              kTextColorSwatch);

    auto* horizontal = WithId(new QComboBox, kHorizontal);
    horizontal->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    auto* vertical = WithId(new QComboBox, kVertical);
    vertical->addItems({QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")});
    auto* slider = WithId(new QSlider(Qt::Horizontal), kOpacitySlider);
    auto* opacityText = WithId(new QLineEdit, kOpacityText);
    opacityText->setReadOnly(true);
    opacityText->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    opacityText->setAlignment(Qt::AlignRight);

    auto* help = WithId(new ImageButton(QStringLiteral("Help...")), kHelp);
    auto* ok = WithId(new ImageButton(QStringLiteral("OK")), kOk);
    help->ShiftColorSlot(ImageButton::kBackgroundHot, kHelpButtonShift, true);
    ok->ShiftColorSlot(ImageButton::kBackgroundHot, kHelpButtonShift, true);
    SetDefaultButton(this, ok);

    // The settings, in a column of fixed width on the left.
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = 0;
    grid->addWidget(kindImage, row++, 0, 1, 3);
    grid->addWidget(path, row, 0, 1, 2);
    grid->addWidget(browse, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Transparent Color")), row, 0);
    grid->addWidget(keySwatch, row, 1);
    grid->addWidget(color, row++, 2);
    grid->addWidget(Separator(), row++, 0, 1, 3);
    grid->addWidget(kindText, row++, 0, 1, 3);
    grid->addWidget(text, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Font")), row, 0);
    grid->addWidget(fontName, row, 1);
    grid->addWidget(font, row++, 2);
    grid->addWidget(textSwatch, row++, 1);
    grid->addWidget(Separator(), row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Horizontal Location")), row, 0);
    grid->addWidget(horizontal, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Vertical Location")), row, 0);
    grid->addWidget(vertical, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Opacity")), row, 0);
    auto* opacityRow = new QHBoxLayout;
    opacityRow->addWidget(slider, 1);
    opacityRow->addWidget(opacityText);
    grid->addLayout(opacityRow, row++, 1, 1, 2);
    grid->setRowStretch(row++, 1);
    grid->addWidget(Separator(), row++, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    grid->addLayout(buttons, row++, 0, 1, 3);

    auto* settingsColumn = new QWidget;
    settingsColumn->setLayout(grid);
    grid->setContentsMargins(0, 0, 0, 0);
    settingsColumn->setFixedWidth(std::max(kSettingsColumnWidth, grid->sizeHint().width()));

    // The watermark image above the preview; both take the rest of the width, the preview the
    // rest of the height.
    markPane_ = WithId(new ImageView, kMarkPane);
    markPane_->setObjectName(QStringLiteral("wmimg view"));
    markPane_->setFixedHeight(kMarkPaneHeight);
    previewPane_ = WithId(new ImageView, kPreviewPane);
    previewPane_->setObjectName(QStringLiteral("img view"));
    previewPane_->setMinimumSize(200, 150);
    auto* panes = new QVBoxLayout;
    panes->addWidget(Bordered(markPane_));
    panes->addWidget(Bordered(previewPane_), 1);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(kEdgeGap, kEdgeGap, kEdgeGap, kEdgeGap);
    top->setSpacing(kEdgeGap);
    top->addWidget(settingsColumn);
    top->addLayout(panes, 1);
}

void WatermarkDialogWindow::ConnectHandlers() {
    OnClicked(this, kBrowse, [this] { OnBrowse(); });
    OnClicked(this, kColorButton, [this] { OnColor(); });
    OnClicked(this, kFontButton, [this] { OnFont(); });
    OnClicked(this, kHelp, [this] { OnHelp(); });
    OnClicked(this, kOk, [this] { accept(); });
    OnClicked(this, kKindImage, [this] { UpdateKindControls(); });
    OnClicked(this, kKindText, [this] { UpdateKindControls(); });

    auto* horizontal = FindControlAs<QComboBox>(this, kHorizontal);
    connect(horizontal, &QComboBox::activated, this, [this](int index) {
        RunCommand(this, [this, index] {
            data_.settings.horizontal = index;
            RefreshWatermarkPreview();
        });
    });
    auto* vertical = FindControlAs<QComboBox>(this, kVertical);
    connect(vertical, &QComboBox::activated, this, [this](int index) {
        RunCommand(this, [this, index] {
            data_.settings.vertical = index;
            RefreshWatermarkPreview();
        });
    });

    // The text takes effect when it loses the focus, not at every key.
    auto* text = FindControl(this, kText);
    text->installEventFilter(new FocusOutFilter(text, [this] {
        RunCommand(this, [this] {
            if (Exchange(true)) RefreshWatermarkPreview();
        });
    }));

    // The opacity takes effect when the thumb is released; a change by keys, wheel or a click
    // on the groove has no release, so it takes effect at once.
    auto* slider = FindControlAs<QSlider>(this, kOpacitySlider);
    const auto applyOpacity = [this] {
        RunCommand(this, [this] {
            ReadOpacitySlider();
            RefreshWatermarkPreview();
        });
    };
    connect(slider, &QSlider::sliderReleased, this, applyOpacity);
    connect(slider, &QSlider::valueChanged, this, [slider, applyOpacity] {
        if (!slider->isSliderDown()) applyOpacity();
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

void WatermarkDialogWindow::ShowFontName() { SetWindowText(FindControl(this, kFontName), data_.settings.faceName); }

void WatermarkDialogWindow::ReadOpacitySlider() {
    data_.settings.opacity = FindControlAs<QSlider>(this, kOpacitySlider)->value();
    SetWindowText(FindControl(this, kOpacityText), Format("%d", data_.settings.opacity));
}

void WatermarkDialogWindow::UpdateKindControls() {
    Exchange(true);
    const WatermarkKind kind = data_.settings.kind;
    FindControlAs<QLineEdit>(this, kImagePath)->setReadOnly(kind != WatermarkKind::Image);
    FindControlAs<QPlainTextEdit>(this, kText)->setReadOnly(kind != WatermarkKind::Text);
    RefreshWatermarkPreview();
}

void WatermarkDialogWindow::LoadMark(const std::string& path) {
    PhotoRecord fresh;
    fresh.LoadFromPath(path);
    fresh.SplitChannels();
    mark_.CopyFrom(fresh);
    markPath_ = path;
    markPane_->SetImage(mark_);
}

void WatermarkDialogWindow::RefreshWatermarkPreview() {
    if (!ready_) return;
    if (!Exchange(true)) return;
    // A path typed into the box is loaded as browsing would load it.
    if (data_.settings.imagePath != markPath_) LoadMark(data_.settings.imagePath);
    pixels_.Render(data_.settings, mark_, preview_);
    if (preview_.photo.HasPixels()) preview_.SplitChannels();
    previewPane_->SetImage(preview_);
    // The swatches show the colours of the moment.
    update();
    for (const int id : {kKeyColorSwatch, kTextColorSwatch}) FindControl(this, id)->update();
}

void WatermarkDialogWindow::OnBrowse() {
    const std::string path = g_watermarkFileChooser.BrowseOpen(kImageFilter, "");
    if (path.empty()) return;
    SetWindowText(FindControl(this, kImagePath), path);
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

void WatermarkDialogWindow::OnHelp() {
    ResultsDialog help(nullptr);
    help.ShowHtml(LoadHtmlResource(kWatermarkHelpHtmlId));
    RunModal(help);
}

void WatermarkDialogWindow::OnStartPreview() {
    run_ = std::make_shared<PreviewRun>();
    JobRecord& job = run_->job;
    job = data_.job;
    job.sample = true;
    job.useWatermark = 0;  // the preview stamps its own watermark, exactly once
    job.notifyWindow = target_.Handle();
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

void WatermarkDialogWindow::OnMessage(Message& message) {
    if (message.wParam == 0) return;  // only the worker's messages come here, each with texts
    RunCommand(this, [this, &message] {
        switch (message.id) {
            case WM_BATCH_FINISHED: OnSampleReady(message.Text(0)); break;
            case WM_BATCH_FILE_FAILED: OnWorkerFileError(message.Text(0)); break;
            default: break;  // a sample that cannot be written shows as one that cannot be loaded
        }
    });
}

void WatermarkDialogWindow::OnSampleReady(const std::string& path) {
    if (path.empty()) {
        ShowMessageBox(this, kNoTestImageText);
        return;
    }
    PhotoRecord sample;
    sample.LoadFromPath(path);
    pixels_.SetSample(sample);
    OnLayoutChanged();
}

void WatermarkDialogWindow::OnWorkerFileError(const std::string& path) {
    ShowMessageBox(this, Format(kFileProblemText, path.c_str()));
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
