// The image button in its looks side by side, each labelled: idle, hot, pressed, disabled,
// the default button with the focus, check-box mode, the three picture placements and an
// icon. The pictures are the program's "Resize All" bitmap and a help icon.
#include "tools/devtool/Screenshots.h"

#include "controls/ImageButton.h"
#include "platform/ui/Resources.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvara::devtool {
namespace {

constexpr COLORREF kWhiteKey = MakeColorRef(255, 255, 255);
constexpr int kResizeAllBitmap = 147;

// A 16 x 16 photo on white, for when the artwork is not built in.
QImage DrawnPhotoBitmap() {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(QRect(1, 3, 14, 11), QColor(40, 70, 130));
    painter.fillRect(QRect(2, 4, 12, 9), QColor(150, 200, 240));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 200, 40));
    painter.drawEllipse(QRectF(9.5, 5, 3, 3));
    painter.setBrush(QColor(60, 150, 60));
    QPainterPath hill;
    hill.moveTo(2, 13);
    hill.lineTo(6, 8);
    hill.lineTo(9, 11);
    hill.lineTo(11, 9);
    hill.lineTo(14, 13);
    hill.closeSubpath();
    painter.drawPath(hill);
    return picture;
}

// A 32 x 32 help icon: a blue disc with a question mark.
QImage DrawnHelpIcon() {
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 60, 140), 1.5));
    painter.setBrush(QColor(60, 120, 210));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    QFont font = painter.font();
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("?"));
    return icon;
}

struct Sheet {
    QWidget* window;
    QGridLayout* grid;
};

// One labelled cell: the button on top, what it shows below.
ImageButton* AddButton(Sheet& sheet, int row, int column, const QString& caption, const QString& label) {
    auto* cell = new QWidget;
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    auto* button = new ImageButton(caption);
    button->setMinimumSize(128, 34);
    const QImage resource = LoadBitmapResource(kResizeAllBitmap);
    if (!resource.isNull()) {
        button->SetBitmapsById(kResizeAllBitmap, kWhiteKey, 0, 0);
    } else {
        button->SetBitmapHandles(DrawnPhotoBitmap(), kWhiteKey, QImage(), 0);
    }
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
    auto* outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(12, 12, 12, 12);
    Sheet sheet{window.get(), new QGridLayout};
    sheet.grid->setHorizontalSpacing(16);
    sheet.grid->setVerticalSpacing(10);
    outer->addLayout(sheet.grid);

    const QString resizeAll = QStringLiteral("Resize All");
    AddButton(sheet, 0, 0, resizeAll, QStringLiteral("idle"));
    ImageButton* hot = AddButton(sheet, 0, 1, resizeAll, QStringLiteral("hot (mouse over)"));
    AddButton(sheet, 0, 2, resizeAll, QStringLiteral("pressed"))->setDown(true);
    AddButton(sheet, 0, 3, resizeAll, QStringLiteral("disabled"))->setEnabled(false);

    ImageButton* focused = AddButton(sheet, 1, 0, resizeAll, QStringLiteral("3-D, default, focused"));
    focused->SetFlatMode(false);
    focused->setDefault(true);
    AddButton(sheet, 1, 1, resizeAll, QStringLiteral("3-D, idle"))->SetFlatMode(false);
    ImageButton* checkBox = AddButton(sheet, 1, 2, QStringLiteral("Watermark"), QStringLiteral("check box, checked"));
    checkBox->setCheckable(true);
    checkBox->SetChecked(1);
    ImageButton* icon = AddButton(sheet, 1, 3, QString(), QStringLiteral("icon, no caption"));
    icon->SetIconHandles(DrawnHelpIcon(), QImage());
    icon->setMinimumSize(44, 44);
    icon->setMaximumSize(44, 44);

    AddButton(sheet, 2, 0, resizeAll, QStringLiteral("picture left"));
    ImageButton* above = AddButton(sheet, 2, 1, resizeAll, QStringLiteral("picture above"));
    above->SetImageAlignment(kImageAbove);
    above->setMinimumSize(96, 48);
    AddButton(sheet, 2, 2, resizeAll, QStringLiteral("picture right"))->SetImageAlignment(kImageRight);
    ImageButton* grey = AddButton(sheet, 2, 3, QString(), QStringLiteral("icon, grey when idle"));
    const QImage help = DrawnHelpIcon();
    grey->SetIconHandles(help, CreateGrayIcon(help));
    grey->setMinimumSize(44, 44);
    grey->setMaximumSize(44, 44);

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
