// The package dialog while its jobs run on a worker: what is enabled, the progress it shows,
// the box each job ends with, and a stop or a close in the middle of the work.
#include "publishing/PackageDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>

#include <future>
#include <memory>

#include "platform/qt/Channel.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "publishing/PackageWorker.h"
#include "tests/publishing/JpegTestPhotos.h"
#include "tests/publishing/PublishingTestSupport.h"

namespace kelvara {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr const char* kDate = "03-07-2006";

std::string GreyJpeg() {
    QImage photo(32, 24, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    return test::EncodedPhoto(photo);
}

class PackageDialogTest : public ::testing::Test {
protected:
    PackageDialogTest() {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteFile(folder_ / name, GreyJpeg());
        dialog_.outputFolder = folder_.Path();
        dialog_.date = kDate;
        dialog_.program = test::SmallPlayer();
        dialog_.show();
    }

    void Press(int id) { FindControlAs<QAbstractButton>(&dialog_, id)->click(); }
    bool Enabled(int id) { return FindControl(&dialog_, id)->isEnabled(); }
    std::string LastBox() const { return fakes_.messageBoxes.shown.empty() ? "" : fakes_.messageBoxes.shown.back().text; }
    void WaitForTheEnd() {
        test::ProcessEventsWhile([this] { return dialog_.Busy(); });
    }

    // Makes the next job's player lookup wait until the returned promise is kept, so the job
    // is certainly still running while the test acts on the dialog.
    std::promise<void> HoldTheNextJob() {
        std::promise<void> release;
        auto released = release.get_future().share();
        dialog_.program = [released, player = test::SmallPlayer()](const ResourceId& type, const ResourceId& name) {
            released.wait();
            return player(type, name);
        };
        return release;
    }

    TempDir folder_;
    FakeServices fakes_;
    PackageDialog dialog_;
};

TEST(PackageDialogControlsTest, OnlyStopWhileAJobRunsAndOnlyUntilItIsPressed) {
    const struct {
        bool busy, stopRequested, websiteCommand;
        bool create, website, stop;
    } cases[] = {
        {false, false, true, true, true, false},
        {false, false, false, true, false, false},
        {true, false, true, false, false, true},
        {true, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        const PackageControlStates states = DecidePackageControls(c.busy, c.stopRequested, c.websiteCommand);
        EXPECT_EQ(states.create, c.create) << c.busy << c.stopRequested << c.websiteCommand;
        EXPECT_EQ(states.website, c.website) << c.busy << c.stopRequested << c.websiteCommand;
        EXPECT_EQ(states.stop, c.stop) << c.busy << c.stopRequested << c.websiteCommand;
    }
}

// The jobs' messages, posted to the dialog's inbox as a job posts them: each reaches its own
// handler, and what it carries reaches the box.
// The dialog is wide enough for its title bar to show "Generate Photo Package" whole, in
// the bold face title bars use, with room for the bar's icon and buttons.
TEST_F(PackageDialogTest, TheTitleFitsTheDialogsWidth) {
    QFont bold = dialog_.font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(dialog_.windowTitle());
    EXPECT_EQ(dialog_.windowTitle(), QStringLiteral("Generate Photo Package"));
    EXPECT_GE(dialog_.width(), title + 4 * dialog_.fontMetrics().height());
    EXPECT_GE(dialog_.minimumWidth(), title);
}

TEST_F(PackageDialogTest, EachJobMessageReachesItsOwnHandler) {
    dialog_.setWindowTitle(QStringLiteral("Package Photos (2) ."));
    PackageOutcome failed;
    failed.error = "the disk is full";
    WebsiteResult stopped;
    stopped.stopped = true;
    const auto* bar = FindControlAs<QProgressBar>(&dialog_, kPackageProgress);

    Post(dialog_.Handle(), WM_PACKAGE_PROGRESS{2, 3});  // no job: nothing to show
    Post(dialog_.Handle(), WM_PACKAGE_DONE{PackageKind::ScreenSaver, kDate, failed});
    Post(dialog_.Handle(), WM_WEBSITE_DONE{stopped});
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(bar->value(), 0);
    ASSERT_EQ(fakes_.messageBoxes.shown.size(), 2u);
    EXPECT_EQ(fakes_.messageBoxes.shown[0].text, PackageNotCreatedMessage(PackageKind::ScreenSaver, failed));
    EXPECT_EQ(fakes_.messageBoxes.shown[0].type, unsigned{MB_OK | MB_ICONSTOP});
    EXPECT_EQ(fakes_.messageBoxes.shown[1].text, WebsiteOutcomeMessage(stopped));
    EXPECT_EQ(fakes_.messageBoxes.shown[1].type, unsigned{MB_ICONINFORMATION});
    EXPECT_EQ(dialog_.windowTitle(), kPackageDoneCaption);
}

TEST_F(PackageDialogTest, AJobRunsBehindDisabledButtonsAndEndsWithItsBox) {
    std::promise<void> release = HoldTheNextJob();
    fakes_.messageBoxes.answers.push_back(IDNO);
    Press(kCreateSlideShowButton);
    ASSERT_TRUE(dialog_.Busy());
    for (int id : {kCreateZipButton, kCreateScreenSaverButton, kCreateSlideShowButton, kCreateWebsiteButton}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    EXPECT_TRUE(Enabled(kStopPackageButton));
    // A second press starts nothing.
    Press(kCreateZipButton);
    EXPECT_TRUE(fakes_.messageBoxes.shown.empty());

    // The job's progress reaches the bar and the caption; of a burst, the latest is shown.
    const auto* bar = FindControlAs<QProgressBar>(&dialog_, kPackageProgress);
    Post(dialog_.Handle(), WM_PACKAGE_PROGRESS{1, 3});
    Post(dialog_.Handle(), WM_PACKAGE_PROGRESS{2, 3});
    test::ProcessEventsWhile([bar] { return bar->value() <= 0; });
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(bar->text(), "2 of 3 photos");
    EXPECT_EQ(dialog_.windowTitle(), "Package Photos (2) .");

    release.set_value();
    WaitForTheEnd();
    EXPECT_EQ(dialog_.windowTitle(), "Package Photos");
    ASSERT_EQ(fakes_.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(LastBox().rfind("1 file has been created", 0), 0u) << LastBox();
    EXPECT_NE(LastBox().find("holds 3 photos."), std::string::npos) << LastBox();
    EXPECT_EQ(fakes_.messageBoxes.shown[0].type, unsigned{MB_YESNO | MB_ICONQUESTION});
    EXPECT_TRUE(test::PackageResource(folder_ / "slideShow_03-07-2006.exe", 502));
    for (int id : {kCreateZipButton, kCreateScreenSaverButton, kCreateSlideShowButton, kCreateWebsiteButton}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    EXPECT_FALSE(Enabled(kStopPackageButton));
    EXPECT_EQ(bar->value(), 0);

    // An empty file is stored in the archive and named; the box warns.
    WriteFile(folder_ / "d.jpg", "");
    fakes_.messageBoxes.answers.push_back(IDNO);
    Press(kCreateZipButton);
    WaitForTheEnd();
    EXPECT_NE(LastBox().find("holds 4 files.\n\nStored as they are, though no picture was found in them:\nd.jpg: empty file\n"),
              std::string::npos)
        << LastBox();
    EXPECT_EQ(fakes_.messageBoxes.shown.back().type, unsigned{MB_YESNO | MB_ICONWARNING});

    // A failure says so, and creates nothing.
    dialog_.program = test::PlayerLookup({});
    Press(kCreateScreenSaverButton);
    WaitForTheEnd();
    EXPECT_EQ(LastBox().rfind("The screen saver could not be created", 0), 0u) << LastBox();
    EXPECT_EQ(fakes_.messageBoxes.shown.back().type, unsigned{MB_OK | MB_ICONSTOP});
    EXPECT_FALSE(test::FileExists(folder_ / "saver_03-07-2006.scr"));
    EXPECT_TRUE(fakes_.launcher.opened.empty());
}

// Stop and close both reach the job through its stop token; the job ends with nothing written,
// its box says so, and a close takes effect when the end message has come.
TEST_F(PackageDialogTest, AStopOrACloseDuringTheJobWritesNothingAndEndsCleanly) {
    const StringList before = test::FolderEntries(folder_.Path());
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "stopped");
        std::promise<void> release = HoldTheNextJob();
        Press(kCreateScreenSaverButton);
        ASSERT_TRUE(dialog_.Busy());
        if (close) {
            dialog_.reject();
            EXPECT_TRUE(dialog_.isVisible()) << "closed before the job had ended";
        } else {
            Press(kStopPackageButton);
        }
        EXPECT_FALSE(Enabled(kStopPackageButton));
        EXPECT_FALSE(Enabled(kCreateZipButton));
        release.set_value();
        WaitForTheEnd();
        EXPECT_EQ(LastBox(),
                  "The screen saver was stopped after 0 of its 3 files.\n\n"
                  "It was not created: nothing was written to the output directory.");
        EXPECT_EQ(test::FolderEntries(folder_.Path()), before);
        EXPECT_EQ(dialog_.isVisible(), !close);
        EXPECT_TRUE(Enabled(kCreateZipButton));
    }
}

// A dialog that goes while its job runs leaves the job to end by itself: it is asked to
// stop, writes nothing, and its end message finds no window.
TEST_F(PackageDialogTest, ADialogDestroyedDuringTheJobLeavesNothingBehind) {
    auto dialog = std::make_unique<PackageDialog>();
    dialog->outputFolder = folder_.Path();
    dialog->date = kDate;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> asked;
    dialog->program = [released, &asked, player = test::SmallPlayer()](const ResourceId& type, const ResourceId& name) {
        asked.set_value();
        released.wait();
        return player(type, name);
    };
    const StringList before = test::FolderEntries(folder_.Path());
    dialog->OnCreateSlideShow();
    asked.get_future().wait();
    dialog.reset();
    release.set_value();
    ProgramWorkers().JoinAll();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(test::FolderEntries(folder_.Path()), before);
    EXPECT_TRUE(fakes_.messageBoxes.shown.empty());
}

}  // namespace
}  // namespace kelvara
