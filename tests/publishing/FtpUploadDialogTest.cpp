#include "publishing/FtpUploadDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "publishing/FtpUploadWorker.h"
#include "tests/publishing/BlockingSource.h"
#include "tests/publishing/FtpTestServer.h"
#include "tests/publishing/FtpTestSupport.h"
#include "tests/support/TestSupport.h"
#include "utilities/FtpSiteAddress.h"

namespace kelvara {
namespace {

using test::FtpTestServer;
using test::FtpTestServerOptions;
using test::kFtpUser;
using test::ReadTree;
using test::TempDir;
using test::WriteFile;
using namespace upload_ids;

void WriteFiles(const std::string& folder, const StringList& names) {
    std::filesystem::create_directories(folder);
    for (const std::string& name : names) WriteFile(folder + "/" + name, "bytes of " + name);
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class FtpUploadDialogTest : public ::testing::Test {
protected:
    void StartServer(FtpTestServerOptions options = {{kFtpUser}}) {
        server_ = std::make_unique<FtpTestServer>(root_.Path(), options);
        settings_.site = server_->Site();
        settings_.user = kFtpUser.name;
        settings_.password = kFtpUser.password;
    }

    // Opens the dialog and waits until it has read the website folders.
    void Open() {
        dialog_ = std::make_unique<FtpUploadDialogWindow>(settings_, local_ / "out", nullptr);
        dialog_->show();
        ASSERT_TRUE(test::ProcessEventsUntil([this] { return !dialog_->ReadingWebsites(); }));
    }

    void Press(int id) { FindControlAs<QAbstractButton>(dialog_.get(), id)->click(); }

    // Runs the event loop until the dialog shows the run's end message (or closes, when
    // `untilClosed`); the texts of the boxes shown meanwhile are in services_.
    void WaitForEnd(bool untilClosed = false) {
        QEventLoop loop;
        bool ended = false;
        services_.messageBoxes.onShow = [&](const FakeMessageBoxes::Shown& shown) {
            if (shown.text != kStopUploadQuestion && !untilClosed) {
                ended = true;
                loop.quit();
            }
        };
        QObject::connect(dialog_.get(), &QDialog::finished, &loop, [&] {
            ended = true;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        services_.messageBoxes.onShow = nullptr;
        ASSERT_TRUE(ended) << "the run did not end within a minute";
    }

    std::string LastBox() const {
        return services_.messageBoxes.shown.empty() ? std::string() : services_.messageBoxes.shown.back().text;
    }

    // A file the throttled server takes minutes to receive, so the run is still going.
    void WriteSlowFile() {
        std::filesystem::create_directories(local_ / "out");
        WriteFile(local_ / "out/big.jpg", std::string(8 << 20, 'x'));
        settings_.uploadWebsite = false;
        settings_.uploadWebPhotos = true;
    }

    TempDir root_;
    TempDir local_;
    FakeServices services_;
    FtpUploadSettings settings_;
    std::unique_ptr<FtpTestServer> server_;
    std::unique_ptr<FtpUploadDialogWindow> dialog_;
};

TEST_F(FtpUploadDialogTest, WebsiteModeOffersOnlySiteFoldersAndSendsTheChosenSite) {
    // The generator's staged folder is a site being made (or left by a generation that never
    // ended); another hidden folder is the user's and is offered like any other.
    for (const char* name :
         {"garden", "_drafts", "garden_2006", "Autumn_walk", ".garden_2006.kelvara-0123456789ab", ".kelvara-0123456789ab",
          ".private_site"}) {
        std::filesystem::create_directories(local_ / (std::string("out/") + name));
    }
    WriteFiles(local_ / "out/garden_2006", {"index.htm", "page2.htm"});
    WriteFiles(local_ / "out/garden_2006/thumbs", {"t1.jpg", "t2.jpg"});
    WriteFiles(local_ / "out/garden_2006/images", {"i1.jpg", "readme.txt"});
    StartServer();
    settings_.uploadWebsite = true;
    settings_.siteFolder = "garden_2006";
    Open();

    auto* combo = FindControlAs<QComboBox>(dialog_.get(), kWebsiteFolder);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral(".private_site"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Autumn_walk"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("garden_2006"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("garden_2006"));
    EXPECT_TRUE(FindControlAs<QRadioButton>(dialog_.get(), kWebsiteMode)->isChecked());
    EXPECT_FALSE(FindControl(dialog_.get(), kStop)->isEnabled());

    Press(kUpload);
    EXPECT_TRUE(dialog_->Busy());
    EXPECT_FALSE(FindControl(dialog_.get(), kUpload)->isEnabled());
    EXPECT_TRUE(FindControl(dialog_.get(), kStop)->isEnabled());
    WaitForEnd();
    EXPECT_EQ(LastBox(), "FTP upload has completed.\n\n5 total files transfered\n1 file skipped (not images)");
    EXPECT_EQ(services_.messageBoxes.shown.back().type, MB_ICONINFORMATION);
    EXPECT_FALSE(dialog_->Busy());
    EXPECT_TRUE(FindControl(dialog_.get(), kUpload)->isEnabled());
    EXPECT_EQ(FindControlAs<QProgressBar>(dialog_.get(), kProgress)->value(), 0);
    const auto tree = ReadTree(root_.Path());
    EXPECT_EQ(tree.size(), 5u);
    EXPECT_TRUE(tree.count("index.htm") && tree.count("thumbs/t2.jpg") && tree.count("images/i1.jpg"));
}

TEST_F(FtpUploadDialogTest, ImagesModeSendsTheCheckedFoldersAndAMissingSiteIsRefusedFirst) {
    WriteFiles(local_ / "out", {"a.jpg", "b.png"});
    WriteFiles(local_ / "thumbs", {"a.jpg"});
    WriteFiles(local_ / "hires", {"a.tif"});
    StartServer();
    // Website mode without a site folder refuses before connecting.
    settings_.uploadWebsite = true;
    Open();
    Press(kUpload);
    EXPECT_EQ(LastBox(), kNoWebsiteMessage);
    EXPECT_FALSE(dialog_->Busy());

    Press(kImagesMode);
    EXPECT_TRUE(FindControl(dialog_.get(), kRemoteFolder)->isEnabled());
    EXPECT_FALSE(FindControl(dialog_.get(), kWebsiteFolder)->isEnabled());
    FindControlAs<QAbstractButton>(dialog_.get(), kUploadWebPhotos)->setChecked(true);
    FindControlAs<QAbstractButton>(dialog_.get(), kUploadThumbnails)->setChecked(true);
    SetWindowText(FindControl(dialog_.get(), kRemoteFolder), "gallery");
    SetWindowText(FindControl(dialog_.get(), kThumbnailsName), "small");
    Press(kUpload);
    WaitForEnd();
    EXPECT_EQ(LastBox(), "FTP upload has completed.\n\n3 total files transfered");
    const auto tree = ReadTree(root_.Path());
    EXPECT_EQ(tree.size(), 3u);
    EXPECT_TRUE(tree.count("gallery/a.jpg") && tree.count("gallery/b.png") && tree.count("gallery/small/a.jpg"));
    // What the run used is in the settings for the opener to save.
    EXPECT_FALSE(settings_.uploadWebsite);
    EXPECT_TRUE(settings_.uploadWebPhotos && settings_.uploadThumbs && !settings_.uploadHires);
    EXPECT_EQ(settings_.uploadFolder, "gallery");
    EXPECT_EQ(settings_.uploadThumbsFolder, "small");
    EXPECT_EQ(dialog_->LocalFolder(), local_.Path());
}

TEST_F(FtpUploadDialogTest, StopAsksFirstAndANoKeepsTheRunGoing) {
    WriteSlowFile();
    StartServer({{kFtpUser}, false, /*throttle=*/65536});
    Open();
    Press(kUpload);
    Press(kStop);
    ASSERT_EQ(services_.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(LastBox(), kStopUploadQuestion);
    EXPECT_EQ(services_.messageBoxes.shown.back().type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(services_.messageBoxes.Answer(IDNO));
    EXPECT_TRUE(dialog_->Busy());
    EXPECT_EQ(ProgramWorkers().RunningCount(), 1u);

    Press(kStop);
    EXPECT_TRUE(services_.messageBoxes.Answer(IDYES));
    EXPECT_FALSE(FindControl(dialog_.get(), kStop)->isEnabled());
    WaitForEnd();
    // Whether the transfer had begun when the stop came decides whether it counts as failed.
    EXPECT_TRUE(StartsWith(LastBox(), "FTP upload has been stopped.\n\n0 files transfered")) << LastBox();
    EXPECT_FALSE(dialog_->Busy());
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(ProgramWorkers().RunningCount(), 0u);
}

TEST_F(FtpUploadDialogTest, ClosingDuringARunStopsItAndClosesOnlyWhenTheRunHasEnded) {
    WriteSlowFile();
    StartServer({{kFtpUser}, false, /*throttle=*/65536});
    Open();
    Press(kUpload);

    Press(IDCANCEL);
    EXPECT_TRUE(services_.messageBoxes.Answer(IDNO));
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(dialog_->Busy());

    // Escape and the close box end in reject() too.
    dialog_->reject();
    EXPECT_EQ(LastBox(), kStopUploadQuestion);
    EXPECT_TRUE(services_.messageBoxes.Answer(IDYES));
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(dialog_->Busy());

    std::size_t workersWhenClosed = 99;
    QObject::connect(dialog_.get(), &QDialog::finished, [&] { workersWhenClosed = ProgramWorkers().RunningCount(); });
    WaitForEnd(/*untilClosed=*/true);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(workersWhenClosed, 0u);
    EXPECT_TRUE(StartsWith(LastBox(), "FTP upload has been stopped.")) << LastBox();
}

// The run ends while "stop?" waits for its answer: the question goes, the end message comes
// alone (not over the question), and the dialog stays open, whether the question came from
// Stop or from closing.
TEST_F(FtpUploadDialogTest, TheStopQuestionIsTakenBackWhenTheRunEndsFirst) {
    WriteFiles(local_ / "out", {"a.jpg", "b.jpg"});
    settings_.uploadWebsite = false;
    settings_.uploadWebPhotos = true;
    StartServer();
    Open();
    for (const int asker : {kStop, static_cast<int>(IDCANCEL)}) {
        SCOPED_TRACE(asker);
        services_.messageBoxes.shown.clear();
        Press(kUpload);
        Press(asker);  // the end message cannot come before the event loop runs
        ASSERT_EQ(services_.messageBoxes.OpenQuestions(), 1);
        WaitForEnd();
        EXPECT_TRUE(services_.messageBoxes.questions.back()->dismissed);
        EXPECT_EQ(services_.messageBoxes.OpenQuestions(), 0);
        EXPECT_FALSE(services_.messageBoxes.Answer(IDYES));
        ASSERT_EQ(services_.messageBoxes.shown.size(), 2u);
        EXPECT_EQ(LastBox(), "FTP upload has completed.\n\n2 total files transfered");
        EXPECT_EQ(services_.messageBoxes.shown.back().othersOpen, 0);
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_FALSE(dialog_->Busy());
        EXPECT_TRUE(FindControl(dialog_.get(), kUpload)->isEnabled());
    }
}

TEST_F(FtpUploadDialogTest, TheSiteFieldTakesAnFtpAddressAndRefusesOtherSchemesBeforeStarting) {
    WriteFiles(local_ / "out", {"a.jpg"});
    StartServer();
    settings_.uploadWebsite = false;
    settings_.uploadWebPhotos = true;
    settings_.site = "sftp://" + server_->Site();
    Open();
    Press(kUpload);
    EXPECT_EQ(LastBox(), "Uploads go by plain FTP only, so the FTP site cannot begin with \"sftp://\".");
    EXPECT_FALSE(dialog_->Busy());
    EXPECT_EQ(ProgramWorkers().RunningCount(), 0u);

    SetWindowText(FindControl(dialog_.get(), kSite), "ftp://" + kFtpUser.name + "@" + server_->Site("/www"));
    SetWindowText(FindControl(dialog_.get(), kUser), "");
    Press(kUpload);
    WaitForEnd();
    EXPECT_EQ(LastBox(), "FTP upload has completed.\n\n1 total file transfered");
    EXPECT_EQ(ReadTree(root_.Path()).count("www/a.jpg"), 1u);
}

// The site as a user pastes it, password and all: the upload works, the password moves into
// the Password field as soon as the site field is left, and neither the site shown nor the
// settings file holds it.
TEST_F(FtpUploadDialogTest, APasswordInTheSiteMovesIntoThePasswordFieldAndIsNeverStoredPlain) {
    WriteFiles(local_ / "out", {"a.jpg"});
    StartServer();
    settings_.uploadWebsite = false;
    settings_.uploadWebPhotos = true;
    settings_.user.clear();
    settings_.password = "an older one";
    Open();
    // kFtpUser's password, escaped as an address writes it.
    const std::string typed = "ftp://" + kFtpUser.name + ":p%40ss%3Aw%2Frd%231%25@" + server_->Site("/www");
    auto* site = FindControlAs<QLineEdit>(dialog_.get(), kSite);
    SetWindowText(site, typed);
    emit site->editingFinished();  // what leaving the field (or Enter in it) signals
    EXPECT_EQ(WindowText(site), "ftp://" + kFtpUser.name + "@" + server_->Site("/www"));
    EXPECT_EQ(WindowText(FindControl(dialog_.get(), kPassword)), kFtpUser.password);

    // Typed and never left (the upload pressed straight away), the site is read the same way.
    SetWindowText(site, typed);
    Press(kUpload);
    WaitForEnd();
    EXPECT_EQ(LastBox(), "FTP upload has completed.\n\n1 total file transfered");
    EXPECT_EQ(ReadTree(root_.Path()).count("www/a.jpg"), 1u);
    EXPECT_EQ(settings_.site, "ftp://" + kFtpUser.name + "@" + server_->Site("/www"));
    EXPECT_EQ(settings_.password, kFtpUser.password);

    // What the opener then saves.
    LumoFormSettings form;
    form.ftp = settings_;
    const std::string path = local_ / "registry";
    ASSERT_TRUE(SaveFormSettings(*RegistryStore::CreateAtFile(path), form, WatermarkDialogSettings()));
    const std::string bytes = test::ReadFile(path);
    EXPECT_NE(bytes.find(server_->Site("/www")), std::string::npos);
    for (const std::string& secret : {kFtpUser.password, std::string("p%40ss%3Aw%2Frd%231%25"), std::string("w/rd#1")}) {
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(LastBox().find("w/rd"), std::string::npos);
}

TEST_F(FtpUploadDialogTest, FailuresAreLoggedBesideTheFoldersSent) {
    WriteFiles(local_ / "out", {"a.jpg", "b.jpg"});
    const test::FtpTestUser noStore{"visitor", "secret", "elrm"};
    StartServer({{noStore}});
    settings_.user = noStore.name;
    settings_.password = noStore.password;
    settings_.uploadWebsite = false;
    settings_.uploadWebPhotos = true;
    Open();
    Press(kUpload);
    WaitForEnd();
    EXPECT_TRUE(StartsWith(LastBox(), "FTP upload finished with 2 failures.")) << LastBox();
    EXPECT_EQ(services_.messageBoxes.shown.back().type, MB_ICONWARNING);
    const std::string log = local_ / kFtpFailureLogName;
    EXPECT_EQ(LastBox().substr(LastBox().rfind('\n') + 1), "The full list is in " + log);
    EXPECT_TRUE(std::filesystem::is_regular_file(log));
}

// Enter in a field is OK's (the dialog's default): it takes the values and closes, never
// browsing or viewing; a button that has the focus still takes Enter itself.
TEST_F(FtpUploadDialogTest, EnterInAFieldClosesWithTheValuesAndNeverBrowses) {
    settings_.uploadWebsite = false;
    Open();
    auto* remote = FindControlAs<QLineEdit>(dialog_.get(), kRemoteFolder);
    Press(kImagesMode);
    remote->setFocus();
    SetWindowText(remote, "gallery");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        dialog_->show();
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(remote, &press);
        EXPECT_TRUE(services_.pickers.folderRequests.empty());
        EXPECT_FALSE(dialog_->isVisible());
        EXPECT_EQ(dialog_->result(), QDialog::Accepted);
        EXPECT_EQ(settings_.uploadFolder, "gallery");
    }
    // The browse button with the focus still browses on Enter.
    dialog_->show();
    auto* browse = FindControlAs<QPushButton>(dialog_.get(), kBrowseLocalFolder);
    browse->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(browse, &press);
    EXPECT_EQ(services_.pickers.folderRequests.size(), 1u);
    EXPECT_TRUE(dialog_->isVisible());
}

// A password whose address holds a line break (or any control character) is refused as the
// site field is left, with the address's other faults, and never reaches a run.
TEST_F(FtpUploadDialogTest, AControlCharacterInTheSitesPasswordIsRefusedWhenTheFieldIsLeft) {
    settings_.uploadWebsite = false;
    settings_.uploadWebPhotos = true;
    WriteFiles(local_ / "out", {"a.jpg"});
    Open();
    auto* site = FindControlAs<QLineEdit>(dialog_.get(), kSite);
    for (const char* typed : {"ftp://anna:se%0Acret@host", "ftp://anna:se%0D%0Acret@host", "ftp://anna:se%09cret@host",
                              "ftp://anna:se%C2%85cret@host"}) {
        SCOPED_TRACE(typed);
        services_.messageBoxes.shown.clear();
        SetWindowText(site, typed);
        emit site->editingFinished();
        ASSERT_EQ(services_.messageBoxes.shown.size(), 1u);
        EXPECT_EQ(LastBox(), kFtpLoginControlCharacterMessage);
        EXPECT_EQ(LastBox().find("cret"), std::string::npos);
        Press(kUpload);
        EXPECT_EQ(LastBox(), kFtpLoginControlCharacterMessage);
        EXPECT_FALSE(dialog_->Busy());
        EXPECT_FALSE(std::filesystem::exists(local_ / kFtpFailureLogName));
        SetWindowText(FindControl(dialog_.get(), kPassword), "");
    }
    // A site not yet typed is not refused for being empty as it is left.
    services_.messageBoxes.shown.clear();
    SetWindowText(site, "");
    emit site->editingFinished();
    EXPECT_TRUE(services_.messageBoxes.shown.empty());
}

// The website folders come from a source that does not answer: the window answers and says
// that it reads them, the list fills when the source answers, and the source is never asked
// on the window's thread.
TEST_F(FtpUploadDialogTest, TheWebsiteListFillsWhenAFolderThatHangsAnswers) {
    test::BlockingSource source;
    settings_.uploadWebsite = true;
    settings_.siteFolder = "b_site";
    dialog_ = std::make_unique<FtpUploadDialogWindow>(settings_, local_ / "out", nullptr,
                                                      source.Source<StringList, const std::string&>({"a_site", "b_site"}));
    dialog_->show();
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return timerRan && source.TimesAsked() == 1; }));
    auto* combo = FindControlAs<QComboBox>(dialog_.get(), kWebsiteFolder);
    EXPECT_TRUE(dialog_->ReadingWebsites());
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->placeholderText(), QString::fromUtf8(kReadingWebsitesText));
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(FindControl(dialog_.get(), kUpload)->isEnabled());
    // Switching to images mode needs no website: the upload is offered.
    Press(kImagesMode);
    EXPECT_TRUE(FindControl(dialog_.get(), kUpload)->isEnabled());
    Press(kWebsiteMode);

    source.Answer();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !dialog_->ReadingWebsites(); }));
    EXPECT_FALSE(source.AskedOnThisThread());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("b_site"));
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(FindControl(dialog_.get(), kUpload)->isEnabled());
    // Closing while the folders were read never cleared the chosen site.
    dialog_->reject();
    EXPECT_EQ(settings_.siteFolder, "b_site");
}

// Closed before its folder answers, the dialog goes at once; the late listing reaches no
// window, not even the next dialog, and a listing a browse replaced is dropped too.
TEST_F(FtpUploadDialogTest, AListingThatAnswersLateShowsNothingStale) {
    test::BlockingSource hanging;
    settings_.uploadWebsite = true;
    dialog_ = std::make_unique<FtpUploadDialogWindow>(settings_, local_ / "out", nullptr,
                                                      hanging.Source<StringList, const std::string&>({"stale_site"}));
    dialog_->show();
    dialog_->reject();
    EXPECT_FALSE(dialog_->isVisible());
    dialog_.reset();

    test::BlockingSource slow;
    services_.pickers.folderAnswer = local_ / "other";
    const auto lister = [&](const std::string& folder) -> StringList {
        if (folder == local_ / "out") return slow.Source<StringList, const std::string&>({"replaced_site"})(folder);
        return {"fresh_site"};
    };
    dialog_ = std::make_unique<FtpUploadDialogWindow>(settings_, local_ / "out", nullptr, lister);
    dialog_->show();
    Press(kBrowseLocalFolder);
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !dialog_->ReadingWebsites(); }));
    hanging.Answer();
    slow.Answer();
    // Both late listings have had their chance to arrive.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return ProgramWorkers().RunningCount() == 0; }));
    QCoreApplication::processEvents();
    auto* combo = FindControlAs<QComboBox>(dialog_.get(), kWebsiteFolder);
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("fresh_site"));
}

}  // namespace
}  // namespace kelvara
