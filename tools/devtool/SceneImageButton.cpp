// The image button in its looks side by side, each labelled: idle, hot, pressed, disabled,
// the default button with the focus, check-box mode, a picture without caption, the three
// picture placements, an icon that is grey while idle, and disabled pictures of each kind. The pictures are the form buttons'
// bitmaps, keyed on white as the forms set them.
#include "tools/devtool/Screenshots.h"

#include "controls/ImageButton.h"
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvara::devtool {
namespace {

constexpr COLORREF kWhiteKey = MakeColorRef(255, 255, 255);
// Bitmaps of the form's buttons.
constexpr int kResizeAllBitmap = 147;
constexpr int kTestSampleBitmap = 148;
constexpr int kRotateBitmap = 149;
constexpr int kGenerateBitmap = 150;
constexpr int kWatermarkBitmap = 178;
constexpr int kUploadBitmap = 184;
constexpr int kHelpBitmap = 144;
constexpr int kExplorerModeBitmap = 142;
constexpr int kApplicationIcon = 128;

struct Sheet {
    QWidget* window;
    QGridLayout* grid;
};

// One labelled cell: the button on top, what it shows below.
ImageButton* AddButton(Sheet& sheet, int row, int column, const QString& caption, int bitmap, const QString& label) {
    auto* cell = new QWidget;
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    auto* button = new ImageButton(caption);
    button->setMinimumSize(128, 34);
    button->SetBitmapsById(bitmap, kWhiteKey, 0, 0);
    // The program's windows lighten the hot face.
    button->ShiftColorSlot(ImageButton::kBackgroundHot, 30);
    auto* text = new QLabel(label);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addWidget(text);
    sheet.grid->addWidget(cell, row, column);
    return button;
}

}  // namespace

SceneWindow BuildImageButtonScene(SceneContext&) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Image button"));
    // The sheet scrolls on a screen too small for it.
    auto* content = new QWidget;
    auto* scrolling = new QVBoxLayout(window.get());
    scrolling->setContentsMargins(0, 0, 0, 0);
    scrolling->addWidget(ScrollingForm(content));
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(12, 12, 12, 12);
    Sheet sheet{content, new QGridLayout};
    sheet.grid->setHorizontalSpacing(16);
    sheet.grid->setVerticalSpacing(10);
    outer->addLayout(sheet.grid);

    const QString resizeAll = QStringLiteral("Resize All");
    AddButton(sheet, 0, 0, resizeAll, kResizeAllBitmap, QStringLiteral("idle"));
    ImageButton* hot = AddButton(sheet, 0, 1, resizeAll, kResizeAllBitmap, QStringLiteral("hot (mouse over)"));
    AddButton(sheet, 0, 2, resizeAll, kResizeAllBitmap, QStringLiteral("pressed"))->setDown(true);
    AddButton(sheet, 0, 3, resizeAll, kResizeAllBitmap, QStringLiteral("disabled"))->setEnabled(false);

    ImageButton* focused = AddButton(sheet, 1, 0, resizeAll, kResizeAllBitmap, QStringLiteral("3-D, default, focused"));
    focused->SetFlatMode(false);
    focused->setDefault(true);
    AddButton(sheet, 1, 1, QStringLiteral("Test Sample"), kTestSampleBitmap, QStringLiteral("3-D, idle"))->SetFlatMode(false);
    ImageButton* checkBox =
        AddButton(sheet, 1, 2, QStringLiteral("Watermark.."), kWatermarkBitmap, QStringLiteral("check box, checked"));
    checkBox->setCheckable(true);
    checkBox->SetChecked(1);
    ImageButton* help = AddButton(sheet, 1, 3, QString(), kHelpBitmap, QStringLiteral("picture, no caption"));
    help->setFixedSize(44, 44);

    AddButton(sheet, 2, 0, QStringLiteral("Rotate..."), kRotateBitmap, QStringLiteral("picture left"));
    ImageButton* above = AddButton(sheet, 2, 1, QStringLiteral("Generate..."), kGenerateBitmap, QStringLiteral("picture above"));
    above->SetImageAlignment(kImageAbove);
    above->setMinimumSize(96, 48);
    AddButton(sheet, 2, 2, QStringLiteral("Upload..."), kUploadBitmap, QStringLiteral("picture right"))
        ->SetImageAlignment(kImageRight);
    ImageButton* icon = AddButton(sheet, 2, 3, QString(), 0, QStringLiteral("icon, grey while idle"));
    icon->SetIconsById(kApplicationIcon, ImageButton::kGrayIdleIcon);
    icon->setFixedSize(44, 44);

    // The interface toggle while a run goes, and a 3-D button: disabled pictures embossed.
    ImageButton* toggle = AddButton(sheet, 3, 0, QString(), kExplorerModeBitmap, QStringLiteral("picture, disabled"));
    toggle->setFixedSize(44, 44);
    toggle->setEnabled(false);
    ImageButton* idleToggle = AddButton(sheet, 3, 1, QString(), kExplorerModeBitmap, QStringLiteral("the same, enabled"));
    idleToggle->setFixedSize(44, 44);
    ImageButton* raised = AddButton(sheet, 3, 2, QStringLiteral("Rotate..."), kRotateBitmap, QStringLiteral("3-D, disabled"));
    raised->SetFlatMode(false);
    raised->setEnabled(false);
    ImageButton* disabledIcon = AddButton(sheet, 3, 3, QString(), 0, QStringLiteral("icon, disabled"));
    disabledIcon->SetIconsById(kApplicationIcon, 0);
    disabledIcon->setFixedSize(44, 44);
    disabledIcon->setEnabled(false);

    SceneWindow scene;
    QWidget* shown = window.get();
    // The focus and the hover need the window on screen: set once it is shown.
    scene.ready = [shown, hot, focused] {
        QApplication::setActiveWindow(shown);
        focused->setFocus();
        const QPoint centre = hot->rect().center();
        QEnterEvent enter{QPointF(centre), QPointF(centre), QPointF(hot->mapToGlobal(centre))};
        QApplication::sendEvent(hot, &enter);
        return true;
    };
    scene.window = std::move(window);
    return scene;
}

}  // namespace kelvara::devtool
