// "Generate Photo Package": the buttons that turn the output folder's photos into a ZIP
// archive, a screen saver, a slide-show program or (through the website command) a photo
// website. Each package is built on the spot while the dialog stays open; the caption shows
// the progress and a message box the outcome.
#pragma once

#include <QDialog>

#include <string>

#include "publishing/PhotoPackage.h"

namespace kelvara {

class ImageButton;

inline constexpr int kPackageDialogId = 136;
inline constexpr int kCreateZipButton = 1028;
inline constexpr int kCreateScreenSaverButton = 1029;
inline constexpr int kCreatePuzzleButton = 1030;
inline constexpr int kCreateWebsiteButton = 1031;
inline constexpr int kCreateSlideShowButton = 1032;

// The website command of the "Create Photo Website..." button: asks for a template and
// generates the site. The layer that owns the template dialog sets it; without it the
// button is disabled.
using PackageWebsiteCommand = void (*)(QWidget* owner, const std::string& outputFolder,
                                       const std::string& thumbnailFolder);
extern PackageWebsiteCommand g_packageWebsiteCommand;

class PackageDialog : public QDialog {
public:
    explicit PackageDialog(QWidget* parent = nullptr);

    std::string outputFolder;
    std::string thumbnailFolder;

    void OnCreateZip();
    void OnCreateScreenSaver();
    void OnCreateSlideShow();
    void OnCreateWebsite();
    void OnCreatePuzzle();

    // Where the player is looked up; the resource layer unless a test says otherwise.
    ProgramResources program;
    // The date of the package names; today when empty.
    std::string date;

private:
    void CreatePackage(PackageKind kind);
};

// Opens the dialog modally over `owner` for the given folders; its result code.
int RunPackageDialog(QWidget* owner, const std::string& outputFolder, const std::string& thumbFolder);

}  // namespace kelvara
