#include "shell/RotateDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/ImageButton.h"
#include "controls/ResultsDialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "shell/PhotoView.h"

namespace kelvara {
namespace {

constexpr int kDialogTemplate = 137;
constexpr int kDialogIcon = 140;

ImageButton* AddButton(QWidget* dialog, QHBoxLayout* row, const char* caption, int id, int widthUnits) {
    auto* button = NewControl<ImageButton>(id, QString::fromUtf8(caption), dialog);
    button->ShiftColorSlot(ImageButton::kBackgroundHot, 30, true);
    button->setMinimumSize(DialogUnitsToPixels(widthUnits, 14));
    row->addWidget(button);
    return button;
}

}  // namespace

RotateDialog::RotateDialog(const std::string& folder, const std::string& thumbnailFolder, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Rotate"));
    setWindowIcon(LoadIconResource(kDialogIcon));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    MarkWindowBoundary(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    AddButton(this, row, "rotate left", kRotateLeftId, 50);
    AddButton(this, row, "rotate right", kRotateRightId, 50);
    AddButton(this, row, "+", kZoomInId, 20);
    AddButton(this, row, "-", kZoomOutId, 20);
    row->addStretch(1);
    layout->addLayout(row);
    // The line the browser starts below.
    auto* anchor = NewControl<QFrame>(kAnchorId, this);
    anchor->setFrameShape(QFrame::HLine);
    anchor->setFrameShadow(QFrame::Sunken);
    layout->addWidget(anchor);

    browser_ = NewControl<PhototView>(kBrowserId, this);
    browser_->SetLoadStateHandler([this](bool loaded) { EnableButtons(loaded); });
    browser_->SetThumbnailFolder(thumbnailFolder);
    BrowserFormHooks hooks;
    hooks.showUrl = [this](const std::string& path) { ShowPhoto(path); };
    browser_->SetFormHooks(std::move(hooks));
    layout->addWidget(browser_, 1);
    ApplyDialogTemplateSize(this, kDialogTemplate);

    OnClicked(this, kRotateLeftId, [this] { OnRotateLeft(); });
    OnClicked(this, kRotateRightId, [this] { OnRotateRight(); });
    OnClicked(this, kZoomInId, [this] { OnZoomIn(); });
    OnClicked(this, kZoomOutId, [this] { OnZoomOut(); });
    browser_->LoadDirectory(folder);
}

void RotateDialog::EnableButtons(bool enable) {
    EnableIds(this, {kRotateLeftId, kRotateRightId, kZoomInId, kZoomOutId}, enable);
}

void RotateDialog::OnRotateLeft() { browser_->RotateSelectedLeft(); }
void RotateDialog::OnRotateRight() { browser_->RotateSelectedRight(); }
void RotateDialog::OnZoomIn() { browser_->ZoomIn(); }
void RotateDialog::OnZoomOut() { browser_->ZoomOut(); }

void RotateDialog::ShowPhoto(const std::string& path) {
    if (path.empty()) return;
    if (results_ == nullptr) {
        // A child of the dialog: usable while the dialog is modal, and gone with it.
        results_ = new ResultsDialog(this);
        results_->Navigate("about:blank");
    }
    results_->showNormal();
    results_->Navigate(path);
}

}  // namespace kelvara
