#include "shell/PhotoView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QToolBar>

#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/qt/Channel.h"
#include "platform/ui/FakeServices.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/shell/BrowserTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

void WritePng(const std::string& path, int width, int height) {
    RasterImage image(width, height, 24, ImageFormat::Png);
    ASSERT_TRUE(image.HasPixels());
    FillPattern(image);
    ASSERT_TRUE(image.SaveFile(path.c_str(), ImageFormat::Png)) << path;
}

// A folder of `count` pictures 100 x 50 (so 100 x 50 thumbnails, one cell each), shown in a
// view of 400 x 300 pixels.
class PhotoViewTest : public ::testing::Test {
protected:
    void Load(int count) {
        for (int i = 0; i < count; ++i) WritePng(dir / Format("p%02d.png", i), 100, 50);
        view.resize(400, 300);
        view.show();
        view.SetFormHooks({[this](const StringList& files) { resized.push_back(files); }, [this] { ++folderRuns; },
                           [this](const std::string& path) { shown.push_back(path); }});
        view.LoadDirectory(dir.Path());
        ASSERT_TRUE(DeliverUntil([&] { return view.IsLoaded(); }));
        view.LayoutNow();
        ASSERT_EQ(view.ItemCount(), static_cast<std::size_t>(count));
    }

    std::vector<bool> Selected() const {
        std::vector<bool> selected;
        for (std::size_t i = 0; i < view.ItemCount(); ++i) selected.push_back(view.Item(i).selected);
        return selected;
    }

    FakeServices services;
    TempDir dir;
    PhototView view;
    std::vector<StringList> resized;
    int folderRuns = 0;
    StringList shown;
};

TEST_F(PhotoViewTest, ClicksFollowTheSelectRules) {
    Load(4);
    const QPoint a = Centre(view.Item(0));
    const QPoint b = Centre(view.Item(1));
    // In select mode a click on an unselected item makes it current and selected.
    Click(view, a);
    EXPECT_EQ(view.Current(), 0u);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, false, false}));
    Click(view, b);
    EXPECT_EQ(view.Current(), 1u);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, true, false, false}));
    // A click on the selected current item unselects it and leaves no current item.
    Click(view, b);
    EXPECT_EQ(view.Current(), std::nullopt);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, false, false}));
    // Without select mode a click only makes the item current.
    view.OnToggleSelectMode();
    Click(view, Centre(view.Item(2)));
    EXPECT_EQ(view.Current(), 2u);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, false, false}));
    // Empty space takes the current item away and keeps the selection.
    Click(view, QPoint(390, 290));
    EXPECT_EQ(view.Current(), std::nullopt);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, false, false}));
}

TEST_F(PhotoViewTest, ADoubleClickTogglesOnceAndShowsThePhoto) {
    Load(2);
    const QPoint a = Centre(view.Item(1));
    SendMouse(view, QEvent::MouseButtonPress, a);
    SendMouse(view, QEvent::MouseButtonRelease, a);
    SendMouse(view, QEvent::MouseButtonDblClick, a);
    SendMouse(view, QEvent::MouseButtonRelease, a);
    EXPECT_EQ(Selected(), (std::vector<bool>{false, true}));
    EXPECT_EQ(view.Current(), 1u);
    EXPECT_EQ(shown, StringList{dir / "p01.png"});
}

TEST_F(PhotoViewTest, ARubberBandSelectsWhatItTouchesAndKeepsTheCurrentItem) {
    Load(8);
    Click(view, Centre(view.Item(5)));
    ASSERT_EQ(view.Current(), 5u);
    ASSERT_EQ(view.Item(2).rect.top, view.Item(0).rect.top);  // the first row holds 0 to 2
    SendMouse(view, QEvent::MouseButtonPress, QPoint(2, 2));
    SendMouse(view, QEvent::MouseMove, Centre(view.Item(1)));
    SendMouse(view, QEvent::MouseButtonRelease, Centre(view.Item(2)));
    EXPECT_EQ(Selected(), (std::vector<bool>{true, true, true, false, false, true, false, false}));
    // The press beside the items took the current item away; the band changed nothing there.
    EXPECT_EQ(view.Current(), std::nullopt);
}

TEST_F(PhotoViewTest, RightClickMakesCurrentAndOpensTheMenu) {
    Load(3);
    Click(view, Centre(view.Item(0)));
    // Empty space: the menu, and the current item stays.
    Click(view, QPoint(390, 290), Qt::RightButton);
    EXPECT_EQ(view.Current(), 0u);
    ASSERT_NE(view.ContextMenu(), nullptr);
    EXPECT_TRUE(view.ContextMenu()->isVisible());
    view.ContextMenu()->hide();
    Click(view, Centre(view.Item(2)), Qt::RightButton);
    EXPECT_EQ(view.Current(), 2u);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, true}));
    view.ContextMenu()->hide();
    QStringList texts;
    for (QAction* action : view.ContextMenu()->actions()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Resize Selected Only", "Resize All", "", "Select All", "Unselect All", "",
                                  "Properties...", "Preview...", "Print..."}));
}

TEST_F(PhotoViewTest, CommandsReachTheFormAndTheSelection) {
    Load(3);
    Click(view, Centre(view.Item(2)));
    Click(view, Centre(view.Item(0)));
    view.RunViewCommand(PhototView::kResizeSelectedCommand);
    view.RunViewCommand(PhototView::kResizeAllCommand);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0], (StringList{dir / "p00.png", dir / "p02.png"}));
    EXPECT_EQ(folderRuns, 1);
    view.RunViewCommand(PhototView::kMenuSelectAllCommand);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, true, true}));
    view.RunViewCommand(PhototView::kUnselectAllCommand);
    EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false}));
    view.RunViewCommand(PhototView::kPropertiesCommand);
    EXPECT_EQ(services.launcher.properties, StringList{dir / "p00.png"});
}

TEST_F(PhotoViewTest, ScrollStepsAreAPageAndARow) {
    Load(30);
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_EQ(bar->pageStep(), view.viewport()->height());
    EXPECT_EQ(bar->singleStep(), 65);
    EXPECT_GT(bar->maximum(), 0);
    // Zooming is refused while a folder loads, and reloads once it has.
    view.ZoomIn();
    EXPECT_EQ(view.ThumbSize(), 60);
    EXPECT_FALSE(view.IsLoaded());
    view.ZoomIn();
    EXPECT_EQ(view.ThumbSize(), 60);
    ASSERT_TRUE(DeliverUntil([&] { return view.IsLoaded(); }));
    EXPECT_EQ(view.Item(0).Height(), 60);
}

// An empty view says what it is waiting for or why it is empty: a folder that cannot be read
// is not shown as a folder without photos, and the reason goes with the next load.
TEST_F(PhotoViewTest, AnUnreadableFolderSaysSoAndWhy) {
    MakeFolder(dir / "empty");
    WriteFile(dir / "notes.txt", "no folder");
    MakeFolder(dir / "locked");
    WritePng(dir / "locked/inside.png", 20, 20);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    view.resize(400, 300);
    struct Case {
        std::string folder;
        std::string shown;
    };
    std::vector<Case> cases = {
        {dir / "missing", "This folder cannot be read: No such file or directory."},
        {dir / "empty", "No photos in selected directory."},
        {dir / "notes.txt", "This folder cannot be read: Not a directory."},
        {"|", "No photos in selected directory."},
    };
    // Root reads anything; ctest runs this test once more without privileges
    // (UnreadableFolderUnprivileged), where the locked folder is refused.
    if (::geteuid() != 0) cases.push_back({dir / "locked", "This folder cannot be read: Permission denied."});
    for (const Case& c : cases) {
        view.LoadDirectory(c.folder);
        EXPECT_EQ(view.EmptyViewText(), "Searching directory...") << c.folder;
        ASSERT_TRUE(DeliverUntil([&] { return view.IsLoaded(); })) << c.folder;
        EXPECT_EQ(view.EmptyViewText(), c.shown) << c.folder;
    }
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0700), 0);
}

TEST_F(PhotoViewTest, ResultsOfAReplacedLoadNeverShow) {
    TempDir other;
    for (int i = 0; i < 5; ++i) WritePng(other / Format("old%d.png", i), 20, 20);
    WritePng(dir / "new.png", 20, 20);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    view.Loader().SetStartHook([&other, released](const std::string& folder) {
        if (folder == other.Path()) released.wait();
    });
    view.LoadDirectory(other.Path());
    const std::uint64_t staleGeneration = view.Loader().Generation();
    const WorkerId staleWorker = view.Loader().Worker();
    view.LoadDirectory(dir.Path());
    ASSERT_TRUE(DeliverUntil([&] { return view.IsLoaded(); }));
    release.set_value();
    ASSERT_TRUE(ProgramWorkers().Join(staleWorker));
    // What the replaced load sends, or might have sent, is dropped.
    auto item = std::make_unique<PhotoItem>();
    item->path = other / "old0.png";
    Post(view.Loader().Handle(), WM_LATEST_REPORT<PhotoLoaded>{staleGeneration, PhotoLoaded{0, std::move(item)}});
    bool delivered = false;
    QTimer::singleShot(0, [&] { delivered = true; });
    ASSERT_TRUE(DeliverUntil([&] { return delivered; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(view.ItemCount(), 1u);
    EXPECT_EQ(view.Item(0).path, dir / "new.png");
}

// What a full layout of every item gives the view's current width and label line.
void ExpectLaidOutAsOneList(PhototView& view, int labelHeight) {
    view.LayoutNow();
    std::vector<SIZE> sizes;
    for (std::size_t i = 0; i < view.ItemCount(); ++i) sizes.push_back(SIZE{view.Item(i).Width(), view.Item(i).Height()});
    const GridLayout expected =
        LayoutThumbnailGrid(sizes, view.viewport()->width(), MetricsForThumbSize(view.ThumbSize()), labelHeight);
    for (std::size_t i = 0; i < view.ItemCount(); ++i) {
        const RECT& rect = view.Item(i).rect;
        const RECT& want = expected.rects[i];
        EXPECT_TRUE(rect.left == want.left && rect.top == want.top && rect.right == want.right &&
                    rect.bottom == want.bottom)
            << "item " << i << " at " << rect.left << "," << rect.top << " wants " << want.left << "," << want.top;
    }
    const std::int64_t extra = std::max<std::int64_t>(0, expected.scrollHeight - view.viewport()->height());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), extra);
}

// Items arrive in batches with layouts between them; the grid always equals a layout of the
// whole list, also after the width or the label line changes and after a thumbnail turns.
TEST_F(PhotoViewTest, ItemsArrivingInBatchesAreLaidOutAsOneList) {
    Load(2);
    const int labelHeight = QFontMetrics(view.viewport()->font()).height();
    ExpectLaidOutAsOneList(view, labelHeight);
    // The folder again, its load held at its start: the batches below are its first items, as
    // its worker would hand them over, and the two photos follow when it is let go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    view.Loader().SetStartHook([released](const std::string&) { released.wait(); });
    view.Reload();
    const WorkerId held = view.Loader().Worker();
    // Narrow, wide (several cells) and undecodable items, in batches of different lengths.
    const std::vector<SIZE> arriving = {{75, 50}, {0, 0}, {260, 50}, {30, 50}, {75, 50}, {900, 50},
                                        {0, 0},   {75, 50}, {120, 50}, {75, 50}, {75, 50}, {10, 50}};
    std::size_t next = 0;
    for (const std::size_t batch : {1u, 4u, 2u, 5u}) {
        for (std::size_t k = 0; k < batch; ++k, ++next) {
            auto item = std::make_unique<PhotoItem>();
            item->path = dir / Format("late%02zu.png", next);
            if (arriving[next].cx > 0) item->thumbnail = RasterImage(arriving[next].cx, arriving[next].cy, 24, ImageFormat::Png);
            Post(view.Loader().Handle(),
                 WM_LATEST_REPORT<PhotoLoaded>{view.Loader().Generation(), PhotoLoaded{next, std::move(item)}});
        }
        const std::size_t want = next;
        ASSERT_TRUE(DeliverUntil([&] { return view.ItemCount() == want; }));
        ExpectLaidOutAsOneList(view, labelHeight);
    }
    release.set_value();
    ASSERT_TRUE(DeliverUntil([&] { return view.IsLoaded(); }));
    ASSERT_TRUE(ProgramWorkers().Join(held));
    ASSERT_EQ(view.ItemCount(), arriving.size() + 2);
    const std::size_t photo = arriving.size();
    ASSERT_EQ(view.Item(photo).path, dir / "p00.png");
    ExpectLaidOutAsOneList(view, labelHeight);
    view.resize(260, 300);
    ExpectLaidOutAsOneList(view, labelHeight);
    view.OnToggleDetails();
    ExpectLaidOutAsOneList(view, 0);
    view.OnToggleDetails();

    // The first photo turns from 100 x 50 to 25 x 50, and so does its place.
    view.resize(900, 700);
    view.LayoutNow();
    ASSERT_EQ(view.verticalScrollBar()->maximum(), 0) << "every item in sight, so a click reaches it";
    Click(view, Centre(view.Item(photo)));
    ASSERT_TRUE(view.Item(photo).selected);
    view.RotateSelectedLeft();
    ASSERT_TRUE(TurnEnds(view));
    EXPECT_EQ(view.Item(photo).Width(), 25);
    ExpectLaidOutAsOneList(view, labelHeight);
    EXPECT_EQ(view.Item(photo).rect.right - view.Item(photo).rect.left, 25);
}

// The turn's messages, posted to the view's inbox as its worker posts them: a step and an end
// of the turn going on reach their own handlers; those of another turn are dropped unseen.
TEST_F(PhotoViewTest, TurnMessagesReachTheirHandlersOnlyForTheTurnGoingOn) {
    Load(2);
    Click(view, Centre(view.Item(0)));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    view.SetTurnHook([released](std::size_t) { released.wait(); });
    view.RotateSelectedLeft();
    ASSERT_TRUE(view.IsTurning());
    const std::uint64_t turn = view.TurnNumber();
    const std::string photo = view.Item(0).path;
    PhotoTurnOutcome unturned;
    unturned.unturned.push_back({photo, UnturnedPhoto::Reason::Unreadable});

    for (const std::uint64_t other : {std::uint64_t{0}, turn + 1}) {
        Post(view.Handle(), WM_PHOTO_TURN_STEP{other, PhotoTurnStep{0, true, nullptr}});
        Post(view.Handle(), WM_PHOTO_TURN_ENDED{other, unturned});
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(view.IsTurning());
    EXPECT_EQ(view.TurningProgress().done, 0u);
    EXPECT_EQ(view.Item(0).Width(), 100);
    EXPECT_TRUE(services.messageBoxes.shown.empty());

    Post(view.Handle(), WM_PHOTO_TURN_STEP{turn, PhotoTurnStep{0, true, nullptr}});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.TurningProgress().done, 1u);
    EXPECT_EQ(view.Item(0).Width(), 25);  // its thumbnail turned with the step
    Post(view.Handle(), WM_PHOTO_TURN_ENDED{turn, unturned});
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(view.IsTurning());
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, UnturnedPhotosMessage(unturned.unturned));

    // The worker's own messages come after the view took the turn's end: dropped.
    release.set_value();
    ASSERT_TRUE(ProgramWorkers().Join(view.TurnWorker()));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.Item(0).Width(), 25);
    EXPECT_EQ(services.messageBoxes.shown.size(), 1u);
}

TEST(PhotoViewLifetimeTest, DestroyingTheViewMidLoadIsClean) {
    TempDir dir;
    for (int i = 0; i < 6; ++i) WritePng(dir / Format("p%d.png", i), 40, 30);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    WorkerId worker = kNoWorker;
    {
        PhototView view;
        view.Loader().SetStartHook([released](const std::string&) { released.wait(); });
        view.LoadDirectory(dir.Path());
        worker = view.Loader().Worker();
    }
    release.set_value();
    EXPECT_TRUE(ProgramWorkers().Join(worker));
    QCoreApplication::processEvents();
}

TEST(PhotoFrameTest, ToolbarHasTipsAndTwoCheckableActions) {
    PhotoFrame frame;
    QToolBar* bar = frame.ToolBar();
    ASSERT_EQ(bar->iconSize(), QSize(16, 15));
    QStringList tips;
    QStringList checkable;
    int separators = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            ++separators;
            continue;
        }
        tips << action->toolTip();
        EXPECT_FALSE(action->icon().isNull()) << action->toolTip().toStdString();
        if (action->isCheckable()) checkable << action->toolTip();
    }
    EXPECT_EQ(tips, (QStringList{"Zoom In", "Zoom Out", "Show or Hide Details", "Select Mode ON", "Select All",
                                 "Unselect All", "Resize Selected"}));
    EXPECT_EQ(separators, 2);
    EXPECT_EQ(checkable, (QStringList{"Show or Hide Details", "Select Mode ON"}));
    for (QAction* action : bar->actions()) {
        if (action->toolTip() != QStringLiteral("Select Mode ON")) continue;
        EXPECT_TRUE(action->isChecked());
        action->trigger();
        EXPECT_FALSE(action->isChecked());
        EXPECT_FALSE(frame.View()->SelectMode());
    }
}

}  // namespace
}  // namespace kelvara::test
