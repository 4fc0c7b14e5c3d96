#include "publishing/FtpUploadDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/TemporaryNames.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPlacement.h"
#include "publishing/FtpUploadWorker.h"
#include "utilities/FolderScanner.h"
#include "utilities/FtpSiteAddress.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

using namespace upload_ids;

constexpr int kFtpPort = 21;
constexpr char kSiteHint[] =
    "e.g. ftp.example.com\\public_html or ftp://user@ftp.example.com/www\n"
    "A password typed here moves into the Password field.";

QLineEdit* NewEdit(int id) { return NewControl<QLineEdit>(id); }

QLabel* Label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

QLabel* Optional() {
    auto* label = new QLabel(QStringLiteral("(optional)"));
    label->setEnabled(false);
    return label;
}

QWidget* Indented(QWidget* control) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(control);
    return holder;
}

// A row of the grid: a label or a choice (none: the column stays empty), the field, and a
// button or a note; without one the field takes its column too. The next row.
int AddRow(QGridLayout* grid, int row, QWidget* label, QWidget* field, QWidget* last = nullptr) {
    if (label != nullptr) grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1, 1, last != nullptr ? 1 : 2);
    if (last != nullptr) grid->addWidget(last, row, 2);
    return row + 1;
}

}  // namespace

StringList ListWebsiteFolders(const std::string& outputFolder) {
    std::string folder = outputFolder;
    FolderScanner scanner;
    scanner.SetRoot(folder, false);
    StringList children;
    scanner.GetChildNames(children);
    StringList sites;
    for (const std::string& name : children) {
        const std::size_t underscore = name.find('_');
        if (underscore != std::string::npos && underscore > 0 && !IsTemporaryName(name)) sites.push_back(name);
    }
    std::sort(sites.begin(), sites.end(), LessFoldedThenBytes);
    return sites;
}

FtpUploadDialogWindow::FtpUploadDialogWindow(FtpUploadSettings& settings, const std::string& outputFolder,
                                             QWidget* parent, WebsiteFolderLister lister)
    : QDialog(parent),
      settings_(settings),
      lister_(std::move(lister)),
      outputFolder_(outputFolder),
      localFolder_(outputFolder),
      websiteListing_([this](StringList& names) { ShowWebsiteFolders(names); }) {
    setWindowTitle(QStringLiteral("FTP Upload"));
    inbox_.On<WM_FTP_UPLOAD_PROGRESS>([this](WM_FTP_UPLOAD_PROGRESS& message) { progress_->setValue(message.percent); })
        .On<WM_FTP_UPLOAD_DONE>([this](WM_FTP_UPLOAD_DONE& message) { OnRunEnded(message.summary); })
        .On<WM_FTP_UPLOAD_ERROR>([this](WM_FTP_UPLOAD_ERROR& message) { OnRunEnded(message.summary); });
    // The folder that holds "out", "thumbs" and "hires" beside the output folder.
    RemoveFileName(localFolder_);
    MoveSitePassword(settings_.site, settings_.password);
    BuildControls();
    ConnectSignals();
    Exchange(false);
    ReadWebsiteFolders();
    EnableControls();
}

// One grid, so the fields of every row line up: labels and choices, fields, then a button or
// a note.
void FtpUploadDialogWindow::BuildControls() {
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = AddServerRows(grid, 0);
    row = AddWebsiteRow(grid, row);
    AddImagesRows(grid, row);
    // The high-resolution folder is not offered; its setting is kept as it was stored.
    NewControl<QCheckBox>(kUploadHires, "Upload HiRes Photos", this)->hide();
    NewControl<QLineEdit>(kHiresName, this)->hide();
    progress_ = NewControl<QProgressBar>(kProgress);
    progress_->setRange(0, 100);
    progress_->setValue(0);

    // The fields scroll where the screen is too small for them; the progress and the buttons
    // stay in sight below them.
    auto* fields = new QWidget;
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->addLayout(grid);
    fieldsLayout->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ScrollingForm(fields), 1);
    layout->addWidget(progress_);
    layout->addLayout(BuildButtons());
    ApplyDialogTemplateSize(this, kFtpUploadDialogId);
    resize(size().expandedTo(sizeHint()));
}

int FtpUploadDialogWindow::AddServerRows(QGridLayout* grid, int row) {
    auto* hint = new QLabel(QString::fromUtf8(kSiteHint));
    hint->setEnabled(false);
    QLineEdit* password = NewEdit(kPassword);
    password->setEchoMode(QLineEdit::Password);
    row = AddRow(grid, row, Label("FTP Site"), NewEdit(kSite));
    row = AddRow(grid, row, nullptr, hint);
    row = AddRow(grid, row, Label("User ID"), NewEdit(kUser));
    row = AddRow(grid, row, Label("Password"), password);
    return AddRow(grid, row, Label("Local Source Folder"), NewEdit(kLocalFolder),
                  NewControl<QPushButton>(kBrowseLocalFolder, "..."));
}

int FtpUploadDialogWindow::AddWebsiteRow(QGridLayout* grid, int row) {
    websiteMode_ = NewControl<QRadioButton>(kWebsiteMode, "Upload Website");
    websites_ = NewControl<QComboBox>(kWebsiteFolder);
    return AddRow(grid, row, websiteMode_, websites_, NewControl<QPushButton>(kViewWebsite, "view..."));
}

// The controls of the images mode sit indented under their radio button.
int FtpUploadDialogWindow::AddImagesRows(QGridLayout* grid, int row) {
    grid->addWidget(NewControl<QRadioButton>(kImagesMode, "Upload Images"), row++, 0, 1, 3);
    row = AddRow(grid, row, Indented(Label("Remote Destination Folder Name")), NewEdit(kRemoteFolder), Optional());
    row = AddRow(grid, row, nullptr, Label("Destination Sub Folder Names"));
    row = AddRow(grid, row, Indented(NewControl<QCheckBox>(kUploadWebPhotos, "Upload Images")),
                 NewEdit(kWebPhotosName), Optional());
    return AddRow(grid, row, Indented(NewControl<QCheckBox>(kUploadThumbnails, "Upload Thumbnails")),
                  NewEdit(kThumbnailsName), Optional());
}

QLayout* FtpUploadDialogWindow::BuildButtons() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {NewControl<QPushButton>(kUpload, "Upload..."), NewControl<QPushButton>(kStop, "Stop"),
                                NewControl<QPushButton>(IDCANCEL, "Close")}) {
        buttons->addWidget(button);
    }
    // The hidden OK is the default, so no browse or view button that comes first takes Enter
    // from a field; a button with the focus still takes it itself.
    QPushButton* ok = NewControl<QPushButton>(IDOK, "OK", this);
    ok->setDefault(true);
    ok->hide();
    return buttons;
}

void FtpUploadDialogWindow::ConnectSignals() {
    for (const int id : {kSite, kUser, kPassword}) {
        QObject::connect(FindControlAs<QLineEdit>(this, id), &QLineEdit::editingFinished, this, [this] { CheckLogin(); });
    }
    OnClicked(this, kBrowseLocalFolder, [this] { OnBrowseLocalFolder(); });
    OnClicked(this, kWebsiteMode, [this] { EnableByMode(); });
    OnClicked(this, kImagesMode, [this] { EnableByMode(); });
    OnClicked(this, kUpload, [this] { OnUpload(); });
    OnClicked(this, kStop, [this] { AskToStop(false); });
    OnClicked(this, kViewWebsite, [this] { OnViewWebsite(); });
    OnClicked(this, IDCANCEL, [this] { reject(); });
}

FtpUploadDialogWindow::~FtpUploadDialogWindow() {
    // The dialog's own teardown hides it, and the site field then loses the focus: its signal
    // must not reach a window that is already half destroyed.
    for (const int id : {kSite, kUser, kPassword}) QObject::disconnect(FindControl(this, id), nullptr, this, nullptr);
    if (worker_ != kNoWorker) {
        ProgramWorkers().RequestStop(worker_);
        ProgramWorkers().Join(worker_);
    }
}

void FtpUploadDialogWindow::TakeSitePassword() {
    QWidget* siteField = FindControl(this, kSite);
    std::string site = WindowText(siteField);
    std::string password = WindowText(FindControl(this, kPassword));
    if (!MoveSitePassword(site, password)) return;
    SetWindowText(siteField, site);
    SetWindowText(FindControl(this, kPassword), password);
}

void FtpUploadDialogWindow::CheckLogin() {
    if (checkingLogin_ || busy_) return;
    TakeSitePassword();
    const std::string site = WindowText(FindControl(this, kSite));
    // An empty site is not yet typed; the upload itself says that it is missing.
    std::string trimmed = site;
    TrimString(trimmed);
    if (trimmed.empty()) return;
    const FtpSiteAddress login = ResolveFtpLogin(site, WindowText(FindControl(this, kUser)),
                                                 WindowText(FindControl(this, kPassword)), kFtpPort);
    if (login.error.empty()) return;
    checkingLogin_ = true;
    ShowMessageBox(this, login.error, MB_ICONEXCLAMATION);
    checkingLogin_ = false;
}

bool FtpUploadDialogWindow::Exchange(bool saving) {
    if (saving) TakeSitePassword();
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
        .Radio({kWebsiteMode, kImagesMode}, mode);
    // While the folders are read the list holds none: the chosen site stays as it was.
    if (!ReadingWebsites()) exchange.ComboText(kWebsiteFolder, settings_.siteFolder);
    if (saving) settings_.uploadWebsite = mode == 0;
    if (!saving && websites_->currentIndex() < 0 && websites_->count() > 0) websites_->setCurrentIndex(0);
    return exchange.Ok();
}

void FtpUploadDialogWindow::ReadWebsiteFolders() {
    websites_->clear();
    websites_->setPlaceholderText(QString::fromUtf8(kReadingWebsitesText));
    websiteListing_.Request([lister = lister_, folder = outputFolder_](std::stop_token) { return lister(folder); });
}

void FtpUploadDialogWindow::ShowWebsiteFolders(StringList& names) {
    websites_->setPlaceholderText({});
    for (const std::string& name : names) websites_->addItem(QString::fromStdString(name));
    DataExchange(this, false).ComboText(kWebsiteFolder, settings_.siteFolder);
    if (websites_->currentIndex() < 0 && websites_->count() > 0) websites_->setCurrentIndex(0);
    EnableControls();
}

void FtpUploadDialogWindow::EnableByMode() {
    const bool website = websiteMode_->isChecked();
    const bool idle = !busy_;
    EnableIds(this, {kWebsiteFolder, kViewWebsite}, idle && website && !ReadingWebsites());
    // A website is chosen only once the folders are read.
    EnableIds(this, {kUpload}, idle && !(website && ReadingWebsites()));
    EnableIds(this, {kUploadHires, kUploadThumbnails, kUploadWebPhotos, kRemoteFolder, kHiresName, kThumbnailsName,
                  kWebPhotosName},
           idle && !website);
}

void FtpUploadDialogWindow::EnableControls() {
    const bool idle = !busy_;
    EnableIds(this, {kUser, kPassword, kSite, kLocalFolder, kBrowseLocalFolder, kWebsiteMode, kImagesMode}, idle);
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
    ReadWebsiteFolders();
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
    // An address that cannot be used is said before anything starts.
    if (const FtpSiteAddress login = ResolveFtpLogin(settings_.site, settings_.user, settings_.password, kFtpPort);
        !login.error.empty()) {
        ShowMessageBox(this, login.error, MB_ICONEXCLAMATION);
        FindControl(this, kSite)->setFocus();
        return;
    }
    FtpUploadJob job = JobFromSettings(settings_, outputFolder_, localFolder_);
    job.notifyWindow = inbox_.Handle();
    worker_ = StartFtpUpload(std::move(job));
    if (worker_ == kNoWorker) return;
    busy_ = true;
    stopRequested_ = false;
    progress_->setValue(0);
    EnableControls();
}

void FtpUploadDialogWindow::AskToStop(bool thenClose) {
    if (!busy_ || stopRequested_) return;
    closeIfStopped_ = closeIfStopped_ || thenClose;
    if (stopQuestion_) return;
    stopQuestion_ = AskQuestion(this, kStopUploadQuestion, MB_YESNO | MB_ICONQUESTION,
                                [this](int answer) { OnStopAnswered(answer); });
}

void FtpUploadDialogWindow::OnStopAnswered(int answer) {
    stopQuestion_.reset();
    const bool thenClose = closeIfStopped_;
    closeIfStopped_ = false;
    if (answer != IDYES || !busy_) return;
    stopRequested_ = true;
    closeWhenEnded_ = thenClose;
    ProgramWorkers().RequestStop(worker_);
    EnableControls();
}

void FtpUploadDialogWindow::keyPressEvent(QKeyEvent* event) {
    // Enter that no focused button took is the hidden OK's (QDialog presses only a shown one).
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FtpUploadDialogWindow::accept() {
    if (busy_) {
        reject();
        return;
    }
    Exchange(true);
    QDialog::accept();
}

void FtpUploadDialogWindow::reject() {
    if (!busy_) {
        QDialog::reject();
    } else if (stopRequested_) {
        closeWhenEnded_ = true;
    } else {
        AskToStop(/*thenClose=*/true);
    }
}

void FtpUploadDialogWindow::OnRunEnded(const FtpUploadSummary& summary) {
    // The question asked about a run that is over: it goes, and the end message comes alone.
    stopQuestion_.reset();
    closeIfStopped_ = false;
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
    // Beside the output folder and the image folders, in none of the folders a run sends.
    job.logFolder = localFolder;
    return job;
}

int RunUploadDialog(QWidget* parent, FtpUploadSettings& settings, const std::string& outputFolder) {
    FtpUploadDialogWindow window(settings, outputFolder, parent);
    return RunModal(window) == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace kelvara
