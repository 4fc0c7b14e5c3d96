// The main frame with its panes and the hidden Dialog-mode window, joined as the program
// joins them, on the offscreen platform with the fake services and an in-memory registry.
#include "shell/MainFrame.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "controls/FakeHtmlView.h"
#include "controls/ResultsDialog.h"
#include "engine/BatchWorker.h"
#include "forms/ResultPages.h"
#include "forms/RunControl.h"
#include "imaging/RasterImage.h"

#include "forms/ControlIds.h"
#include "forms/FormHooks.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "platform/qt/QtText.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPlacement.h"
#include "shell/Application.h"
#include "publishing/PhotoPackage.h"
#include "shell/PhotoView.h"
#include "shell/ThumbnailGrid.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/SlowFolderSource.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedCurrentUser.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ScopedResource.h"

namespace kelvara::test {
namespace {

class MainFrameTest : public ::testing::Test {
protected:
    MainFrameTest() {
        for (const char* folder : {"Pictures/Start", "Pictures/Trip"}) std::filesystem::create_directories(home / folder);
        frame = std::make_unique<CMainFrame>([this] { return std::vector<DriveNode>{{home.Path(), DriveKind::Fixed}}; },
                                             folders.Lister());
        InstallApplicationHooks(*frame);
        frame->OnCreateClient();
        JoinApplicationWindows(*frame, dialog);
        // As the program starts: the tree's first selection, which the form replaces once.
        SelectFirstTreeNode(*frame);
        frame->show();
    }
    ~MainFrameTest() override {
        frame.reset();
        ApplicationFormHooks() = {};
    }

    // A few photos in the trip folder, which Dialog mode then works on.
    std::string TripWithPhotos() {
        const std::string trip = home / "Pictures/Trip";
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            RasterImage image(32, 24, 24, ImageFormat::Jpeg);
            EXPECT_TRUE(image.SaveFile((trip + "/" + name).c_str(), ImageFormat::Jpeg)) << name;
        }
        Click(frame->Form(), form_ids::kToggle);
        EXPECT_TRUE(dialog.isVisible());
        SetWindowText(FindControl(&dialog, form_ids::kInput), trip);
        return trip;
    }

    // The tree's folder once it has read what it was reading: a typed path is walked as the
    // folders on its way arrive.
    std::string TreeFolder() {
        EXPECT_TRUE(DeliverUntil([&] { return !frame->Tree()->Busy(); }));
        return frame->Tree()->GetItemPath(frame->Tree()->currentItem());
    }
    std::string BrowserFolder() const { return frame->Photos()->View()->Folder(); }
    void Click(QWidget* window, int id) { FindControlAs<QAbstractButton>(window, id)->click(); }
    static bool Enabled(QWidget* window, int id) { return FindControl(window, id)->isEnabled(); }
    static std::string Text(QWidget* window, int id) { return WindowText(FindControl(window, id)); }

    // As the program keeps its windows on the (800 x 600) offscreen screen.
    const std::unique_ptr<QObject> screenKeeper = KeepWindowsOnScreen();
    // Put back after the windows have gone; the application's hooks register the player.
    const ScopedCurrentUser user{RegistryStore::CreateInMemory()};
    const ScopedResource player{kPackagePlayerId, kPackagePlayerId, ResourceProvider{}};
    FakeServices services;
    TemporaryHome home;
    SlowFolderSource folders;
    CLumoDlg dialog;
    std::unique_ptr<CMainFrame> frame;
};

// "browse..." used to change only the edit: the tree and the browser stayed on the old folder.
TEST_F(MainFrameTest, BrowsingForTheInputFolderMovesTheTreeAndTheBrowser) {
    LumoForm* form = frame->Form();
    SetWindowText(FindControl(form, form_ids::kInput), home / "Pictures/Start");
    services.pickers.folderAnswer = home / "Pictures/Trip";
    Click(form, form_ids::kBrowseInput);
    EXPECT_EQ(services.pickers.folderRequests, StringList{home / "Pictures/Start"});
    EXPECT_EQ(WindowText(FindControl(form, form_ids::kInput)), home / "Pictures/Trip");
    EXPECT_EQ(TreeFolder(), home / "Pictures/Trip/");
    EXPECT_EQ(BrowserFolder(), home / "Pictures/Trip/");
    EXPECT_EQ(WindowText(FindControl(form, form_ids::kOutput)), home / "Pictures/Trip/out");

    // A cancelled choice changes nothing.
    services.pickers.folderAnswer.clear();
    Click(form, form_ids::kBrowseInput);
    EXPECT_EQ(TreeFolder(), home / "Pictures/Trip/");
}

// A folder chosen while the folders on its way answer slowly: the form takes it at once, the
// tree and the browser follow when the folders answer, and the window answers meanwhile.
TEST_F(MainFrameTest, AFolderChosenBehindASlowMountIsReachedWhenItAnswers) {
    ASSERT_TRUE(DeliverUntil([&] { return !frame->Tree()->Busy(); }));
    folders.Hold(home / "Pictures");
    services.pickers.folderAnswer = home / "Pictures/Trip";
    Click(frame->Form(), form_ids::kBrowseInput);
    ASSERT_TRUE(DeliverUntilSeen([&] { return folders.Waiting() == 1; }));
    bool answered = false;
    QTimer::singleShot(0, frame.get(), [&] { answered = true; });
    ASSERT_TRUE(DeliverUntil([&] { return answered; }));
    EXPECT_EQ(WindowText(FindControl(frame->Form(), form_ids::kInput)), home / "Pictures/Trip");
    EXPECT_NE(frame->Tree()->GetItemPath(frame->Tree()->currentItem()), home / "Pictures/Trip/");

    folders.Open();
    EXPECT_EQ(TreeFolder(), home / "Pictures/Trip/");
    EXPECT_EQ(BrowserFolder(), home / "Pictures/Trip/");
}

// On the screen this process has: the frame used to need 810 x 596 and its title bar, so on an
// 800 x 600 screen its right edge and title bar lay off the screen and the browser showed a
// strip; at a scale of 1.5 the tree's labels were cut ("Pictu"). The frame opens whole on its
// screen, the browser shows two rows of thumbnails under its toolbar, the form scrolls to its
// last button, and the tree shows its labels whole where the screen leaves room for them and
// the form, a quarter of the width where it does not. (The tree used to open 200 pixels wide
// whatever it showed, cutting a drive's mount point off: the fixture's drive is a long path.)
TEST_F(MainFrameTest, TheFrameFitsTheScreenItOpensOn) {
    QCoreApplication::processEvents();
    const QRect available = frame->screen()->availableGeometry();
    const QRect shown = frame->frameGeometry();
    EXPECT_TRUE(available.contains(shown)) << shown.width() << "x" << shown.height() << " on " << available.width()
                                           << "x" << available.height();

    PhototView* browser = frame->Photos()->View();
    const int twoRows = 2 * (MetricsForThumbSize(kDefaultThumbSize).rowHeight + browser->fontMetrics().lineSpacing());
    // On a tiny screen (800 x 600 at a scale of 2) the form keeps half the height.
    EXPECT_GE(browser->viewport()->height(), std::min(twoRows, frame->height() / 3));

    auto* formPane = qobject_cast<QScrollArea*>(frame->Form()->parentWidget()->parentWidget());
    ASSERT_NE(formPane, nullptr);
    QScrollBar* scroll = formPane->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    QWidget* run = FindControl(frame->Form(), form_ids::kResize);
    const QPoint runBottom = run->mapTo(formPane->viewport(), QPoint(0, run->height()));
    EXPECT_GE(runBottom.y(), 0);
    EXPECT_LE(runBottom.y(), formPane->viewport()->height());

    // The form scrolls across only where the screen is too narrow for it beside the tree's
    // narrowest width.
    if (frame->width() / 4 + frame->Form()->minimumSizeHint().width() + 2 * scroll->sizeHint().width() < frame->width()) {
        EXPECT_EQ(formPane->horizontalScrollBar()->maximum(), 0);
    }
    // The columns share the frame's width less the handle between them.
    auto* columns = qobject_cast<QSplitter*>(frame->Tree()->parentWidget());
    ASSERT_NE(columns, nullptr);
    const int columnsWidth = frame->width() - columns->handleWidth();
    const int roomForTree = columnsWidth - frame->Form()->minimumSizeHint().width() - scroll->sizeHint().width();
    if (roomForTree >= frame->Tree()->PreferredPaneWidth()) {
        EXPECT_GT(frame->Tree()->width(), 200);
        EXPECT_EQ(frame->Tree()->horizontalScrollBar()->maximum(), 0);  // every label shown whole
    } else {
        EXPECT_GE(frame->Tree()->width(), columnsWidth / 4);
    }
}

// The same frame on the screens of common small and scaled displays, each in a child process
// whose offscreen screen has that size (as the program would meet it: Qt reads the scale from
// QT_SCALE_FACTOR).
TEST(MainFrameScreens, TheFrameFitsCommonSmallAndScaledScreens) {
    const struct {
        int width;
        int height;
        const char* scale;
    } screens[] = {
        {1280, 1024, "1"}, {800, 600, "1"}, {1024, 600, "1"}, {1280, 800, "1.5"}, {1366, 768, "1.25"}, {800, 600, "2"},
    };
    const TempDir scratch;
    for (const auto& screen : screens) {
        const std::string config = scratch / Format("screen-%dx%d.json", screen.width, screen.height);
        WriteFile(config, Format(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %d, "height": %d, )"
                                 R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})",
                                 screen.width, screen.height));
        const ProcessResult child =
            RunProcess({"/proc/self/exe", "--gtest_filter=MainFrameTest.TheFrameFitsTheScreenItOpensOn"},
                       {.environment = {"QT_QPA_PLATFORM=offscreen:configfile=" + config,
                                        std::string("QT_SCALE_FACTOR=") + screen.scale}});
        EXPECT_TRUE(child.ExitedWith(0)) << screen.width << "x" << screen.height << " at " << screen.scale << ": "
                                         << child.Describe() << "\n" << child.output;
    }
}

// The windows reach each other only through what the application joined: the title is set
// when the panes are built, and each toggle hands over to the other interface.
TEST_F(MainFrameTest, TheJoinedWindowsHandOverToEachOther) {
    EXPECT_EQ(frame->windowTitle().toStdString().rfind("Kelvara by Norvale Software (", 0), 0u);
    LumoForm* form = frame->Form();
    SetWindowText(FindControl(form, form_ids::kPercent), "37");
    Click(form, form_ids::kToggle);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(WindowText(FindControl(&dialog, form_ids::kPercent)), "37");

    SetWindowText(FindControl(&dialog, form_ids::kInput), home / "Pictures/Trip");
    Click(&dialog, form_ids::kToggle);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(TreeFolder(), home / "Pictures/Trip/");
    EXPECT_EQ(BrowserFolder(), home / "Pictures/Trip/");

    // Closing the frame takes the hidden window down with it.
    Click(form, form_ids::kToggle);
    ASSERT_TRUE(dialog.isVisible());
    frame->close();
    EXPECT_FALSE(dialog.isVisible());
}

// Without a window manager the Dialog-mode window opened 20 pixels above the screen when the
// frame's top was at the screen's: it opens beside the form as far as it can, whole on the
// screen, its frame included.
TEST_F(MainFrameTest, TheDialogModeWindowOpensWholeOnTheScreen) {
    const QRect available = frame->screen()->availableGeometry();
    frame->move(available.topLeft());
    const QPoint form = frame->Form()->mapToGlobal(QPoint(0, 0));
    ASSERT_LT(form.y() - 20, available.top());
    Click(frame->Form(), form_ids::kToggle);
    ASSERT_TRUE(dialog.isVisible());
    const QRect placed = dialog.frameGeometry();
    EXPECT_EQ(placed.top(), available.top());
    EXPECT_EQ(placed.left(), std::min(form.x(), available.left() + available.width() - placed.width()));
    EXPECT_TRUE(available.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                            << placed.height();
}

// Holds every run before its first file until it is asked to stop, or, when it does not heed
// a stop, until released: a worker busy with a file that takes long (a photo enlarged many
// times). A test that fails first still lets it go.
class HeldRuns {
public:
    explicit HeldRuns(bool heedStop = true) {
        g_batchSetUpProbe = [this, heedStop](const JobRecord&) {
            started = true;
            while (!released && !(heedStop && g_batchCancel)) std::this_thread::yield();
            returned = true;
        };
    }
    ~HeldRuns() {
        released = true;
        ProgramWorkers().JoinAll();
        g_batchSetUpProbe = nullptr;
        g_batchCancel = false;
    }
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    std::atomic<bool> returned{false};
};

// A run started in Dialog mode used to be unstoppable: its run button and its toggle were both
// grey. The toggle now leads to the form, which shows the run as running and stops it, and the
// run's end is told once, over the window that is shown.
TEST_F(MainFrameTest, ARunStartedInDialogModeIsStoppedFromTheForm) {
    const std::string trip = TripWithPhotos();
    LumoForm* form = frame->Form();
    HeldRuns held;
    Click(&dialog, form_ids::kResize);
    ASSERT_TRUE(dialog.RunActive());
    EXPECT_FALSE(Enabled(&dialog, form_ids::kResize));
    EXPECT_FALSE(Enabled(&dialog, form_ids::kTestSample));
    ASSERT_TRUE(Enabled(&dialog, form_ids::kToggle));

    Click(&dialog, form_ids::kToggle);
    ASSERT_TRUE(frame->isVisible());
    ASSERT_FALSE(dialog.isVisible());
    EXPECT_EQ(Text(form, form_ids::kResize), "Stop");
    EXPECT_TRUE(Enabled(form, form_ids::kResize));
    // No second run from the form while the other goes on.
    EXPECT_FALSE(Enabled(form, form_ids::kTestSample));
    form->OnTestSample();
    EXPECT_FALSE(form->RunActive());
    EXPECT_EQ(ActiveFormRuns(), 1);

    bool ownerShown = false;
    services.messageBoxes.onShow = [&ownerShown](const FakeMessageBoxes::Shown& box) {
        ownerShown = box.owner && box.owner->isVisible();
    };
    Click(form, form_ids::kResize);
    ASSERT_TRUE(DeliverUntil([this] { return !dialog.RunActive(); }));
    EXPECT_TRUE(held.started);
    EXPECT_EQ(Text(form, form_ids::kResize), "Resize All");
    EXPECT_TRUE(Enabled(form, form_ids::kTestSample));
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, "The run was stopped after 0 of 3 photos.");
    EXPECT_TRUE(ownerShown);
    EXPECT_FALSE(std::filesystem::exists(trip + "/out/a.jpg"));
    // Nothing else was on its way.
    QCoreApplication::processEvents();
    EXPECT_EQ(services.messageBoxes.shown.size(), 1u);
}

// The end of a Dialog-mode run that comes while the form is shown is the form's to tell: its box,
// its question, its results window with the output page. The hidden window shows nothing.
TEST_F(MainFrameTest, ARunOfTheHiddenWindowEndsOverTheShownOne) {
    FakeHtmlViews views;
    const std::string trip = TripWithPhotos();
    Click(&dialog, form_ids::kResize);
    ASSERT_TRUE(dialog.RunActive());
    // Its end message waits for the event loop, so the toggle comes first.
    Click(&dialog, form_ids::kToggle);
    ASSERT_TRUE(frame->isVisible());
    LumoForm* form = frame->Form();
    services.messageBoxes.answers = {IDYES};
    ASSERT_TRUE(DeliverUntil([this, form] { return !dialog.RunActive() && !form->PagePending(); }));

    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, kFinishedQuestionForm);
    EXPECT_EQ(services.messageBoxes.shown[0].owner, form);
    ASSERT_NE(form->ResultsIfCreated(), nullptr);
    EXPECT_TRUE(form->ResultsIfCreated()->isVisible());
    EXPECT_NE(form->ResultsIfCreated()->Html().find(FileUrl(trip + "/out/c.jpg")), std::string::npos);
    EXPECT_TRUE(dialog.ResultsIfCreated() == nullptr || !dialog.ResultsIfCreated()->isVisible());
    EXPECT_EQ(Text(form, form_ids::kResize), "Resize All");
}

// Closing the program during a run used to join the worker with the window still on the screen,
// frozen until the file in hand was done. Now the close asks the run to stop and every window
// of it leaves the screen at once, whichever interface started the run; its end, when the file
// is done, shows nothing.
TEST_F(MainFrameTest, ClosingDuringARunTakesTheWindowsAwayBeforeTheFileInHandIsDone) {
    FakeHtmlViews views;
    const std::string trip = TripWithPhotos();
    LumoForm* form = frame->Form();
    Click(&dialog, form_ids::kToggle);
    for (const bool fromDialog : {false, true}) {
        SCOPED_TRACE(fromDialog);
        HeldRuns held(false);
        BatchHost& runner = fromDialog ? static_cast<BatchHost&>(dialog) : *form;
        SetWindowText(FindControl(form, form_ids::kInput), trip);
        if (fromDialog) {
            Click(form, form_ids::kToggle);
            Click(&dialog, form_ids::kResize);
            Click(&dialog, form_ids::kToggle);
        } else {
            Click(form, form_ids::kResize);
        }
        ASSERT_TRUE(runner.RunActive());
        ASSERT_TRUE(frame->isVisible());
        form->ShowPage("<html><body>earlier</body></html>");
        ASSERT_TRUE(DeliverUntil([&] { return held.started.load(); }));
        services.messageBoxes.shown.clear();

        frame->close();
        EXPECT_FALSE(held.returned);
        EXPECT_FALSE(frame->isVisible());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(form->ResultsIfCreated()->isVisible());
        EXPECT_TRUE(g_batchCancel);
        EXPECT_TRUE(runner.RunActive());

        held.released = true;
        ASSERT_TRUE(DeliverUntil([&] { return !runner.RunActive(); }));
        EXPECT_TRUE(services.messageBoxes.shown.empty());
        EXPECT_FALSE(std::filesystem::exists(trip + "/out/a.jpg"));
        frame->show();
    }
}

// The exit is where the program waits: every window off the screen, then every worker asked to
// stop and joined. Run in a child process, as the program's workers take no new work after.
// What the exit left undone: windows still shown, a worker not waited for.
int EndDuringHeldRun(CMainFrame& frame, CLumoDlg& dialog, const std::string& trip) {
    LumoForm* form = frame.Form();
    FindControlAs<QAbstractButton>(&dialog, form_ids::kToggle)->click();
    SetWindowText(FindControl(form, form_ids::kInput), trip);
    HeldRuns held(false);
    FindControlAs<QAbstractButton>(form, form_ids::kResize)->click();
    form->ShowPage("<html><body>earlier</body></html>");
    if (!DeliverUntil([&] { return held.started.load(); })) return 100;
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.released = true;
    });
    EndProgramWork();
    int failures = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            std::fprintf(stderr, "still shown: %s\n", window->metaObject()->className());
            ++failures;
        }
    }
    if (!held.returned) {
        std::fprintf(stderr, "the exit did not wait for the worker\n");
        ++failures;
    }
    if (ProgramWorkers().RunningCount() != 0) {
        std::fprintf(stderr, "a worker still runs\n");
        ++failures;
    }
    release.join();
    std::fflush(stderr);
    return failures;
}

// The exit is where the program waits: every window off the screen, then every worker asked to
// stop and joined. Run in a child process, as the program's workers take no new work after.
TEST_F(MainFrameTest, TheExitHidesEveryWindowAndJoinsTheRunsWorker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FakeHtmlViews views;
    const std::string trip = TripWithPhotos();
    EXPECT_EXIT(std::_Exit(EndDuringHeldRun(*frame, dialog, trip)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelvara::test
