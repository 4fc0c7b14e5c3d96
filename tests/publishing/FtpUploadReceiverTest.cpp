// The typed edge of the upload run's messages and the job the dialog makes of its settings.
#include "publishing/FtpUploadReceiver.h"

#include <gtest/gtest.h>

#include <memory>

#include "publishing/FtpUploadDialog.h"

namespace kelvara {
namespace {

TEST(FtpUploadReceiverTest, EachMessageReachesItsOwnHandler) {
    std::vector<std::string> calls;
    FtpUploadReceiver receiver;
    receiver.progress = [&](int percent) { calls.push_back("progress " + std::to_string(percent)); };
    receiver.file = [&](FtpFileOutcome outcome, const std::string& local, const std::string& remote,
                        const std::string& reason) {
        calls.push_back("file " + std::to_string(static_cast<int>(outcome)) + " " + local + " " + remote + " " + reason);
    };
    receiver.ended = [&](const FtpUploadSummary& summary) {
        calls.push_back("ended " + std::to_string(summary.sent) + " " + summary.error);
    };

    Message progress;
    progress.id = WM_FTP_UPLOAD_PROGRESS;
    progress.wParam = 42;
    Message file;
    file.id = WM_FTP_UPLOAD_FILE;
    file.wParam = static_cast<WPARAM>(FtpFileOutcome::Failed);
    file.payload = std::make_unique<MessagePayload>(StringList{"/out/a.jpg", "/site/a.jpg", "550 denied"});
    Message done;
    done.id = WM_FTP_UPLOAD_DONE;
    auto summary = std::make_unique<FtpUploadSummary>();
    summary->sent = 3;
    done.payload = std::move(summary);
    Message error;
    error.id = WM_FTP_UPLOAD_ERROR;
    auto failure = std::make_unique<FtpUploadSummary>();
    failure->error = "login failed";
    error.payload = std::move(failure);
    Message bare;  // an end message without its summary says nothing
    bare.id = WM_FTP_UPLOAD_DONE;
    Message other;
    other.id = WM_USER + 7;

    for (Message* message : {&progress, &file, &done, &error, &bare}) EXPECT_TRUE(receiver.Deliver(*message));
    EXPECT_FALSE(receiver.Deliver(other));
    EXPECT_EQ(calls, (std::vector<std::string>{"progress 42", "file 1 /out/a.jpg /site/a.jpg 550 denied", "ended 3 ",
                                               "ended 0 login failed"}));
}

TEST(FtpUploadReceiverTest, TheJobCarriesEveryStoredValueAndTheTwoFolders) {
    FtpUploadSettings settings;
    settings.user = "ann";
    settings.password = "secret";
    settings.site = "ftp.example.com/www";
    settings.uploadWebPhotos = true;
    settings.uploadThumbs = false;
    settings.uploadHires = true;
    settings.uploadWebPhotosFolder = "images";
    settings.uploadThumbsFolder = "small";
    settings.uploadHiresFolder = "big";
    settings.uploadFolder = "a/b";
    settings.siteFolder = "trip_site";
    settings.uploadWebsite = false;
    const FtpUploadJob job = JobFromSettings(settings, "/photos/out", "/photos");
    EXPECT_EQ(job.user, "ann");
    EXPECT_EQ(job.password, "secret");
    EXPECT_EQ(job.site, "ftp.example.com/www");
    EXPECT_EQ(job.port, 21);
    EXPECT_FALSE(job.websiteMode);
    EXPECT_EQ(job.outputFolder, "/photos/out");
    EXPECT_EQ(job.localFolder, "/photos");
    EXPECT_EQ(job.websiteFolder, "trip_site");
    EXPECT_EQ(job.remoteFolder, "a/b");
    EXPECT_TRUE(job.uploadWebPhotos);
    EXPECT_FALSE(job.uploadThumbnails);
    EXPECT_TRUE(job.uploadHires);
    EXPECT_EQ(job.webPhotosName, "images");
    EXPECT_EQ(job.thumbnailsName, "small");
    EXPECT_EQ(job.hiresName, "big");
    EXPECT_EQ(job.notifyWindow, kNoWindow);
}

}  // namespace
}  // namespace kelvara
