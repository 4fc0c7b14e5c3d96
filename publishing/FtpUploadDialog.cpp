#include "publishing/FtpUploadDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/ui/DataExchange.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "publishing/FtpUploadWorker.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

using namespace upload_ids;

constexpr int kFtpPort = 21;
constexpr char kSiteHint[] = "e.g. ftp.example.com\\public_html or ftp.example.com/public_html";

QLineEdit* NewEdit(int id) { return NewControl<QLineEdit>(id); }

QLabel* Optional() {
    auto* label = new QLabel(QStringLiteral("(optional)"));
    label->setEnabled(false);
    return label;
}

// The controls of the images mode sit indented under their radio button.
QWidget* Indented(QWidget* control) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(control);
    return holder;
}

}  // namespace

FtpUploadDialogWindow::FtpUploadDialogWindow(FtpUploadSettings& settings, const std::string& outputFolder,
                                             QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      outputFolder_(outputFolder),
      localFolder_(outputFolder),
      target_([this](Message& message) { receiver_.Deliver(message); }) {
    setWindowTitle(QStringLiteral("FTP Upload"));
    receiver_.progress = [this](int percent) { progress_->setValue(percent); };
    receiver_.ended = [this](const FtpUploadSummary& summary) { OnRunEnded(summary); };
    // The folder that holds "out", "thumbs" and "hires" beside the output folder.
    RemoveFileName(localFolder_);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("FTP Site")), row, 0);
    grid->addWidget(NewEdit(kSite), row++, 1, 1, 2);
    auto* hint = new QLabel(QString::fromUtf8(kSiteHint));
    hint->setEnabled(false);
    grid->addWidget(hint, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("User ID")), row, 0);
    grid->addWidget(NewEdit(kUser), row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Password")), row, 0);
    QLineEdit* password = NewEdit(kPassword);
    password->setEchoMode(QLineEdit::Password);
    grid->addWidget(password, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Local Source Folder")), row, 0);
    grid->addWidget(NewEdit(kLocalFolder), row, 1);
    auto* browse = NewControl<QPushButton>(kBrowseLocalFolder, "...");
    grid->addWidget(browse, row++, 2);

    auto* websiteMode = NewControl<QRadioButton>(kWebsiteMode, "Upload Website");
    grid->addWidget(websiteMode, row, 0);
    websites_ = NewControl<QComboBox>(kWebsiteFolder);
    grid->addWidget(websites_, row, 1);
    grid->addWidget(NewControl<QPushButton>(kViewWebsite, "view..."), row++, 2);

    auto* imagesMode = NewControl<QRadioButton>(kImagesMode, "Upload Images");
    grid->addWidget(imagesMode, row++, 0, 1, 3);
    grid->addWidget(Indented(new QLabel(QStringLiteral("Remote Destination Folder Name"))), row, 0);
    grid->addWidget(NewEdit(kRemoteFolder), row, 1);
    grid->addWidget(Optional(), row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Destination Sub Folder Names")), row++, 1, 1, 2);
    grid->addWidget(Indented(NewControl<QCheckBox>(kUploadWebPhotos, "Upload Images")), row, 0);
    grid->addWidget(NewEdit(kWebPhotosName), row, 1);
    grid->addWidget(Optional(), row++, 2);
    grid->addWidget(Indented(NewControl<QCheckBox>(kUploadThumbnails, "Upload Thumbnails")), row, 0);
    grid->addWidget(NewEdit(kThumbnailsName), row, 1);
    grid->addWidget(Optional(), row++, 2);
    // The high-resolution folder is not offered; its setting is kept as it was stored.
    auto* hires = NewControl<QCheckBox>(kUploadHires, "Upload HiRes Photos");
    QLineEdit* hiresName = NewEdit(kHiresName);
    hires->setParent(this);
    hiresName->setParent(this);
    hires->hide();
    hiresName->hide();
    progress_ = NewControl<QProgressBar>(kProgress);
    progress_->setRange(0, 100);
    progress_->setValue(0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* upload = NewControl<QPushButton>(kUpload, "Upload...");
    auto* stop = NewControl<QPushButton>(kStop, "Stop");
    auto* close = NewControl<QPushButton>(IDCANCEL, "Close");
    for (QPushButton* button : {upload, stop, close}) {
        // Enter must not end the dialog (or start a second run); every button is pressed on purpose.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    ApplyDialogTemplateSize(this, kFtpUploadDialogId);

    OnClicked(this, kBrowseLocalFolder, [this] { OnBrowseLocalFolder(); });
    OnClicked(this, kWebsiteMode, [this] { EnableByMode(); });
    OnClicked(this, kImagesMode, [this] { EnableByMode(); });
    OnClicked(this, kUpload, [this] { OnUpload(); });
    OnClicked(this, kStop, [this] { OnStop(); });
    OnClicked(this, kViewWebsite, [this] { OnViewWebsite(); });
    OnClicked(this, IDCANCEL, [this] { reject(); });

    FillWebsiteCombo();
    Exchange(false);
    EnableControls();
}

FtpUploadDialogWindow::~FtpUploadDialogWindow() {
    if (worker_ != kNoWorker) {
        ProgramWorkers().RequestStop(worker_);
        ProgramWorkers().Join(worker_);
    }
}

bool FtpUploadDialogWindow::Exchange(bool saving) {
    int mode = settings_.uploadWebsite ? 0 : 1;
    DataExchange exchange(this, saving);
    exchange.Check(kUploadHires, settings_.uploadHires)
        .Check(kUploadThumbnails, settings_.uploadThumbs)
        .Check(kUploadWebPhotos, settings_.uploadWebPhotos)
        .Text(kSite, settings_.site)
        .Text(kLocalFolder, localFolder_)
        .Text(kPassword, settings_.password)
        .Text(kHiresName, settings_.uploadHiresFolder)
        .Text(kThumbnailsName, settings_.uploadThumbsFolder)
        .Text(kWebPhotosName, settings_.uploadWebPhotosFolder)
        .Text(kRemoteFolder, settings_.uploadFolder)
        .Text(kUser, settings_.user)
        .ComboText(kWebsiteFolder, settings_.siteFolder)
        .Radio({kWebsiteMode, kImagesMode}, mode);
    if (saving) settings_.uploadWebsite = mode == 0;
    if (!saving && websites_->currentIndex() < 0 && websites_->count() > 0) websites_->setCurrentIndex(0);
    return exchange.Ok();
}

void FtpUploadDialogWindow::FillWebsiteCombo() {
    websites_->clear();
    for (const std::string& name : ListWebsiteFolders(outputFolder_)) websites_->addItem(QString::fromStdString(name));
}

void FtpUploadDialogWindow::EnableByMode() {
    const bool website = FindControlAs<QRadioButton>(this, kWebsiteMode)->isChecked();
    const bool idle = !busy_;
    EnableIds(this, {kWebsiteFolder, kViewWebsite}, idle && website);
    EnableIds(this, {kUploadHires, kUploadThumbnails, kUploadWebPhotos, kRemoteFolder, kHiresName, kThumbnailsName,
                  kWebPhotosName},
           idle && !website);
}

void FtpUploadDialogWindow::EnableControls() {
    const bool idle = !busy_;
    EnableIds(this, {kUser, kPassword, kSite, kLocalFolder, kBrowseLocalFolder, kUpload, kWebsiteMode, kImagesMode}, idle);
    EnableIds(this, {kStop}, busy_ && !stopRequested_);
    EnableByMode();
}

void FtpUploadDialogWindow::OnBrowseLocalFolder() {
    Exchange(true);
    // Through the services directly: the shell helpers' E_FAIL would clash with the FTP client's.
    const std::string folder = Services().pickers->BrowseForFolder(this, localFolder_);
    if (folder.empty()) return;
    localFolder_ = folder;
    outputFolder_ = folder;
    FillWebsiteCombo();
    Exchange(false);
    EnableByMode();
}

void FtpUploadDialogWindow::OnViewWebsite() {
    Exchange(true);
    if (settings_.siteFolder.empty()) {
        ShowMessageBox(this, kSelectWebsiteMessage);
        return;
    }
    const std::string page = JoinPath(JoinPath(outputFolder_, settings_.siteFolder), "index.htm");
    Services().launcher->Open(QUrl::fromLocalFile(QString::fromStdString(page)));
}

void FtpUploadDialogWindow::OnUpload() {
    if (busy_) return;
    Exchange(true);
    if (settings_.uploadWebsite && settings_.siteFolder.empty()) {
        ShowMessageBox(this, kNoWebsiteMessage);
        return;
    }
    FtpUploadJob job = JobFromSettings(settings_, outputFolder_, localFolder_);
    job.notifyWindow = target_.Handle();
    worker_ = StartFtpUpload(std::move(job));
    if (worker_ == kNoWorker) return;
    busy_ = true;
    stopRequested_ = false;
    progress_->setValue(0);
    EnableControls();
}

bool FtpUploadDialogWindow::OnStop() {
    if (!busy_ || stopRequested_) return true;
    if (ShowMessageBox(this, kStopUploadQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    // The run may have ended while the question was open.
    if (!busy_) return true;
    stopRequested_ = true;
    ProgramWorkers().RequestStop(worker_);
    EnableControls();
    return true;
}

void FtpUploadDialogWindow::reject() {
    if (!busy_) {
        QDialog::reject();
        return;
    }
    if (!OnStop()) return;
    if (busy_) {
        closeWhenEnded_ = true;
    } else {
        QDialog::reject();
    }
}

void FtpUploadDialogWindow::OnRunEnded(const FtpUploadSummary& summary) {
    // The end message is the worker's last act, so this wait is short.
    ProgramWorkers().Join(worker_);
    worker_ = kNoWorker;
    busy_ = false;
    stopRequested_ = false;
    progress_->setValue(0);
    EnableControls();
    // The worker ends with its error message exactly when the summary carries an error.
    const bool done = summary.error.empty();
    const bool filesFailed = summary.failed > 0 && !summary.stopped;
    ShowMessageBox(this, FtpUploadEndText(summary), !done ? MB_OK : filesFailed ? MB_ICONWARNING : MB_ICONINFORMATION);
    if (closeWhenEnded_) {
        closeWhenEnded_ = false;
        QDialog::reject();
    }
}

FtpUploadJob JobFromSettings(const FtpUploadSettings& settings, const std::string& outputFolder,
                             const std::string& localFolder) {
    FtpUploadJob job;
    job.site = settings.site;
    job.user = settings.user;
    job.password = settings.password;
    job.port = kFtpPort;
    job.websiteMode = settings.uploadWebsite;
    job.outputFolder = outputFolder;
    job.websiteFolder = settings.siteFolder;
    job.localFolder = localFolder;
    job.remoteFolder = settings.uploadFolder;
    job.uploadWebPhotos = settings.uploadWebPhotos;
    job.uploadThumbnails = settings.uploadThumbs;
    job.uploadHires = settings.uploadHires;
    job.webPhotosName = settings.uploadWebPhotosFolder;
    job.thumbnailsName = settings.uploadThumbsFolder;
    job.hiresName = settings.uploadHiresFolder;
    return job;
}

int RunUploadDialog(QWidget* parent, FtpUploadSettings& settings, const std::string& outputFolder) {
    FtpUploadDialogWindow window(settings, outputFolder, parent);
    return RunModal(window) == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace kelvara
