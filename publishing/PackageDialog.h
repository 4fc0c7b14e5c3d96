// "Generate Photo Package": the buttons that turn the output folder's photos into a ZIP
// archive, a screen saver, a slide-show program or (through the website command) a photo
// website. The work runs on a program worker (PackageWorker.h) while the dialog stays open
// and answers: a progress bar (and, for the player packages, the caption) shows how far it
// is, Stop asks it to stop, the buttons that would start a second job are disabled meanwhile,
// and a message box tells the outcome. Closing during the work asks it to stop; the dialog
// closes when the work's end message has arrived, never waiting for it.
#pragma once

#include <QDialog>
#include <QTimer>

#include <optional>
#include <string>

#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"
#include "publishing/PackageWorker.h"
#include "publishing/PhotoPackage.h"
#include "publishing/WebsiteGenerator.h"

class QProgressBar;
class QPushButton;

namespace kelvara {

inline constexpr int kPackageDialogId = 136;
// The room a title bar takes beside its caption (icon, buttons, margins), in text lines.
inline constexpr int kTitleBarRoomInLines = 8;
inline constexpr int kCreateZipButton = 1028;
inline constexpr int kCreateScreenSaverButton = 1029;
inline constexpr int kCreatePuzzleButton = 1030;
inline constexpr int kCreateWebsiteButton = 1031;
inline constexpr int kCreateSlideShowButton = 1032;
inline constexpr int kStopPackageButton = 1033;
inline constexpr int kPackageProgress = 1034;

// The website command of the "Create Photo Website..." button: asks for a template and
// answers the generation to run, or nothing. The layer that owns the template dialog sets it;
// without it the button is disabled.
using PackageWebsiteCommand = std::optional<WebsiteRequest> (*)(QWidget* owner, const std::string& outputFolder,
                                                                const std::string& thumbnailFolder);
extern PackageWebsiteCommand g_packageWebsiteCommand;

// Which of the dialog's controls are enabled.
struct PackageControlStates {
    bool create = false;   // the ZIP, screen saver and slide show buttons
    bool website = false;  // the website button
    bool stop = false;
};
// Idle, every job can start (the website only with its command); while a job runs only Stop
// is enabled, until it has been pressed.
PackageControlStates DecidePackageControls(bool busy, bool stopRequested, bool hasWebsiteCommand);

class PackageDialog : public QDialog {
public:
    explicit PackageDialog(QWidget* parent = nullptr);
    // Asks a job still running to stop, without waiting for it: it works on its own copy and
    // its end message to a window that has gone is dropped.
    ~PackageDialog() override;

    std::string outputFolder;
    std::string thumbnailFolder;

    void OnCreateZip();
    void OnCreateScreenSaver();
    void OnCreateSlideShow();
    void OnCreateWebsite();
    void OnCreatePuzzle();
    // Asks the job under way to stop; its end message follows.
    void OnStop();
    // Close, Escape and the close box: closes when idle; during a job asks it to stop and
    // closes once its end message has arrived.
    void reject() override;

    bool Busy() const { return worker_ != kNoWorker; }
    // Where the jobs report.
    WindowHandle Handle() const { return inbox_.Handle(); }

    // Where the player is looked up; the resource layer unless a test says otherwise.
    ProgramResources program;
    // The date of the package names; today when empty.
    std::string date;

private:
    void BuildControls();
    // At least as wide as its title bar needs to show the caption whole.
    void KeepTitleWhole();
    void ConnectSignals();
    void EnableControls();
    void StartPackage(PackageKind kind);
    void Started(WorkerId worker, const QString& progressFormat);
    void OnProgress(std::size_t done, std::size_t count);
    void ShowProgress();
    void OnPackageEnded(const WM_PACKAGE_DONE& end);
    void OnWebsiteEnded(const WebsiteResult& result);
    // Idle again: the controls as they were before the job.
    void Ended();
    // Closes when that was asked for while the job ran.
    void CloseWhenAsked();

    QProgressBar* progress_ = nullptr;
    QPushButton* stop_ = nullptr;
    WorkerId worker_ = kNoWorker;
    bool captionCounts_ = false;  // the caption counts the photos down (player packages)
    // The latest count, shown at most every kProgressRefreshMs: a bar paints at once on every
    // change, and a job that goes fast posts far more often than anyone can read.
    std::size_t progressDone_ = 0;
    std::size_t progressCount_ = 0;
    std::string progressCaption_;
    QTimer progressRefresh_;
    bool stopRequested_ = false;
    bool closeWhenEnded_ = false;
    PackageCaption caption_;
    Inbox inbox_;
};

// Opens the dialog modally over `owner` for the given folders; its result code.
int RunPackageDialog(QWidget* owner, const std::string& outputFolder, const std::string& thumbFolder);

}  // namespace kelvara
