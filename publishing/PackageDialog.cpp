#include "publishing/PackageDialog.h"

#include "publishing/WebsiteCommand.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/FileChooser.h"
#include "controls/ImageButton.h"
#include "platform/qt/QtText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/WaitCursor.h"
#include "platform/ui/Window.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {

PackageWebsiteCommand g_packageWebsiteCommand = CreatePhotoWebsite;

namespace {

const char* PackageName(PackageKind kind) {
    switch (kind) {
    case PackageKind::ScreenSaver: return "screen saver";
    case PackageKind::SlideShow: return "slide show";
    case PackageKind::Zip: break;
    }
    return "ZIP file";
}

}  // namespace

PackageDialog::PackageDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Generate Photo Package"));
    program = [](const ResourceId& type, const ResourceId& name) { return LoadResourceData(type, name); };

    auto* zip = NewControl<ImageButton>(kCreateZipButton, QStringLiteral("Create ZIP File..."));
    auto* saver = NewControl<ImageButton>(kCreateScreenSaverButton, QStringLiteral("Create Screen Saver..."));
    auto* slideShow = NewControl<QPushButton>(kCreateSlideShowButton, QStringLiteral("Create Slide Show EXE..."));
    auto* website = NewControl<QPushButton>(kCreateWebsiteButton, QStringLiteral("Create Photo Website..."));
    auto* comingSoon = new QLabel(QStringLiteral("--- Coming Soon ---"));
    comingSoon->setAlignment(Qt::AlignCenter);
    auto* puzzle = NewControl<ImageButton>(kCreatePuzzleButton, QStringLiteral("Create Puzzle EXE..."));
    puzzle->setEnabled(false);
    website->setEnabled(g_packageWebsiteCommand != nullptr);

    for (ImageButton* button : {zip, saver, puzzle}) button->ShiftColorSlot(ImageButton::kBackgroundHot, 30, true);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* control : std::initializer_list<QWidget*>{zip, saver, slideShow, website}) layout->addWidget(control);
    layout->addSpacing(8);
    layout->addWidget(comingSoon);
    layout->addWidget(puzzle);
    ApplyDialogTemplateSize(this, kPackageDialogId);

    OnClicked(this, kCreateZipButton, [this] { OnCreateZip(); });
    OnClicked(this, kCreateScreenSaverButton, [this] { OnCreateScreenSaver(); });
    OnClicked(this, kCreateSlideShowButton, [this] { OnCreateSlideShow(); });
    OnClicked(this, kCreateWebsiteButton, [this] { OnCreateWebsite(); });
    OnClicked(this, kCreatePuzzleButton, [this] { OnCreatePuzzle(); });
}

void PackageDialog::OnCreateZip() { CreatePackage(PackageKind::Zip); }
void PackageDialog::OnCreateScreenSaver() { CreatePackage(PackageKind::ScreenSaver); }
void PackageDialog::OnCreateSlideShow() { CreatePackage(PackageKind::SlideShow); }

void PackageDialog::OnCreateWebsite() {
    if (g_packageWebsiteCommand != nullptr) g_packageWebsiteCommand(this, outputFolder, thumbnailFolder);
}

void PackageDialog::OnCreatePuzzle() {
    g_packageFileChooser.Browse("Executables (*.exe)|*.exe|All Files (*.*)|*.*||", "exe", {});
}

void PackageDialog::CreatePackage(PackageKind kind) {
    PackageRequest request;
    request.kind = kind;
    request.outputFolder = outputFolder;
    request.date = date.empty() ? PackageDate(std::time(nullptr)) : date;
    request.program = program;
    PackageCaption caption;
    request.progress = [this, &caption](std::size_t index, std::size_t count) {
        setWindowTitle(ToQString(caption.Next(index, count)));
    };
    PackageOutcome outcome;
    {
        WaitCursor wait;
        outcome = BuildPackage(request);
    }
    if (kind != PackageKind::Zip) setWindowTitle(QString::fromLatin1(kPackageDoneCaption));
    if (!outcome.ok) {
        ShowMessageBox(this, std::string("The ") + PackageName(kind) + " could not be created:\n" + outcome.error,
                       MB_OK | MB_ICONSTOP);
        return;
    }
    const std::string message = PackageCreatedMessage(kind, outputFolder, request.date, outcome);
    const bool allWent = outcome.leftOut.empty() && outcome.damaged.empty() && outcome.storedWithoutPicture.empty();
    if (ShowMessageBox(this, message, MB_YESNO | (allWent ? MB_ICONQUESTION : MB_ICONWARNING)) == IDYES) {
        OpenFolderInExplorer(outputFolder);
    }
}

int RunPackageDialog(QWidget* owner, const std::string& outputFolder, const std::string& thumbFolder) {
    PackageDialog dialog(owner);
    dialog.outputFolder = outputFolder;
    dialog.thumbnailFolder = thumbFolder;
    return RunModal(dialog);
}

}  // namespace kelvara
