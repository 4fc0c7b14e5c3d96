#include "publishing/FtpUploadWorker.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "platform/Text.h"
#include "platform/qt/Channel.h"
#include "tests/publishing/FtpTestServer.h"
#include "tests/publishing/FtpTestSupport.h"
#include "tests/support/TestSupport.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

using test::FtpTestServer;
using test::FtpTestServerOptions;
using test::FtpTestUser;
using test::kFtpUser;
using test::ReadFile;
using test::ReadTree;
using test::TempDir;
using test::WriteFile;

using Tree = std::map<std::string, std::string>;

// Which end message a run ended with.
enum class End { None, Done, Error };

struct UploadOutcome {
    End end = End::None;
    FtpUploadSummary summary;
    std::vector<WM_FTP_UPLOAD_FILE> files;
    std::vector<int> progress;
};

// Runs an upload as the program does, on a program worker, and collects its messages until
// the end message. `whileRunning` runs on this thread right after the start; the end must
// then come within `limitMilliseconds`.
UploadOutcome RunUpload(FtpUploadJob settings, const std::function<void(WorkerId)>& whileRunning = {},
                        int limitMilliseconds = 60000) {
    UploadOutcome outcome;
    QEventLoop loop;
    const auto ended = [&](End end, FtpUploadSummary& summary) {
        outcome.end = end;
        outcome.summary = std::move(summary);
        loop.quit();
    };
    Inbox inbox;
    inbox.On<WM_FTP_UPLOAD_FILE>([&](WM_FTP_UPLOAD_FILE& file) { outcome.files.push_back(std::move(file)); })
        .On<WM_FTP_UPLOAD_PROGRESS>([&](WM_FTP_UPLOAD_PROGRESS& progress) { outcome.progress.push_back(progress.percent); })
        .On<WM_FTP_UPLOAD_DONE>([&](WM_FTP_UPLOAD_DONE& done) { ended(End::Done, done.summary); })
        .On<WM_FTP_UPLOAD_ERROR>([&](WM_FTP_UPLOAD_ERROR& error) { ended(End::Error, error.summary); });
    settings.notifyWindow = inbox.Handle();
    const WorkerId worker = StartFtpUpload(std::move(settings));
    EXPECT_NE(worker, kNoWorker);
    if (whileRunning) whileRunning(worker);
    QTimer::singleShot(limitMilliseconds, &loop, &QEventLoop::quit);
    if (outcome.end == End::None) loop.exec();
    EXPECT_NE(outcome.end, End::None) << "no end message within " << limitMilliseconds << " ms";
    ProgramWorkers().Join(worker);
    return outcome;
}

// Files under `folder` whose names the test chose to be awkward on the way to a server.
Tree WriteFiles(const std::string& folder, const StringList& names) {
    std::filesystem::create_directories(folder);
    Tree tree;
    for (const std::string& name : names) {
        const std::string bytes = "bytes of " + name + std::string(3000, static_cast<char>(name.size()));
        WriteFile(folder + "/" + name, bytes);
        tree[name] = bytes;
    }
    return tree;
}

Tree Prefixed(const std::string& prefix, const Tree& tree) {
    Tree result;
    for (const auto& [name, bytes] : tree) result[prefix + name] = bytes;
    return result;
}

TEST(FtpUploadWorkerTest, ImagesAreKnownByAnExtensionAnywhereInTheName) {
    for (const char* name : {"a.jpg", "B.JPEG", "c.gif", "d.Bmp", "e.tif", "f.TIFF", "g.png", "notes.jpg.txt"}) {
        EXPECT_TRUE(IsUploadableImage(name)) << name;
    }
    for (const char* name : {"readme.txt", "index.htm", "jpg", "photo.jp g", ""}) {
        EXPECT_FALSE(IsUploadableImage(name)) << name;
    }
}

class FtpUploadServerTest : public ::testing::Test {
protected:
    void StartServer(FtpTestServerOptions options = {{kFtpUser}}) {
        server_ = std::make_unique<FtpTestServer>(root_.Path(), options);
    }
    FtpUploadJob Settings(const std::string& folder = "", const FtpTestUser& user = kFtpUser) const {
        FtpUploadJob settings;
        settings.site = server_ ? server_->Site(folder) : "";
        settings.user = user.name;
        settings.password = user.password;
        return settings;
    }
    FtpUploadJob ImageSettings(const std::string& folder = "", const FtpTestUser& user = kFtpUser) const {
        FtpUploadJob settings = Settings(folder, user);
        settings.websiteMode = false;
        settings.localFolder = local_.Path();
        return settings;
    }
    std::string Remote(const std::string& path) const { return root_ / path; }

    TempDir root_;
    TempDir local_;
    std::unique_ptr<FtpTestServer> server_;
};

TEST_F(FtpUploadServerTest, WebsiteModeLeavesTheSiteOnTheServer) {
    const std::string site = local_ / "garden_2006";
    const Tree pages = WriteFiles(site, {"index.htm", "page 2.htm", "style,dark.css", "100%.js"});
    const Tree thumbs = WriteFiles(site + "/thumbs", {"a b.jpg", "c#1.jpg"});
    const Tree images = WriteFiles(site + "/images", {"a b.jpg", "c#1.jpg", "\xc3\xbcn\xc3\xaf.gif", "x,y.png"});
    StartServer();
    FtpUploadJob settings = Settings("/www");
    settings.outputFolder = local_.Path();
    settings.websiteFolder = "garden_2006";

    const UploadOutcome outcome = RunUpload(settings);
    ASSERT_EQ(outcome.end, End::Done) << outcome.summary.error;
    EXPECT_EQ(ReadTree(Remote("www")), ReadTree(site));
    EXPECT_EQ(outcome.summary.total, 10);
    EXPECT_EQ(outcome.summary.sent, 10);
    EXPECT_EQ(outcome.summary.processed, 10);
    EXPECT_EQ(outcome.summary.failed + outcome.summary.skipped, 0);
    ASSERT_EQ(outcome.files.size(), 10u);
    EXPECT_EQ(outcome.files[0].local, site + "/100%.js");
    EXPECT_EQ(outcome.files[0].remote, "/www/100%.js");
    EXPECT_EQ(outcome.files[0].reason, "");
    EXPECT_EQ(outcome.files[9].remote, "/www/images/\xc3\xbcn\xc3\xaf.gif");
    EXPECT_EQ(outcome.progress.back(), 100);
    EXPECT_EQ(FtpUploadEndText(outcome.summary), "FTP upload has completed.\n\n10 total files transfered");
    const std::vector<std::string> events = server_->Stop();
    EXPECT_EQ(std::count(events.begin(), events.end(), "login " + kFtpUser.name), 1);
}

TEST_F(FtpUploadServerTest, ImagesModeLeavesTheChosenFoldersOnTheServer) {
    const Tree out = WriteFiles(local_ / "out", {"a b.jpg", "c#1.JPG", "\xc3\xbcn\xc3\xaf.png", "x,y.gif", "readme.txt"});
    const Tree thumbs = WriteFiles(local_ / "thumbs", {"a b.jpg", "100%.bmp"});
    const Tree hires = WriteFiles(local_ / "hires", {"a b.tif"});
    StartServer();
    FtpUploadJob settings = ImageSettings();
    settings.remoteFolder = "upload\\photos";  // two levels, as in the site address
    settings.uploadWebPhotos = true;
    settings.webPhotosName = "web photos";
    settings.uploadThumbnails = true;  // into the remote folder itself
    settings.uploadHires = false;

    const UploadOutcome outcome = RunUpload(settings);
    ASSERT_EQ(outcome.end, End::Done) << outcome.summary.error;
    Tree expected = Prefixed("web photos/", out);
    expected.erase("web photos/readme.txt");
    expected.merge(Tree(thumbs));
    EXPECT_EQ(ReadTree(Remote("upload/photos")), expected);
    EXPECT_EQ(ReadTree(root_.Path()).size(), expected.size());
    EXPECT_EQ(outcome.summary.sent, 6);
    EXPECT_EQ(outcome.summary.skipped, 1);
    EXPECT_EQ(outcome.summary.processed, 7);
    EXPECT_EQ(FtpUploadEndText(outcome.summary),
              "FTP upload has completed.\n\n6 total files transfered\n1 file skipped (not images)");
}

TEST_F(FtpUploadServerTest, RunFailuresEndTheRunWithTheServersReply) {
    const FtpTestUser noMkdir{"visitor", "secret", "elrw"};
    const FtpTestUser noCwd{"wanderer", "secret", "lrwm"};
    WriteFiles(local_ / "out", {"a.jpg"});
    WriteFiles(local_ / "site_1", {"index.htm"});
    std::filesystem::create_directories(Remote("existing"));
    StartServer({{kFtpUser, noMkdir, noCwd}});
    struct Case {
        const char* name;
        FtpUploadJob settings;
        const char* error;
        const char* reply;
    };
    FtpUploadJob wrongPassword = ImageSettings("", {kFtpUser.name, "wrong"});
    wrongPassword.uploadWebPhotos = true;
    FtpUploadJob refusedPort = wrongPassword;
    refusedPort.site = "127.0.0.1:" + std::to_string(test::RefusedPort());
    refusedPort.password = kFtpUser.password;
    FtpUploadJob websiteFolder = Settings("/www", noMkdir);
    websiteFolder.outputFolder = local_.Path();
    websiteFolder.websiteFolder = "site_1";
    FtpUploadJob remoteFolder = ImageSettings("", noMkdir);
    remoteFolder.uploadWebPhotos = true;
    remoteFolder.remoteFolder = "upload";
    FtpUploadJob nestedFolder = remoteFolder;
    nestedFolder.remoteFolder = "existing/upload";
    FtpUploadJob uncreatedFolder = ImageSettings("", noCwd);
    uncreatedFolder.uploadWebPhotos = true;
    uncreatedFolder.remoteFolder = "upload";
    FtpUploadJob subFolder = ImageSettings("", noMkdir);
    subFolder.uploadWebPhotos = true;
    subFolder.webPhotosName = "images";
    const Case cases[] = {
        {"wrong password", wrongPassword, "FTP Error: Could not connect to ftp site.", "530 "},
        {"refused port", refusedPort, "FTP Error: Could not connect to ftp site.", "The server could not be reached."},
        {"site folder", websiteFolder, "FTP Error: Connected to server but could not find or create directory.", "550 "},
        {"remote folder", remoteFolder, "FTP Error: Could not create 'Remote Destination Folder'.", "550 "},
        {"second level", nestedFolder, "FTP Error: Could not create 'Remote Destination Folder'.", "550 "},
        {"created, not entered", uncreatedFolder, "FTP Error: Could not switch to 'Remote Destination Folder'.", "550 "},
        {"sub-folder", subFolder, "FTP Error: Could not create 'Web Photos Folder'.", "550 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UploadOutcome outcome = RunUpload(c.settings);
        EXPECT_EQ(outcome.end, End::Error);
        EXPECT_EQ(outcome.summary.error.rfind(std::string(c.error) + "\n\n" + c.reply, 0), 0u) << outcome.summary.error;
        EXPECT_EQ(FtpUploadEndText(outcome.summary), outcome.summary.error + "\n\n1 file not sent (the run ended first)");
        EXPECT_EQ(outcome.summary.sent, 0);
    }
    EXPECT_TRUE(ReadTree(root_.Path()).empty());
}

TEST_F(FtpUploadServerTest, RefusedFilesAreCountedAndNamedAndTheRunGoesOn) {
    const FtpTestUser noStore{"visitor", "secret", "elrm"};
    WriteFiles(local_ / "out", {"a.jpg", "b.png", "notes.txt"});
    StartServer({{noStore}});
    FtpUploadJob settings = ImageSettings("", noStore);
    settings.uploadWebPhotos = true;

    const UploadOutcome outcome = RunUpload(settings);
    ASSERT_EQ(outcome.end, End::Done) << outcome.summary.error;
    EXPECT_EQ(outcome.summary.sent, 0);
    EXPECT_EQ(outcome.summary.failed, 2);
    EXPECT_EQ(outcome.summary.skipped, 1);
    ASSERT_EQ(outcome.files.size(), 3u);
    EXPECT_EQ(outcome.files[0].outcome, FtpFileOutcome::Failed);
    EXPECT_EQ(outcome.files[0].reason.rfind("550 ", 0), 0u) << outcome.files[0].reason;
    EXPECT_EQ(outcome.files[2].outcome, FtpFileOutcome::Skipped);
    const std::string text = FtpUploadEndText(outcome.summary);
    EXPECT_EQ(text.rfind("FTP upload finished with 2 failures.\n\n0 total files transfered\n1 file skipped (not images)\n\n"
                         "2 files failed:\nout/a.jpg: 550 ", 0),
              0u) << text;
    EXPECT_NE(text.find("\nout/b.png: 550 "), std::string::npos) << text;
    EXPECT_TRUE(ReadTree(root_.Path()).empty());
}

// A name the server cannot take fails alone, named with why; the files around it arrive and
// the run ends as finished with a failure, never as a lost connection. Each control character
// is its own case: the tab is the one users meet.
TEST_F(FtpUploadServerTest, AControlCharacterInANameFailsThatFileAloneAndTheRestArrives) {
    StartServer();
    for (const char* awkward : {"b\t2.jpg", "b\x01.jpg", "b\x7f.jpg", "b\x1b[1m.jpg", "b\xc2\x85.jpg", "b\r.jpg"}) {
        SCOPED_TRACE(EscapeControlCharacters(awkward));
        const Tree sendable = WriteFiles(local_ / "out", {"a1.jpg", "c3.jpg"});
        WriteFile(local_ / (std::string("out/") + awkward), "awkward");
        FtpUploadJob settings = ImageSettings();
        settings.uploadWebPhotos = true;

        const UploadOutcome outcome = RunUpload(settings);
        ASSERT_EQ(outcome.end, End::Done) << outcome.summary.error;
        EXPECT_EQ(outcome.summary.sent, 2);
        EXPECT_EQ(outcome.summary.failed, 1);
        EXPECT_EQ(outcome.summary.processed, 3);
        EXPECT_EQ(ReadTree(root_.Path()), sendable);
        ASSERT_EQ(outcome.summary.failures.size(), 1u);
        EXPECT_EQ(outcome.summary.failures[0].localPath, local_ / (std::string("out/") + awkward));
        EXPECT_EQ(outcome.summary.failures[0].reason,
                  "The name holds a control character (such as a tab or a line break), which an FTP server cannot take.");
        const std::string text = FtpUploadEndText(outcome.summary);
        EXPECT_EQ(text.rfind("FTP upload finished with 1 failure.\n\n2 total files transfered\n\n1 file failed:\nout/b", 0), 0u)
            << text;
        EXPECT_EQ(text.find("lost"), std::string::npos) << text;
        std::filesystem::remove_all(local_ / "out");
        std::filesystem::remove_all(root_.Path());
        std::filesystem::create_directories(root_.Path());
    }
}

// Photos and their thumbnails share names: aimed at one remote folder, the thumbnails would
// replace the photos there. Every spelling of one folder is refused before connecting, naming
// the two fields, and the server is left as it was; folders whose names do not meet go.
TEST_F(FtpUploadServerTest, TwoFoldersThatWouldReplaceEachOthersFilesAreRefusedBeforeConnecting) {
    WriteFiles(local_ / "out", {"a.jpg", "b.jpg", "notes.txt"});
    WriteFiles(local_ / "thumbs", {"a.jpg", "b.jpg"});
    WriteFiles(local_ / "hires", {"a.jpg"});
    std::filesystem::create_directories(Remote("upload"));
    WriteFile(Remote("upload/a.jpg"), "the photo already there");
    StartServer();
    struct Case {
        const char* remoteFolder;
        const char* webPhotosName;
        const char* thumbnailsName;
        bool hires;  // "Upload HiRes Photos" ticked too, into the web photos' folder
        const char* fields;
    };
    const Case cases[] = {
        {"upload", "", "", false, "\"Upload Images\" and \"Upload Thumbnails\""},
        {"upload", "big", "big", false, "\"Upload Images\" and \"Upload Thumbnails\""},
        {"", "upload/", "./upload", false, "\"Upload Images\" and \"Upload Thumbnails\""},
        {"upload\\x", "..", "../x/..", false, "\"Upload Images\" and \"Upload Thumbnails\""},
        {"", "/upload", "/upload//", false, "\"Upload Images\" and \"Upload Thumbnails\""},
        {"upload", "", "small", true, "\"Upload Images\" and \"Upload HiRes Photos\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.webPhotosName) + " | " + c.thumbnailsName);
        FtpUploadJob settings = ImageSettings();
        settings.remoteFolder = c.remoteFolder;
        settings.uploadWebPhotos = settings.uploadThumbnails = true;
        settings.webPhotosName = c.webPhotosName;
        settings.thumbnailsName = c.thumbnailsName;
        settings.uploadHires = c.hires;
        settings.hiresName = c.webPhotosName;
        settings.logFolder = local_.Path();

        const UploadOutcome outcome = RunUpload(settings);
        EXPECT_EQ(outcome.end, End::Error);
        EXPECT_EQ(outcome.summary.error,
                  "FTP Error: " + std::string(c.fields) +
                      " would send their files to the same remote folder, where " + (c.hires ? "1 file" : "2 files") +
                      " of one would replace the file of the same name of the other (a.jpg" + (c.hires ? "" : " and others") +
                      "). Nothing was sent: give them different Destination Sub Folder Names.");
        EXPECT_EQ(outcome.summary.sent + outcome.summary.processed, 0);
        EXPECT_TRUE(outcome.files.empty());
    }
    EXPECT_EQ(ReadTree(root_.Path()), (Tree{{"upload/a.jpg", "the photo already there"}}));
    EXPECT_TRUE(server_->Stop().empty()) << "the server saw a login";

    // Bitmap thumbnails share no name with the photos: one folder holds both, nothing replaced.
    std::filesystem::remove_all(local_ / "thumbs");
    const Tree thumbs = WriteFiles(local_ / "thumbs", {"a.bmp", "b.bmp"});
    StartServer();
    FtpUploadJob settings = ImageSettings();
    settings.remoteFolder = "upload";
    settings.uploadWebPhotos = settings.uploadThumbnails = true;
    const UploadOutcome outcome = RunUpload(settings);
    ASSERT_EQ(outcome.end, End::Done) << outcome.summary.error;
    EXPECT_EQ(outcome.summary.sent, 4);
    EXPECT_EQ(ReadFile(Remote("upload/a.bmp")), thumbs.at("a.bmp"));
    EXPECT_NE(ReadFile(Remote("upload/a.jpg")), "the photo already there");
}

// The log tells of the last run only: the files a lost connection left unsent are counted and
// named in it, and a later run with nothing to log removes it.
TEST_F(FtpUploadServerTest, TheLogNamesTheFilesNeverSentAndGoesWithACleanRun) {
    WriteFiles(local_ / "out", {"a.jpg", "c.jpg", "d.jpg"});
    WriteFile(local_ / "out/big.jpg", std::string(16 << 20, 'x'));
    StartServer(test::CuttingServer(FtpTestServerOptions::Cut::EndServer));
    FtpUploadJob settings = ImageSettings();
    settings.uploadWebPhotos = true;
    settings.logFolder = local_.Path();

    const UploadOutcome lost = RunUpload(settings);
    ASSERT_EQ(lost.end, End::Error);
    // a.jpg went, big.jpg broke off; c.jpg could not log in again, so neither it nor d.jpg was
    // ever tried: both are not sent, neither failed.
    ASSERT_EQ(lost.summary.total - lost.summary.processed, 2);
    EXPECT_EQ(lost.summary.failed, 1);
    const std::string log = local_ / kFtpFailureLogName;
    EXPECT_EQ(lost.summary.failureLog, log);
    StringList lines;
    Tokenize(ReadFile(log), lines, TokenizeMode::Lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(": 1 of 4 files failed, 2 not sent (the run ended first)."), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind(local_ / "out/big.jpg: The connection broke off", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], local_ / "out/c.jpg: not sent: the run ended first (FTP Error: The connection to the FTP site "
                                 "was lost after 1 file was sent.)");
    EXPECT_EQ(lines[3], local_ / "out/d.jpg: not sent: the run ended first (FTP Error: The connection to the FTP site "
                                 "was lost after 1 file was sent.)");
    EXPECT_EQ(ReadFile(log).find(kFtpUser.password), std::string::npos);
    server_->Stop();

    std::filesystem::remove(local_ / "out/big.jpg");
    StartServer();
    settings.site = server_->Site();
    const UploadOutcome clean = RunUpload(settings);
    ASSERT_EQ(clean.end, End::Done) << clean.summary.error;
    EXPECT_EQ(clean.summary.sent, 3);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(FtpUploadEndText(clean.summary), "FTP upload has completed.\n\n3 total files transfered");

    // A run that never connects sends nothing: its log lists every file as not sent.
    settings.site = "127.0.0.1:" + std::to_string(test::RefusedPort());
    const UploadOutcome refused = RunUpload(settings);
    ASSERT_EQ(refused.end, End::Error);
    Tokenize(ReadFile(log), lines = {}, TokenizeMode::Lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(": 0 of 3 files failed, 3 not sent (the run ended first)."), std::string::npos) << lines[0];
    const std::string text = FtpUploadEndText(refused.summary);
    EXPECT_EQ(text.substr(text.rfind("\n\n")), "\n\nThe files not sent are listed in " + log) << text;

    // A clean run that cannot remove the earlier log says so rather than leave it as current.
    std::filesystem::remove(log);
    std::filesystem::create_directories(log + "/kept");
    settings.site = server_->Site();
    const std::string cleanText = FtpUploadEndText(RunUpload(settings).summary);
    EXPECT_EQ(cleanText.rfind("FTP upload has completed.\n\n3 total files transfered\n\nThe log of an earlier upload could "
                              "not be removed: cannot remove " + log + ": ", 0), 0u) << cleanText;
}

// Lines of `text` from the one after `heading` to the one before `end`.
StringList LinesBetween(const std::string& text, const std::string& heading, const std::string& end) {
    StringList lines;
    Tokenize(text, lines, TokenizeMode::Lines);
    const auto first = std::find(lines.begin(), lines.end(), heading);
    const auto last = std::find(first, lines.end(), end);
    if (first == lines.end() || last == lines.end()) return {};
    return StringList(first + 1, last);
}

TEST_F(FtpUploadServerTest, ManyFailuresNameTwentyAndTheLogListsThemAll) {
    const FtpTestUser noStore{"visitor", "secret", "elrm"};
    StringList names;
    for (int i = 0; i < 60; ++i) names.push_back(Format("photo %02d.jpg", i));
    names.push_back("line\nbreak.jpg");  // refused by the client, and escaped wherever it is named
    WriteFiles(local_ / "out", names);
    StartServer({{noStore}});
    FtpUploadJob settings = ImageSettings("", noStore);
    settings.uploadWebPhotos = true;
    settings.logFolder = local_.Path();

    const UploadOutcome outcome = RunUpload(settings);
    ASSERT_EQ(outcome.end, End::Done) << outcome.summary.error;
    EXPECT_EQ(outcome.summary.failed, 61);
    const std::string log = local_ / kFtpFailureLogName;
    EXPECT_EQ(outcome.summary.failureLog, log);

    const std::string text = FtpUploadEndText(outcome.summary);
    const StringList shown = LinesBetween(text, "61 files failed:", "and 41 more");
    ASSERT_EQ(shown.size(), kFtpFailuresShown) << text;
    EXPECT_EQ(shown[0].rfind("out/line\\nbreak.jpg: The name holds a control character", 0), 0u) << shown[0];
    EXPECT_EQ(shown[1].rfind("out/photo 00.jpg: 550 ", 0), 0u) << shown[1];
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "The full list is in " + log);

    StringList logLines;
    Tokenize(ReadFile(log), logLines, TokenizeMode::Lines);
    ASSERT_EQ(logLines.size(), 62u);
    EXPECT_EQ(logLines[0].rfind("FTP upload to 127.0.0.1 on ", 0), 0u) << logLines[0];
    EXPECT_NE(logLines[0].find(": 61 of 61 files failed."), std::string::npos) << logLines[0];
    EXPECT_EQ(logLines[1], local_ / "out/line\\nbreak.jpg: The name holds a control character (such as a tab or a line "
                                    "break), which an FTP server cannot take.");
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(logLines[i + 2].rfind(local_ / ("out/" + names[i]) + ": 550 ", 0), 0u) << logLines[i + 2];
    }
    // The password never reaches the log.
    EXPECT_EQ(ReadFile(log).find(noStore.password), std::string::npos);
}

TEST_F(FtpUploadServerTest, ALogThatCannotBeWrittenIsSaidAndNoneIsWrittenWithoutFailures) {
    const FtpTestUser noStore{"visitor", "secret", "elrm"};
    WriteFiles(local_ / "out", {"a.jpg"});
    WriteFile(local_ / "not a folder", "");
    StartServer({{kFtpUser, noStore}});
    FtpUploadJob settings = ImageSettings("", noStore);
    settings.uploadWebPhotos = true;
    settings.logFolder = local_ / "not a folder";

    const UploadOutcome refused = RunUpload(settings);
    EXPECT_EQ(refused.summary.failed, 1);
    EXPECT_EQ(refused.summary.failureLog, "");
    const std::string text = FtpUploadEndText(refused.summary);
    EXPECT_NE(text.find("\n\nThe full list could not be written: "), std::string::npos) << text;
    EXPECT_EQ(text.find("The full list is in"), std::string::npos) << text;

    settings = ImageSettings();
    settings.uploadWebPhotos = true;
    settings.logFolder = local_.Path();
    const UploadOutcome sent = RunUpload(settings);
    EXPECT_EQ(sent.summary.sent, 1);
    EXPECT_EQ(sent.summary.failureLog, "");
    EXPECT_FALSE(std::filesystem::exists(local_ / kFtpFailureLogName));
}

// The server cuts the connection while big.jpg is on its way. Where it still answers, the run
// logs in again, removes the incomplete copy and goes on; where it is gone, the run ends as a
// lost connection after the files sent, and the copy it could not remove is named.
TEST_F(FtpUploadServerTest, AConnectionCutMidFileFailsItAndAServerThatIsGoneEndsTheRun) {
    struct Case {
        const char* name;
        FtpTestServerOptions::Cut cut;
        End end;
        int sent;
        int failed;
        const char* copy;  // what the failure says of big.jpg's copy
    };
    const Case cases[] = {
        {"dropped", FtpTestServerOptions::Cut::DropSession, End::Done, 3,
         1, "The incomplete copy '/big.jpg' was removed from the server."},
        {"server gone", FtpTestServerOptions::Cut::EndServer, End::Error, 1,
         1, "An incomplete copy '/big.jpg' is left on the server."},
    };
    const Tree small = WriteFiles(local_ / "out", {"a.jpg", "c.jpg", "d.jpg"});
    WriteFile(local_ / "out/big.jpg", std::string(16 << 20, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer(test::CuttingServer(c.cut));
        FtpUploadJob settings = ImageSettings();
        settings.uploadWebPhotos = true;

        const UploadOutcome outcome = RunUpload(settings);
        EXPECT_EQ(outcome.end, c.end) << outcome.summary.error;
        EXPECT_EQ(outcome.summary.sent, c.sent);
        EXPECT_EQ(outcome.summary.failed, c.failed);
        ASSERT_GE(outcome.summary.failures.size(), 1u);
        const std::string& reason = outcome.summary.failures[0].reason;
        EXPECT_EQ(reason, std::string("The connection broke off during the transfer. ") + c.copy);
        const std::string text = FtpUploadEndText(outcome.summary);
        if (c.cut == FtpTestServerOptions::Cut::EndServer) {
            // The library's words never reach the box; the file that could not log in again
            // was never tried, so it is not sent, not failed.
            EXPECT_EQ(text.rfind("FTP Error: The connection to the FTP site was lost after 1 file was sent.\n\n"
                                 "The server could not be reached.\n\n", 0), 0u) << text;
            EXPECT_NE(text.find("\n\n2 files not sent (the run ended first)\n\n1 file failed:\nout/big.jpg: "), std::string::npos)
                << text;
            for (const char* library : {"Couldn't", "Failed to connect", "errno"}) {
                EXPECT_EQ(text.find(library), std::string::npos) << text;
            }
            EXPECT_EQ(ReadFile(Remote("a.jpg")), small.at("a.jpg"));
        } else {
            EXPECT_EQ(text.rfind("FTP upload finished with 1 failure.\n\n3 total files transfered\n\n1 file failed:\nout/big.jpg: "
                                 "The connection broke off", 0), 0u) << text;
            EXPECT_EQ(ReadTree(root_.Path()), small);
        }
        server_->Stop();
        std::filesystem::remove_all(root_.Path());
        std::filesystem::create_directories(root_.Path());
    }
}

TEST_F(FtpUploadServerTest, NothingToSendIsSaidWithoutConnecting) {
    std::filesystem::create_directories(local_ / "out");
    FtpUploadJob settings = ImageSettings();
    settings.site = "127.0.0.1:" + std::to_string(test::RefusedPort());
    settings.uploadWebPhotos = true;
    settings.uploadHires = true;  // a folder that does not exist lists nothing
    const UploadOutcome images = RunUpload(settings);
    EXPECT_EQ(images.end, End::Done);
    EXPECT_TRUE(images.summary.nothingToSend);
    EXPECT_EQ(FtpUploadEndText(images.summary), "Nothing to send: the chosen folders hold no files.");

    settings.uploadWebPhotos = settings.uploadHires = false;
    WriteFiles(local_ / "out", {"a.jpg"});
    EXPECT_TRUE(RunUpload(settings).summary.nothingToSend);
}

TEST_F(FtpUploadServerTest, StopEndsAThrottledTransferPromptlyAndRemovesItsPartialCopy) {
    std::filesystem::create_directories(local_ / "out");
    WriteFile(local_ / "out/big.jpg", std::string(8 << 20, 'x'));
    WriteFile(local_ / "out/later.jpg", "never sent");
    StartServer({{kFtpUser}, false, /*throttle=*/65536});
    FtpUploadJob settings = ImageSettings();
    settings.uploadWebPhotos = true;

    const UploadOutcome outcome = RunUpload(
        settings,
        [&](WorkerId worker) {
            // The server has opened big.jpg: from here a copy stands under its final name.
            EXPECT_EQ(server_->NextEvent(), "login " + kFtpUser.name);
            EXPECT_EQ(server_->NextEvent(), "storing " + Remote("big.jpg"));
            ProgramWorkers().RequestStop(worker);
        },
        2000);
    ASSERT_EQ(outcome.end, End::Done) << outcome.summary.error;
    EXPECT_TRUE(outcome.summary.stopped);
    EXPECT_EQ(outcome.summary.processed, 1);
    EXPECT_EQ(outcome.summary.sent, 0);
    EXPECT_EQ(outcome.summary.failed, 1);
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_EQ(outcome.files[0].reason, "Stopped. The incomplete copy '/big.jpg' was removed from the server.");
    EXPECT_EQ(FtpUploadEndText(outcome.summary),
              "FTP upload has been stopped.\n\n0 files transfered\n1 file not sent (the run ended first)\n\n1 file failed:\n"
              "out/big.jpg: Stopped. The incomplete copy '/big.jpg' was removed from the server.");
    EXPECT_TRUE(ReadTree(root_.Path()).empty());
}

TEST_F(FtpUploadServerTest, StopAfterTheLastByteArrivedLeavesTheFileAndReportsItSent) {
    const Tree out = WriteFiles(local_ / "out", {"first.jpg", "second.jpg"});
    // The server holds its final reply on first.jpg well past curl's one-second look at a stop.
    FtpTestServerOptions options{{kFtpUser}};
    options.holdFinalReply = 1500;
    StartServer(options);
    FtpUploadJob settings = ImageSettings();
    settings.uploadWebPhotos = true;

    const UploadOutcome outcome = RunUpload(settings, [&](WorkerId worker) {
        EXPECT_EQ(server_->NextEvent(), "login " + kFtpUser.name);
        EXPECT_EQ(server_->NextEvent(), "storing " + Remote("first.jpg"));
        EXPECT_EQ(server_->NextEvent(), "arrived " + Remote("first.jpg"));
        ProgramWorkers().RequestStop(worker);
    });
    ASSERT_EQ(outcome.end, End::Done) << outcome.summary.error;
    EXPECT_TRUE(outcome.summary.stopped);
    EXPECT_EQ(outcome.summary.sent, 1);
    EXPECT_EQ(outcome.summary.failed, 0);
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_EQ(outcome.files[0].outcome, FtpFileOutcome::Sent);
    EXPECT_EQ(ReadTree(root_.Path()), (Tree{{"first.jpg", out.at("first.jpg")}}));
    EXPECT_EQ(FtpUploadEndText(outcome.summary),
              "FTP upload has been stopped.\n\n1 file transfered\n1 file not sent (the run ended first)");
}

TEST_F(FtpUploadServerTest, NestedRemoteFoldersAreCreatedLevelByLevel) {
    const Tree out = WriteFiles(local_ / "out", {"a.jpg"});
    const Tree thumbs = WriteFiles(local_ / "thumbs", {"t.jpg"});
    std::filesystem::create_directories(Remote("kept/half"));
    StartServer();
    struct Case {
        const char* remoteFolder;
        const char* webPhotosName;
        const char* thumbnailsName;
        const char* photosAt;  // where out/ lands, relative to the server's root
        const char* thumbsAt;
    };
    const Case cases[] = {
        {"gallery/2024", "", "", "gallery/2024", "gallery/2024"},
        {"trip\\day 1", "", "", "trip/day 1", "trip/day 1"},
        {"kept/half/new", "", "", "kept/half/new", "kept/half/new"},
        {"/absent/root/path", "", "", "absent/root/path", "absent/root/path"},
        // A nested sub-folder, then the next one beside it: the way back is the remote folder.
        {"site", "photos/large", "small", "site/photos/large", "site/small"},
        {"", "web//big/", "", "web/big", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remoteFolder);
        FtpUploadJob settings = ImageSettings();
        settings.remoteFolder = c.remoteFolder;
        settings.uploadWebPhotos = true;
        settings.webPhotosName = c.webPhotosName;
        settings.uploadThumbnails = true;
        settings.thumbnailsName = c.thumbnailsName;
        const UploadOutcome outcome = RunUpload(settings);
        ASSERT_EQ(outcome.end, End::Done) << outcome.summary.error;
        EXPECT_EQ(outcome.summary.sent, 2);
        const std::string photosAt = c.photosAt;
        const std::string thumbsAt = c.thumbsAt;
        EXPECT_EQ(ReadFile(Remote(photosAt.empty() ? "a.jpg" : photosAt + "/a.jpg")), out.at("a.jpg"));
        EXPECT_EQ(ReadFile(Remote(thumbsAt.empty() ? "t.jpg" : thumbsAt + "/t.jpg")), thumbs.at("t.jpg"));
    }
}

TEST(FtpUploadEndTextTest, HeadsTheTextWithWhatHappenedAndCountsInWords) {
    struct Counts {
        int sent = 0;
        int failed = 0;
        int skipped = 0;
        int notReached = 0;
        bool stopped = false;
        const char* error = "";
        const char* log = "";
        const char* logError = "";
    };
    const auto summary = [](const Counts& counts) {
        FtpUploadSummary result;
        result.sent = counts.sent;
        result.failed = counts.failed;
        result.skipped = counts.skipped;
        result.processed = counts.sent + counts.failed + counts.skipped;
        result.total = result.processed + counts.notReached;
        result.stopped = counts.stopped;
        result.error = counts.error;
        result.failureLog = counts.log;
        result.failureLogError = counts.logError;
        for (int i = 0; i < counts.failed; ++i) {
            const std::string name = Format("f%d.jpg", i);
            result.failures.push_back({"/pics/out/" + name, "/" + name, "550 No."});
        }
        return result;
    };
    FtpUploadSummary nothing;
    nothing.nothingToSend = true;
    std::string twentyShown;
    for (int i = 0; i < 20; ++i) twentyShown += Format("\nout/f%d.jpg: 550 No.", i);
    struct Case {
        const char* name;
        FtpUploadSummary summary;
        std::string text;
    };
    const Case cases[] = {
        {"one sent", summary({.sent = 1}), "FTP upload has completed.\n\n1 total file transfered"},
        {"two sent", summary({.sent = 2}), "FTP upload has completed.\n\n2 total files transfered"},
        {"one failure", summary({.sent = 3, .failed = 1, .log = "/pics/upload-failures.txt"}),
         "FTP upload finished with 1 failure.\n\n3 total files transfered\n\n1 file failed:\nout/f0.jpg: 550 No.\n\n"
         "The full list is in /pics/upload-failures.txt"},
        {"failures and a skip", summary({.sent = 1, .failed = 2, .skipped = 1}),
         "FTP upload finished with 2 failures.\n\n1 total file transfered\n1 file skipped (not images)\n\n2 files failed:\n"
         "out/f0.jpg: 550 No.\nout/f1.jpg: 550 No."},
        {"more failures than shown", summary({.failed = 21, .log = "/pics/upload-failures.txt"}),
         "FTP upload finished with 21 failures.\n\n0 total files transfered\n\n21 files failed:" + twentyShown +
             "\nand 1 more\n\nThe full list is in /pics/upload-failures.txt"},
        {"log not written", summary({.failed = 1, .logError = "cannot create a file beside /pics/x: No space"}),
         "FTP upload finished with 1 failure.\n\n0 total files transfered\n\n1 file failed:\nout/f0.jpg: 550 No.\n\n"
         "The full list could not be written: cannot create a file beside /pics/x: No space"},
        {"skips only", summary({.skipped = 2}), "FTP upload has completed.\n\n0 total files transfered\n2 files skipped (not images)"},
        {"stopped", summary({.sent = 1, .notReached = 3, .stopped = true}),
         "FTP upload has been stopped.\n\n1 file transfered\n3 files not sent (the run ended first)"},
        {"stopped in a file", summary({.sent = 2, .failed = 1, .stopped = true}),
         "FTP upload has been stopped.\n\n2 files transfered\n\n1 file failed:\nout/f0.jpg: 550 No."},
        {"error", summary({.failed = 1, .notReached = 1, .error = "FTP Error: Could not connect to ftp site.\n\n421 Gone."}),
         "FTP Error: Could not connect to ftp site.\n\n421 Gone.\n\n1 file not sent (the run ended first)\n\n"
         "1 file failed:\nout/f0.jpg: 550 No."},
        {"nothing to send", nothing, "Nothing to send: the chosen folders hold no files."},
        {"stopped, the rest in the log", summary({.sent = 1, .notReached = 2, .stopped = true, .log = "/pics/upload-failures.txt"}),
         "FTP upload has been stopped.\n\n1 file transfered\n2 files not sent (the run ended first)\n\n"
         "The files not sent are listed in /pics/upload-failures.txt"},
        {"ended early, no log", summary({.notReached = 2, .error = "FTP Error: Could not connect to ftp site.", .logError = "No space"}),
         "FTP Error: Could not connect to ftp site.\n\n2 files not sent (the run ended first)\n\n"
         "The list of the files not sent could not be written: No space"},
        {"an earlier log left", summary({.sent = 1, .logError = "cannot remove /pics/upload-failures.txt: Is a directory"}),
         "FTP upload has completed.\n\n1 total file transfered\n\n"
         "The log of an earlier upload could not be removed: cannot remove /pics/upload-failures.txt: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FtpUploadEndText(c.summary), c.text);
    }
}

}  // namespace
}  // namespace kelvara
