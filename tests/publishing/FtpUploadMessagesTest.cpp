// What the dialog makes of the upload run's messages, posted to it as the run posts them,
// and the job the dialog makes of its settings.
#include "publishing/FtpUploadDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>

#include "platform/qt/Channel.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "publishing/FtpUploadWorker.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

TEST(FtpUploadMessagesTest, TheDialogShowsProgressAndTheEndOfEitherKind) {
    FakeServices services;
    test::TempDir folder;
    FtpUploadSettings settings;
    FtpUploadDialogWindow dialog(settings, folder / "out", nullptr);
    auto* progress = FindControlAs<QProgressBar>(&dialog, upload_ids::kProgress);
    ASSERT_NE(progress, nullptr);

    Post(dialog.Handle(), WM_FTP_UPLOAD_PROGRESS{42});
    Post(dialog.Handle(), WM_FTP_UPLOAD_FILE{FtpFileOutcome::Failed, "/out/a.jpg", "/site/a.jpg", "550 denied"});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(progress->value(), 42);
    EXPECT_TRUE(services.messageBoxes.shown.empty()) << "a file's report waits for the end";

    FtpUploadSummary done;
    done.total = 3;
    done.processed = 3;
    done.sent = 3;
    FtpUploadSummary error;
    error.error = "login failed";
    Post(dialog.Handle(), WM_FTP_UPLOAD_DONE{done});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(progress->value(), 0);
    Post(dialog.Handle(), WM_FTP_UPLOAD_ERROR{error});
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(services.messageBoxes.shown.size(), 2u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, FtpUploadEndText(done));
    EXPECT_EQ(services.messageBoxes.shown[1].text, FtpUploadEndText(error));
    EXPECT_NE(FtpUploadEndText(done), FtpUploadEndText(error));
}

TEST(FtpUploadMessagesTest, TheJobCarriesEveryStoredValueAndTheTwoFolders) {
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
