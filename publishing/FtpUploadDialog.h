// The "FTP Upload" dialog: a generated website, or the image folders of a run, sent to an
// FTP site. The run works on a snapshot of the dialog's values on a program worker
// (StartFtpUpload) and reports through the channel to the dialog's inbox. The
// dialog never closes while its run is going: closing then asks to stop the run, and the
// dialog closes when the run's end message has arrived. The stop question does not hold up
// the run: when the run ends before it is answered, the question is taken back and the end
// message shown in its place.
//
// The website folders are listed on a worker (a folder on a mount that does not answer never
// holds up the window): the list shows that it is being read, fills when the listing arrives,
// and a listing that arrives after the dialog went, or after a newer one was asked for, is
// dropped.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "forms/SettingsPersistence.h"
#include "platform/qt/Channel.h"
#include "platform/qt/LatestRequest.h"
#include "platform/qt/WorkerThreads.h"
#include "platform/ui/Services.h"
#include "publishing/FtpUploadWorker.h"

class QComboBox;
class QGridLayout;
class QLayout;
class QProgressBar;
class QRadioButton;

namespace kelvara {

inline constexpr int kFtpUploadDialogId = 190;

// Control ids of the dialog.
namespace upload_ids {
inline constexpr int kProgress = 1007;
inline constexpr int kUploadHires = 1038;
inline constexpr int kBrowseLocalFolder = 1042;
inline constexpr int kWebsiteMode = 1050;
inline constexpr int kImagesMode = 1051;
inline constexpr int kUploadWebPhotos = 1060;
inline constexpr int kUploadThumbnails = 1061;
inline constexpr int kWebPhotosName = 1062;
inline constexpr int kThumbnailsName = 1063;
inline constexpr int kHiresName = 1064;
inline constexpr int kLocalFolder = 1065;
inline constexpr int kRemoteFolder = 1067;
inline constexpr int kSite = 1068;
inline constexpr int kUser = 1069;
inline constexpr int kPassword = 1070;
inline constexpr int kUpload = 1071;
inline constexpr int kStop = 1074;
inline constexpr int kWebsiteFolder = 1075;
inline constexpr int kViewWebsite = 1076;
}  // namespace upload_ids

inline constexpr char kReadingWebsitesText[] = "Reading the folder...";
inline constexpr char kStopUploadQuestion[] = "Do you wish to stop the FTP transfer?";
inline constexpr char kNoWebsiteMessage[] = "No local website files found\nClick the 'Generate' button and create a website.";
inline constexpr char kSelectWebsiteMessage[] = "Select a website folder";

// The website folders the upload offers: the subfolders of `outputFolder` whose name holds
// a "_" after its first character (generated sites are named so; "_drafts" is not one),
// sorted by case-folded name. The generator's staged folders (platform/TemporaryNames.h,
// IsTemporaryName) are left out: it builds a site in one and renames it into place only when
// it is complete. Other hidden folders are the user's and are offered.
StringList ListWebsiteFolders(const std::string& outputFolder);

// How the dialog lists the website folders of a folder; runs on a worker.
using WebsiteFolderLister = std::function<StringList(const std::string& outputFolder)>;

class FtpUploadDialogWindow : public QDialog {
public:
    // Shows `settings`; the websites offered are the site folders of `outputFolder` (listed
    // by `lister` on a worker), and the image folders ("out", "thumbs", "hires") are looked
    // for in its parent folder. The values reach `settings` when an upload starts, a folder
    // is browsed, a site viewed or the dialog closed by Enter.
    FtpUploadDialogWindow(FtpUploadSettings& settings, const std::string& outputFolder, QWidget* parent,
                          WebsiteFolderLister lister = ListWebsiteFolders);
    // Stops and waits for a run that is still going (the opener went away under it).
    ~FtpUploadDialogWindow() override;

    // Close, Escape and the close box: closes when idle; during a run asks to stop it and
    // closes once the stopped run has ended.
    void reject() override;
    // OK, which Enter in a field presses (the dialog's default): takes the values and closes;
    // during a run it does what closing does.
    void accept() override;
    void keyPressEvent(QKeyEvent* event) override;

    bool Busy() const { return busy_; }
    // The website folders are still being read.
    bool ReadingWebsites() const { return websiteListing_.Pending(); }
    // Where the run reports (tests post to it as a run would).
    WindowHandle Handle() const { return inbox_.Handle(); }
    const std::string& LocalFolder() const { return localFolder_; }

private:
    // The window's look, top-down: the grid of rows (each Add...Rows returns the next row),
    // the progress bar and the buttons.
    void BuildControls();
    int AddServerRows(QGridLayout* grid, int row);
    int AddWebsiteRow(QGridLayout* grid, int row);
    int AddImagesRows(QGridLayout* grid, int row);
    QLayout* BuildButtons();
    void ConnectSignals();

    // Moves a password typed into the site into the Password field (see MoveSitePassword).
    void TakeSitePassword();
    // The address checks (ResolveFtpLogin) as the site, user or password field is left: a
    // refusal is said at once, not when a run starts.
    void CheckLogin();
    bool Exchange(bool saving);
    // Asks for the website folders of the output folder; ShowWebsiteFolders takes them.
    void ReadWebsiteFolders();
    void ShowWebsiteFolders(StringList& names);
    void EnableByMode();
    void EnableControls();
    void OnBrowseLocalFolder();
    void OnViewWebsite();
    void OnUpload();
    // Asks whether to stop the run; `thenClose`: the dialog closes once a stopped run ends.
    void AskToStop(bool thenClose);
    void OnStopAnswered(int answer);
    void OnRunEnded(const FtpUploadSummary& summary);

    FtpUploadSettings& settings_;
    WebsiteFolderLister lister_;
    std::string outputFolder_;
    std::string localFolder_;
    QRadioButton* websiteMode_ = nullptr;
    QComboBox* websites_ = nullptr;
    QProgressBar* progress_ = nullptr;
    WorkerId worker_ = kNoWorker;
    bool busy_ = false;
    bool stopRequested_ = false;
    bool closeWhenEnded_ = false;
    bool closeIfStopped_ = false;  // the open stop question came from closing
    bool checkingLogin_ = false;
    std::unique_ptr<OpenQuestion> stopQuestion_;
    Inbox inbox_;
    LatestRequest<StringList> websiteListing_;
};

// The job of an upload of these settings; websites are looked for in outputFolder, the image
// folders ("out", "thumbs", "hires") in localFolder. No window to report to yet.
FtpUploadJob JobFromSettings(const FtpUploadSettings& settings, const std::string& outputFolder,
                             const std::string& localFolder);

// Runs the dialog modally over `settings` (see FtpUploadDialogWindow) for the run whose
// output folder is `outputFolder`; IDOK when Enter closed it, else IDCANCEL. The values of
// the last upload, browse, view or Enter are in `settings` afterwards, for the opener to save.
int RunUploadDialog(QWidget* parent, FtpUploadSettings& settings, const std::string& outputFolder);

}  // namespace kelvara
