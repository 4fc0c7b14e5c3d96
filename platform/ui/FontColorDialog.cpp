/*
 * Builds the font-and-colour dialog from a starting FontAndColor and reads the choice back as one.
 * The constructor copies the description into base_, builds the face, style and size row, the
 * effects box and the sample, then wires every control to UpdateSample. Value lays the controls'
 * state over base_, so fields with no control pass through unchanged. UpdateSample draws that
 * value on a background chosen with the luminance helpers here, so that the text contrasts with it
 * by at least 4.5.
 */
#include "platform/ui/FontColorDialog.h"

#include "platform/qt/Font.h"
#include "platform/qt/QtText.h"
#include "platform/ui/SystemColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvara {
namespace {

// The sizes offered in the list; the size field is editable, so any whole number from 1 to 999 can
// be typed instead.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// A 16 by 16 square filled with the colour, with a black outline drawn on its outermost pixels (0
// to 15).
QIcon Swatch(COLORREF color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(ToQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

// Each 0–255 channel is scaled to 0–1 and linearised: at or below 0.04045 by dividing by 12.92,
// above by the power curve. The channels are then weighted, so white gives 1 and black 0.
double RelativeLuminance(COLORREF color) {
    const auto linear = [](std::uint8_t channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(RedOf(color)) + 0.7152 * linear(GreenOf(color)) + 0.0722 * linear(BlueOf(color));
}

constexpr double kReadableContrast = 4.5;

}  // namespace

// Both luminances are offset by 0.05 so black never divides by zero; black on white gives 1.05 /
// 0.05 = 21, and the order of the arguments does not matter.
double ContrastRatio(COLORREF first, COLORREF second) {
    const double a = RelativeLuminance(first);
    const double b = RelativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Tried in order: the preferred colour, then dark grey, and the first reaching 4.5 wins. For white
// text on a white window the ratio is 1, so dark grey is tried next and returned.
COLORREF ReadableBackground(COLORREF text, COLORREF preferred) {
    constexpr COLORREF kDarkGrey = MakeColorRef(0x30, 0x30, 0x30);
    constexpr COLORREF kBlack = MakeColorRef(0, 0, 0);
    constexpr COLORREF kWhite = MakeColorRef(255, 255, 255);
    for (const COLORREF candidate : {preferred, kDarkGrey}) {
        if (ContrastRatio(text, candidate) >= kReadableContrast) return candidate;
    }
    // Every colour reaches at least 4.58 against one of the two.
    return ContrastRatio(text, kBlack) >= ContrastRatio(text, kWhite) ? kBlack : kWhite;
}

// A zero height is taken as 10 points. Otherwise the realised pixel height is turned into points
// at 96 dpi and never drops below 1: 16 pixels give 12 points, and 15 give 11.25, rounded to 11.
int FontColorDialog::PointsFromLogFont(const LOGFONT& font) {
    if (font.lfHeight == 0) return 10;
    const Font realised = Font::FromLogFont(font);
    return std::max(1, static_cast<int>(std::lround(realised.PixelSize() * 72.0 / 96.0)));
}

// The inverse at 96 dpi, negative so the height is the character height: 12 points give -16, and
// 11 give 14.67, rounded to -15.
std::int32_t FontColorDialog::HeightFromPoints(int points) {
    return -static_cast<std::int32_t>(std::lround(points * 96.0 / 72.0));
}

FontColorDialog::FontColorDialog(const FontAndColor& initial, QWidget* parent)
    : QDialog(parent), base_(initial.font), color_(initial.color) {
    setWindowTitle(QStringLiteral("Font"));
    // An empty face name is replaced by a default before BuildFontChoice reads base_ to select the
    // face.
    if (base_.lfFaceName[0] == '\0') std::strncpy(base_.lfFaceName, "Arial", sizeof base_.lfFaceName - 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(BuildFontChoice());
    auto* lower = new QHBoxLayout;
    // BuildEffects runs before BuildSample, so its SetColor finds sample_ still null and skips
    // redrawing; the first sample is drawn by UpdateSample once every control exists.
    lower->addWidget(BuildEffects());
    lower->addWidget(BuildSample(), 1);
    layout->addLayout(lower);
    layout->addWidget(BuildButtons());
    // Signals are connected only after the controls hold their initial values, so filling them in
    // does not redraw a half-built sample.
    ConnectSignals();
    UpdateSample();
}

// Face, style and size side by side, each under its label.
QLayout* FontColorDialog::BuildFontChoice() {
    face_ = new QFontComboBox;
    face_->setCurrentFont(QFont(MapFaceName(ToQString(base_.lfFaceName))));
    style_ = new QComboBox;
    style_->addItems({QStringLiteral("Regular"), QStringLiteral("Italic"), QStringLiteral("Bold"),
                      QStringLiteral("Bold Italic")});
    // The index order matters: Value reads bold as index 2 or 3 and italic as an odd index. Weight
    // 700 with italic gives 2 + 1 = 3, Bold Italic; any weight below 600 counts as regular.
    style_->setCurrentIndex((base_.lfWeight >= 600 ? 2 : 0) + (base_.lfItalic ? 1 : 0));
    size_ = new QComboBox;
    size_->setEditable(true);
    // The validator belongs to the combo box and limits typing to 1–999; Value still clamps, since
    // an empty field reads as 0 and becomes 1.
    size_->setValidator(new QIntValidator(1, 999, size_));
    for (const int points : kSizes) size_->addItem(QString::number(points));
    size_->setCurrentText(QString::number(PointsFromLogFont(base_)));

    auto* grid = new QGridLayout;
    const std::pair<const char*, QWidget*> columns[] = {{"&Font:", face_}, {"Font st&yle:", style_}, {"&Size:", size_}};
    for (int column = 0; column < 3; ++column) {
        const auto [text, field] = columns[column];
        auto* label = new QLabel(QString::fromLatin1(text));
        label->setBuddy(field);
        grid->addWidget(label, 0, column);
        grid->addWidget(field, 1, column);
    }
    // Stretch 3:2:1 gives the face list half the spare width, the style a third and the size a
    // sixth.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    return grid;
}

QGroupBox* FontColorDialog::BuildEffects() {
    underline_ = new QCheckBox(QStringLiteral("&Underline"));
    underline_->setChecked(base_.lfUnderline != 0);
    strikeOut_ = new QCheckBox(QStringLiteral("Stri&keout"));
    strikeOut_->setChecked(base_.lfStrikeOut != 0);
    colorButton_ = new QPushButton(QStringLiteral("&Colour..."));
    SetColor(color_);
    auto* effects = new QGroupBox(QStringLiteral("Effects"));
    auto* layout = new QVBoxLayout(effects);
    layout->addWidget(underline_);
    layout->addWidget(strikeOut_);
    layout->addWidget(colorButton_);
    return effects;
}

QGroupBox* FontColorDialog::BuildSample() {
    sample_ = new QLabel(QStringLiteral("AaBbYyZz"));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumSize(220, 70);
    sample_->setFrameShape(QFrame::StyledPanel);
    sample_->setAutoFillBackground(true);
    auto* box = new QGroupBox(QStringLiteral("Sample"));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(sample_);
    return box;
}

QDialogButtonBox* FontColorDialog::BuildButtons() {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

// Every choice redraws the sample.
void FontColorDialog::ConnectSignals() {
    connect(face_, &QFontComboBox::currentFontChanged, this, [this] { UpdateSample(); });
    connect(style_, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
    connect(size_, &QComboBox::currentTextChanged, this, [this] { UpdateSample(); });
    connect(underline_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(strikeOut_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(colorButton_, &QPushButton::clicked, this, [this] { ChooseOtherColor(); });
}

// Starts from base_, so fields without a control keep their initial values. The face name is
// zero-filled and then copied with one byte to spare, so it stays terminated and a long family
// name is cut.
FontAndColor FontColorDialog::Value() const {
    FontAndColor value;
    value.font = base_;
    const std::string face = FromQString(face_->currentFont().family());
    std::memset(value.font.lfFaceName, 0, sizeof value.font.lfFaceName);
    std::memcpy(value.font.lfFaceName, face.data(), std::min(face.size(), sizeof value.font.lfFaceName - 1));
    const int points = std::clamp(size_->currentText().toInt(), 1, 999);
    value.font.lfHeight = HeightFromPoints(points);
    value.font.lfWidth = 0;
    value.font.lfWeight = style_->currentIndex() >= 2 ? FW_BOLD : FW_NORMAL;
    value.font.lfItalic = (style_->currentIndex() % 2) != 0;
    value.font.lfUnderline = underline_->isChecked();
    value.font.lfStrikeOut = strikeOut_->isChecked();
    value.color = color_;
    return value;
}

void FontColorDialog::ChooseOtherColor() {
    // A cancelled picker returns no value, which leaves the colour and the swatch as they were.
    if (const auto color = Services().pickers->ChooseColor(this, color_)) SetColor(*color);
}

void FontColorDialog::SetColor(COLORREF color) {
    color_ = color;
    colorButton_->setIcon(Swatch(color));
    if (sample_ != nullptr) UpdateSample();
}

void FontColorDialog::UpdateSample() {
    const FontAndColor value = Value();
    // The font is rebuilt from Value on each change. A font that reports no pixel size is shown at
    // 16 pixels, and the 64-pixel cap applies to the sample only, not to what Value returns.
    QFont font = Font::FromLogFont(value.font).ToQFont();
    // The sample is at most a few lines high whatever size is typed.
    font.setPixelSize(std::min(font.pixelSize() > 0 ? font.pixelSize() : 16, 64));
    sample_->setFont(font);
    QPalette palette = sample_->palette();
    palette.setColor(QPalette::WindowText, ToQColor(value.color));
    // The window colour is preferred as the background; a text colour too close to it gets dark
    // grey, black or white instead.
    palette.setColor(QPalette::Window, ToQColor(ReadableBackground(value.color, GetSysColor(COLOR_WINDOW))));
    sample_->setPalette(palette);
}

}  // namespace kelvara
