#include "forms/WatermarkDialogWindow.h"

#include "controls/FileChooser.h"
#include "controls/ImageButton.h"
#include "controls/ImageView.h"
#include "controls/ResultsDialog.h"
#include "forms/WatermarkDialog.h"
#include "forms/WatermarkDialogParts.h"
#include "platform/Text.h"
#include "platform/qt/QtText.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPlacement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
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
constexpr int kSettingsColumnWidth = 260;
constexpr int kHelpButtonShift = 30;

QLabel* Label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

}  // namespace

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

    auto* content = new QWidget;
    auto* top = new QHBoxLayout(content);
    top->setContentsMargins(kEdgeGap, kEdgeGap, kEdgeGap, kEdgeGap);
    top->setSpacing(kEdgeGap);
    top->addWidget(BuildSettingsColumn());
    top->addLayout(BuildPanes(), 1);
    // On a screen too small for the settings beside the preview the whole dialog scrolls; the
    // settings come first, so Help and OK are in sight as it opens.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ScrollingForm(content));
    ShowSettings();
    ConnectHandlers();
    resize(DialogUnitsToPixels(480, 290));
    ready_ = true;
    UpdateKindControls();

    // The preview run starts once the dialog is up and its event loop runs.
    QMetaObject::invokeMethod(this, [this] { OnStartPreview(); }, Qt::QueuedConnection);
}

WatermarkDialogWindow::~WatermarkDialogWindow() {
    // Hidden while its members still live: hiding moves the focus, and the text field applies
    // its text when the focus leaves it. Left to the base class, that ran on freed members.
    hide();
    StopPreview();
}

// The settings, in a column of fixed width on the left: the fields scroll where the screen is
// too low for them (a small or scaled one), Help and OK stay below them.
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
    auto* fields = new QWidget;
    fields->setLayout(grid);
    grid->setContentsMargins(0, 0, 0, 0);
    QLayout* buttons = BuildButtons();
    const int width = std::max({kSettingsColumnWidth, grid->sizeHint().width(), buttons->sizeHint().width()});
    fields->setMinimumWidth(width);
    QScrollArea* scrolling = ScrollingForm(fields);
    scrolling->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the scroll bar beside the fields; without it the fields take that room too.
    scrolling->setMinimumWidth(width + scrolling->verticalScrollBar()->sizeHint().width());
    scrolling->setMaximumWidth(scrolling->minimumWidth());

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrolling, 1);
    layout->addWidget(Separator());
    layout->addLayout(buttons);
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
