/*
 * Builds the controls both settings windows share into a host widget and moves settings between
 * them and a BatchSettings. Build must run first: every later method dereferences the member
 * pointers it fills, and Apply finds controls again by their ids. Exchange passes the fields
 * through a DataExchange in a fixed order, reads only the size of the chosen resize, and
 * normalises quality and folders on the way. Facts reads the live control state for the enable
 * rules, and Field maps a refused input to the control that should take the focus.
 */
#include "forms/SettingsControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>

#include "controls/ImageButton.h"
#include "engine/JobRecord.h"
#include "forms/ControlIds.h"
#include "forms/FormGlobals.h"
#include "platform/qt/QtText.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/PathField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPlacement.h"
#include "utilities/StringHelpers.h"
#include "utilities/TypedPath.h"

namespace kelvara {
namespace {

using namespace form_ids;

// The list index is the stored effect number, because Exchange casts the combo index straight to
// EffectNumber, so the order of these names must match those numbers.
const QStringList kEffectNames = {"-- No FX --", "Sharpen", "Black & White", "BW & Sharpen",
                                  "Sepia",       "Sepia & Sharpen", "Color", "Color & Sharpen"};
constexpr int kFolderEditWidth = 220;
// Numbers need no more room than this.
constexpr int kNumberMinimumWidth = 60;
constexpr int kNumberMaximumWidth = 90;
// Position of the bitmap item in every window's thumbTypes list, which puts JPEG at 0 and Bitmap
// at 1.
constexpr int kBitmapTypeIndex = 1;
// The qualities a run writes at all; a typed number beyond them is taken as the nearest.
constexpr int kLowestQuality = UsedJpegQuality(std::numeric_limits<int>::min());
// Both limits are worked out at compile time by passing the extremes of int through
// UsedJpegQuality, so the clamp in Exchange follows whatever range that function keeps.
constexpr int kHighestQuality = UsedJpegQuality(std::numeric_limits<int>::max());

// The buddy lets the label's shortcut move the focus to that control; the label has no parent
// until a layout adds it.
QLabel* Label(const char* text, QWidget* buddy = nullptr) {
    auto* label = new QLabel(QString::fromUtf8(text));
    if (buddy != nullptr) label->setBuddy(buddy);
    return label;
}

}  // namespace

// host is stored first because every helper below parents its widgets to it. With scrolls set, the
// host gets a margin-free layout that holds a scrolling form, and the real layout goes onto the
// inner body widget.
void SettingsControls::Build(QWidget* window, const SettingsTexts& texts) {
    host = window;
    QWidget* body = host;
    if (texts.scrolls) {
        body = new QWidget;
        auto* frame = new QVBoxLayout(host);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(ScrollingForm(body));
    }
    // The controls are made as the host's children; the layout moves them into the body.
    auto* outer = new QVBoxLayout(body);
    outer->addWidget(BuildFolders(texts));
    auto* options = new QHBoxLayout;
    options->addWidget(BuildSize(texts));
    options->addWidget(BuildOutput(texts), 1);
    outer->addLayout(options);
    progress = NewControl<QProgressBar>(kProgress, host);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(14);
    outer->addWidget(progress);
    outer->addLayout(BuildButtons(texts));
    outer->addStretch(1);
    // Present for its command and its state, never shown.
    Button(kClose, "Close")->hide();
}

ImageButton* SettingsControls::Button(int id, const char* text) {
    auto* button = NewControl<ImageButton>(id, QString::fromUtf8(text), host);
    // Every button made here gets the same shift of its hot background colour slot.
    button->ShiftColorSlot(ImageButton::kBackgroundHot, 30);
    return button;
}

// The width stays between 60 and 90 so the number edits do not stretch with their grid column.
QLineEdit* SettingsControls::NumberField(int id) {
    auto* edit = NewControl<QLineEdit>(id, host);
    edit->setMinimumWidth(kNumberMinimumWidth);
    edit->setMaximumWidth(kNumberMaximumWidth);
    return edit;
}

// A label above each row; the edit and its three buttons on it.
QLineEdit* SettingsControls::AddFolderRow(QGridLayout* grid, int row, const char* label, std::array<int, 4> ids,
                                          const SettingsTexts& texts) {
    // ids holds edit, browse, view and explore in that order. The label spans all four columns
    // above, and the edit sits in column 0, which BuildFolders stretches.
    auto* edit = NewControl<QLineEdit>(ids[0], host);
    MakePathField(edit);
    edit->setMinimumWidth(kFolderEditWidth);
    grid->addWidget(Label(label, edit), row, 0, 1, 4);
    grid->addWidget(edit, row + 1, 0);
    grid->addWidget(Button(ids[1], "browse..."), row + 1, 1);
    grid->addWidget(Button(ids[2], texts.view), row + 1, 2);
    grid->addWidget(Button(ids[3], texts.explore), row + 1, 3);
    return edit;
}

QGroupBox* SettingsControls::BuildFolders(const SettingsTexts& texts) {
    auto* folders = new QGroupBox(QStringLiteral("Folders"), host);
    auto* grid = new QGridLayout(folders);
    grid->setColumnStretch(0, 1);
    // Each folder takes two grid rows, label then edit with buttons, so input uses rows 0 and 1,
    // autoset row 2, output rows 3 and 4, and thumbs rows 5 and 6.
    input = AddFolderRow(grid, 0, texts.input, {kInput, kBrowseInput, kViewInput, kExploreInput}, texts);
    autoset = NewControl<QCheckBox>(kAutoset, QString::fromUtf8(texts.autoset), host);
    grid->addWidget(autoset, 2, 0, 1, 4);
    output = AddFolderRow(grid, 3, texts.output, {kOutput, kBrowseOutput, kViewOutput, kExploreOutput}, texts);
    thumbs = AddFolderRow(grid, 5, texts.thumbs, {kThumbs, kBrowseThumbs, kViewThumbs, kExploreThumbs}, texts);
    return folders;
}

QGroupBox* SettingsControls::BuildSize(const SettingsTexts& texts) {
    auto* size = new QGroupBox(QStringLiteral("Size"), host);
    auto* grid = new QGridLayout(size);
    const std::array<int, 3> radioIds = {kResizePercent, kResizeHeight, kResizeShorter};
    const std::array<int, 3> editIds = {kPercent, kHeight, kShorterSide};
    const std::array<const char*, 3> units = {"%", texts.heightUnit, texts.shorterUnit};
    std::array<QLineEdit*, 3> edits{};
    // Row i holds the radio, edit and unit for the same ResizeAction index, so resizeTo follows
    // the order of radioIds; every radio carries the same "Resize To" text.
    for (int row = 0; row < 3; ++row) {
        resizeTo[row] = NewControl<QRadioButton>(radioIds[row], QStringLiteral("Resize To"), host);
        edits[row] = NumberField(editIds[row]);
        grid->addWidget(resizeTo[row], row, 0);
        grid->addWidget(edits[row], row, 1);
        grid->addWidget(Label(units[row]), row, 2);
    }
    percent = edits[0];
    height = edits[1];
    shorterSide = edits[2];
    fast = NewControl<QCheckBox>(kFast, QStringLiteral("Resize Fast"), host);
    fast->setVisible(texts.fastVisible);
    grid->addWidget(fast, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    // Row 4 is empty and takes the spare height, so the rows stay packed at the top.
    grid->setRowStretch(4, 1);
    return size;
}

QGroupBox* SettingsControls::BuildOutput(const SettingsTexts& texts) {
    auto* box = new QGroupBox(QStringLiteral("Output"), host);
    auto* grid = new QGridLayout(box);
    quality = NumberField(kQuality);
    thumbSize = NumberField(kThumbSize);
    // Only the window's own words: a typed text would be a type no run knows.
    thumbType = NewControl<QComboBox>(kThumbType, host);
    thumbType->addItems(texts.thumbTypes);
    effect = NewControl<QComboBox>(kEffect, host);
    effect->addItems(kEffectNames);
    const std::array<std::pair<const char*, QWidget*>, 4> rows = {
        {{"Quality (1-100)", quality}, {"Thumbnail Size", thumbSize}, {"Thumbnail Type", thumbType}, {"FX", effect}}};
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(Label(rows[row].first, rows[row].second), row, 0);
        // The two number fields keep their capped width on the left, while the combo boxes fill
        // the stretched column.
        const bool number = row < 2;
        grid->addWidget(rows[row].second, row, 1, number ? Qt::AlignLeft : Qt::Alignment());
    }
    // The check box has no text of its own; the "Watermark" label in column 0 is its buddy.
    useWatermark = NewControl<QCheckBox>(kUseWatermark, QString(), host);
    watermark = Button(kWatermark, texts.watermark);
    auto* watermarkRow = new QHBoxLayout;
    watermarkRow->addWidget(useWatermark);
    watermarkRow->addWidget(watermark, 1);
    grid->addWidget(Label("Watermark", useWatermark), 4, 0);
    grid->addLayout(watermarkRow, 4, 1);
    grid->setColumnStretch(1, 1);
    return box;
}

// The run buttons, the other windows, then the icon buttons at the right.
QLayout* SettingsControls::BuildButtons(const SettingsTexts& texts) {
    auto* buttons = new QHBoxLayout;
    testSample = Button(kTestSample, texts.testSample);
    resize = Button(kResize, texts.resize);
    rotate = Button(kRotate, texts.rotate);
    packages = Button(kPackages, texts.packages);
    buttons->addWidget(testSample);
    buttons->addWidget(resize);
    buttons->addSpacing(12);
    buttons->addWidget(rotate);
    buttons->addWidget(packages);
    if (texts.upload) {
        upload = Button(kUpload, "Upload...");
        buttons->addWidget(upload);
    }
    buttons->addStretch(1);
    // The About button always exists so that kAbout has a control. When the window gives no word
    // for it, the button is hidden and carries a fallback text.
    about = Button(kAbout, texts.about != nullptr ? texts.about : "About");
    about->setVisible(texts.about != nullptr);
    toggle = Button(kToggle, "");
    help = Button(kHelp, "");
    for (ImageButton* button : {about, toggle, help}) buttons->addWidget(button);
    return buttons;
}

bool SettingsControls::Exchange(BatchSettings& s, bool saving) {
    // Action and effect go through ints for the radio and combo exchange; when loading they start
    // from the stored values.
    int action = static_cast<int>(s.action);
    // The effect list counts too: its index is the effect number, no selection is none.
    int effect = static_cast<int>(s.fx);
    // Resolving before the exchange means the resolved paths are both what goes into s and what
    // the fields show afterwards.
    if (saving) ResolveTypedFolders();
    DataExchange exchange(host, saving);
    // The resize choice first: of the three sizes only the chosen one is read, since the other
    // two are read-only and a text there the person cannot mend must not stop a command.
    exchange.Radio({kResizePercent, kResizeHeight, kResizeShorter}, action);
    // When saving, the radio just read decides which size is parsed, and a negative action (no
    // radio checked) falls back to the stored one. For example, with Height chosen, text such as
    // "abc" in the percent or shorter-side edit is never parsed. Loading writes all three sizes.
    const InputField size = ResizeSizeField(saving && action >= 0 ? static_cast<ResizeAction>(action) : s.action);
    const auto exchanged = [saving, size](InputField field) { return !saving || field == size; };
    exchange.Text(kInput, s.inputDirectory).Text(kOutput, s.outputDirectory);
    if (exchanged(InputField::Percent)) exchange.Double(kPercent, s.percent, kPercentNotNumberMessage);
    exchange.Check(kFast, s.fast)
        .Text(kThumbs, s.thumbDirectory)
        .Int(kThumbSize, s.thumbSize, kThumbSizeNotNumberMessage)
        .ClampedInt(kQuality, s.quality, kLowestQuality, kHighestQuality, kQualityNotNumberMessage);
    // Skipped once any field has failed. Otherwise the clamped quality is passed through
    // UsedJpegQuality, so the setting and the field both hold the value a run writes.
    if (saving && exchange.Ok()) TakeUsedQuality(s.quality);
    // The thumbnail type is exchanged by hand, and not at all once a field has failed.
    if (exchange.Ok()) ExchangeThumbType(s.thumbType, saving);
    exchange.Check(kAutoset, s.autoset);
    if (exchanged(InputField::Height)) exchange.Int(kHeight, s.height, kHeightNotNumberMessage);
    if (exchanged(InputField::ShorterSide)) exchange.Int(kShorterSide, s.heightWidth, kShorterSideNotNumberMessage);
    exchange.Check(kUseWatermark, s.useWatermark).ComboIndex(kEffect, effect);
    if (saving) {
        if (action >= 0) s.action = static_cast<ResizeAction>(action);
        // A combo with no selection gives a negative index, which max turns into effect 0; the
        // effect is stored only when every field parsed.
        if (exchange.Ok()) s.fx = static_cast<EffectNumber>(std::max(effect, 0));
    }
    return exchange.Ok();
}

// A quality outside 1..100 is not refused, however far outside: the one a run writes is kept,
// and the field shows it.
void SettingsControls::TakeUsedQuality(int& value) {
    // The text is replaced only when it differs, so a field that already shows the used value is
    // left as it is.
    value = UsedJpegQuality(value);
    const QString shown = QString::number(value);
    if (quality->text() != shown) quality->setText(shown);
}

// A stored type is shown as this window's item of the same meaning ("Bitmap (.bmp)" saved by
// one window is "Bitmap" in the other) and saved as the item's text.
void SettingsControls::ExchangeThumbType(std::string& value, bool saving) {
    if (saving) {
        // Saving stores the item's visible text, so the stored string is in this window's words.
        value = FromQString(thumbType->currentText());
    } else {
        // Loading matches by substring: any stored text that contains "Bitmap" selects index 1,
        // and anything else, the empty string included, selects the JPEG item at 0.
        thumbType->setCurrentIndex(value.find("Bitmap") != std::string::npos ? kBitmapTypeIndex : 0);
    }
}

FormFacts SettingsControls::Facts(InterfaceKind kind, bool running, bool anotherRunning) const {
    FormFacts facts;
    facts.kind = kind;
    facts.autoset = autoset->isChecked();
    // With no radio checked, facts.action keeps the FormFacts default; with several checked, the
    // last one wins.
    for (std::size_t i = 0; i < resizeTo.size(); ++i) {
        if (resizeTo[i]->isChecked()) facts.action = static_cast<ResizeAction>(i);
    }
    facts.useWatermark = useWatermark->isChecked();
    // Folders are probed in resolved form, as Exchange would store them, without changing the
    // fields.
    facts.input = ProbeFolder(ResolveTypedPath(PathText(input)));
    facts.output = ProbeFolder(ResolveTypedPath(PathText(output)));
    facts.thumbs = ProbeFolder(ResolveTypedPath(PathText(thumbs)));
    facts.running = running;
    facts.anotherRunning = anotherRunning;
    return facts;
}

void SettingsControls::Apply(const ControlStates& states) {
    // An id with no matching control is ignored, and so is a read-only entry whose control is not
    // a line edit.
    for (const auto& [id, enabled] : states.enabled) {
        if (QWidget* control = FindControl(host, id)) control->setEnabled(enabled);
    }
    for (const auto& [id, readOnly] : states.readOnly) {
        if (auto* edit = FindControlAs<QLineEdit>(host, id)) edit->setReadOnly(readOnly);
    }
}

QWidget* SettingsControls::Field(InputField field) const {
    switch (field) {
        case InputField::InputFolder: return input;
        // While they follow the input they are read-only: the person mends them there.
        case InputField::OutputFolder: return autoset->isChecked() ? input : output;
        case InputField::ThumbnailFolder: return autoset->isChecked() ? input : thumbs;
        case InputField::Percent: return percent;
        case InputField::Height: return height;
        case InputField::ShorterSide: return shorterSide;
        case InputField::ThumbnailSize: return thumbSize;
        case InputField::Watermark: return watermark;
    }
    return nullptr;
}

void SettingsControls::FollowInput() {
    if (!autoset->isChecked()) return;
    const std::string folder = PathText(input);
    // An emptied input empties both following fields instead of pointing them at a bare sub-folder
    // name.
    SetPathText(output, folder.empty() ? std::string() : JoinPath(folder, g_outFolderName));
    SetPathText(thumbs, folder.empty() ? std::string() : JoinPath(folder, g_thumbsFolderName));
}

// The input first: with "autoset" on, the other two follow it as it changes.
void SettingsControls::ResolveTypedFolders() {
    for (QLineEdit* edit : {input, output, thumbs}) {
        const std::string typed = PathText(edit);
        const std::string resolved = ResolveTypedPath(typed);
        if (resolved != typed) SetPathText(edit, resolved);
    }
}

}  // namespace kelvara
