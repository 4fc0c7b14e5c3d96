/*
 * Builds a few small dialogs and a list view, each laying out fixed controls by id, and tests
 * whether a command id falls in one range. Each dialog connects only the buttons shown here. It
 * also sets which button, if any, Enter presses.
 */
#include "shell/SpareDialogs.h"

#include "platform/ui/Window.h"
#include "utilities/ui/ShellHelpers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kelvara {
namespace {

// The button takes its parent from the widget the layout is installed on, so none is passed here.
QPushButton* AddButton(QBoxLayout* layout, const char* text, int id) {
    auto* button = NewControl<QPushButton>(id, QString::fromLatin1(text));
    layout->addWidget(button);
    return button;
}

}  // namespace

CLumoView::CLumoView(QWidget* parent) : QListWidget(parent) {}

void CLumoView::paintEvent(QPaintEvent* event) {
    // This is checked on every paint, so an empty list gains one placeholder row the first time it
    // is drawn and is never drawn empty.
    if (count() == 0) insertItem(0, QStringLiteral("Item!"));
    QListWidget::paintEvent(event);
}

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Help"));
    auto* layout = new QVBoxLayout(this);
    auto* browser = NewControl<QTextBrowser>(1016);
    layout->addWidget(browser);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* close = AddButton(buttons, "Close", 1);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons);
    // Close is the default button, so pressing Enter anywhere in the help text closes the dialog.
    SetDefaultButton(this, close);
}

SpareDialog::SpareDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Dialog"));
    auto* layout = new QVBoxLayout(this);
    auto* edit = NewControl<QLineEdit>(212);
    layout->addWidget(edit);
    auto* buttons = new QHBoxLayout;
    AddButton(buttons, "Button1", 1025);
    buttons->addStretch();
    QPushButton* ok = AddButton(buttons, "OK", 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(AddButton(buttons, "Cancel", 2), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    // Enter in the edit answers OK, not the first button of the row.
    SetDefaultButton(this, ok);
}

TiffTestDialog::TiffTestDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Dialog"));
    auto* layout = new QHBoxLayout(this);
    connect(AddButton(layout, "open", 1078), &QPushButton::clicked, this, [this] { OnOpen(); });
    AddButton(layout, "save", 1026);
    AddButton(layout, "resize", 1077);
    // No button answers the dialog: Enter opens no file picker.
    SetDefaultButton(this, nullptr);
}

void TiffTestDialog::OnOpen() {
    // The choice is read and dropped: the dialog only exercises the file picker.
    const std::string chosen = ShowFileDialog("TIFF File (*.tif)|*.tif;*.tiff|", false, false, "");
    (void)chosen;
}

// The range is inclusive: the six ids from 59408 to 59413 give true, and any other id gives false.
bool IsListStyleCommand(int command) { return command >= 59408 && command <= 59413; }

}  // namespace kelvara
