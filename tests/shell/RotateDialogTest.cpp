#include "shell/RotateDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

#include "controls/FakeHtmlView.h"
#include "controls/ImageButton.h"
#include "controls/ResultsDialog.h"
#include "engine/BatchWorker.h"
#include "platform/Text.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "shell/PhotoView.h"
#include "shell/ThumbnailDecode.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/JpegTurnSupport.h"
#include "tests/shell/BrowserTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

constexpr int kButtons[] = {RotateDialog::kRotateLeftId, RotateDialog::kRotateRightId, RotateDialog::kZoomInId,
                            RotateDialog::kZoomOutId};

void WritePng(const std::string& path, int width, int height) {
    RasterImage image(width, height, 24, ImageFormat::Png);
    ASSERT_TRUE(image.HasPixels());
    FillPattern(image);
    ASSERT_TRUE(image.SaveFile(path.c_str(), ImageFormat::Png)) << path;
}

// Holds a turn's worker before one photo until the test lets it go (at the latest when the
// gate goes), so a test can act while a turn is under way.
class TurnGate {
public:
    explicit TurnGate(std::size_t photo) : photo_(photo) {}
    ~TurnGate() { Release(); }
    TurnGate(const TurnGate&) = delete;
    TurnGate& operator=(const TurnGate&) = delete;

    std::function<void(std::size_t)> Hook() const {
        return [state = state_, held = photo_](std::size_t photo) {
            if (photo != held) return;
            state->reached = true;
            // A safety net for a test that forgets to release, not a measure of anything.
            state->released.wait_for(std::chrono::minutes(2));
        };
    }
    bool Reached() const { return state_->reached; }
    void Release() {
        if (!std::exchange(releasedOnce_, true)) state_->release.set_value();
    }

private:
    struct State {
        std::atomic<bool> reached{false};
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
    };
    std::size_t photo_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool releasedOnce_ = false;
};

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

SIZE PictureSize(const std::string& path) {
    RasterImage image(ImageFormat::Png);
    if (!image.LoadFile(path.c_str(), ImageFormat::Png)) return SIZE{0, 0};
    return SIZE{image.Width(), image.Height()};
}

class RotateDialogTest : public ::testing::Test {
protected:
    // The dialog on the folder, shown and loaded.
    std::unique_ptr<RotateDialog> Open(const std::string& thumbnailFolder = {}) {
        auto dialog = std::make_unique<RotateDialog>(dir.Path(), thumbnailFolder);
        dialog->show();
        EXPECT_TRUE(DeliverUntil([&] { return dialog->Browser()->IsLoaded(); }));
        dialog->Browser()->LayoutNow();
        return dialog;
    }

    static std::size_t IndexOf(const PhototView& view, const std::string& path) {
        for (std::size_t i = 0; i < view.ItemCount(); ++i) {
            if (view.Item(i).path == path) return i;
        }
        ADD_FAILURE() << path;
        return 0;
    }

    static void Select(PhototView& view, std::size_t index) {
        Click(view, Centre(view.Item(index)));
        ASSERT_TRUE(view.Item(index).selected);
    }

    // Photos p0.png ... of 60 x 30, all selected in the dialog's browser.
    std::vector<std::string> SelectAll(RotateDialog& dialog, int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) paths.push_back(dir / Format("p%d.png", i));
        for (const std::string& path : paths) WritePng(path, 60, 30);
        dialog.Browser()->Reload();
        EXPECT_TRUE(DeliverUntil([&] { return dialog.Browser()->IsLoaded(); }));
        dialog.Browser()->OnSelectAll();
        return paths;
    }

    static bool ButtonsEnabled(const RotateDialog& dialog) {
        bool all = true;
        for (int id : kButtons) {
            auto* button = FindControlAs<ImageButton>(&dialog, id);
            EXPECT_NE(button, nullptr) << id;
            all = all && button != nullptr && button->isEnabled();
        }
        return all;
    }

    FakeServices services;
    TempDir dir;
};

TEST_F(RotateDialogTest, ButtonsAreGreyWhileTheFolderLoads) {
    WritePng(dir / "a.png", 40, 20);
    RotateDialog dialog(dir.Path());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rotate"));
    EXPECT_FALSE(ButtonsEnabled(dialog));
    ASSERT_TRUE(DeliverUntil([&] { return dialog.Browser()->IsLoaded(); }));
    EXPECT_TRUE(ButtonsEnabled(dialog));
    FindControlAs<ImageButton>(&dialog, RotateDialog::kZoomInId)->click();
    EXPECT_FALSE(ButtonsEnabled(dialog));
    ASSERT_TRUE(DeliverUntil([&] { return dialog.Browser()->IsLoaded(); }));
    EXPECT_TRUE(ButtonsEnabled(dialog));
    EXPECT_EQ(dialog.Browser()->ThumbSize(), 60);
}

TEST_F(RotateDialogTest, TurnsASelectedPhotoAndItsThumbnail) {
    WritePng(dir / "a.png", 100, 50);
    WritePng(dir / "b.png", 100, 50);
    auto dialog = Open();
    PhototView& view = *dialog->Browser();
    const std::size_t a = IndexOf(view, dir / "a.png");
    Select(view, a);
    FindControlAs<ImageButton>(dialog.get(), RotateDialog::kRotateRightId)->click();
    ASSERT_TRUE(TurnEnds(view));
    EXPECT_EQ(PictureSize(dir / "a.png").cx, 50);
    EXPECT_EQ(PictureSize(dir / "a.png").cy, 100);
    EXPECT_EQ(view.Item(a).Width(), 25);
    EXPECT_EQ(view.Item(a).Height(), 50);
    // The other photo stays as it was, and the selection is kept.
    EXPECT_EQ(PictureSize(dir / "b.png").cx, 100);
    EXPECT_TRUE(view.Item(a).selected);
    EXPECT_TRUE(services.messageBoxes.shown.empty());
}

// The dialog has no default button: Enter in its browser used to press whichever button the
// dialog took for its default ("rotate left", the first), turning the selected photos. It
// does nothing; Enter on a button that has the focus still presses that button.
TEST_F(RotateDialogTest, EnterInTheBrowserTurnsNothing) {
    WritePng(dir / "a.png", 100, 50);
    auto dialog = Open();
    PhototView& view = *dialog->Browser();
    Select(view, IndexOf(view, dir / "a.png"));
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) EXPECT_FALSE(button->isDefault()) << WindowText(button);
    view.setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(view.IsTurning());  // a turn starts at once, on the click
    EXPECT_EQ(PictureSize(dir / "a.png").cx, 100);

    auto* right = FindControlAs<ImageButton>(dialog.get(), RotateDialog::kRotateRightId);
    right->setFocus();
    QKeyEvent onButton(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(right, &onButton);
    ASSERT_TRUE(TurnEnds(view));
    EXPECT_EQ(PictureSize(dir / "a.png").cx, 50);
}

TEST_F(RotateDialogTest, EmptyAndCorruptedPhotosAreNamedInOneMessageAndLeftAlone) {
    WritePng(dir / "good.png", 60, 30);
    WritePng(dir / "later.png", 60, 30);
    WriteFile(dir / "empty.png", "not a picture");
    auto dialog = Open();
    PhototView& view = *dialog->Browser();
    ASSERT_EQ(view.ItemCount(), 3u);
    const std::size_t good = IndexOf(view, dir / "good.png");
    const std::size_t empty = IndexOf(view, dir / "empty.png");
    const std::size_t later = IndexOf(view, dir / "later.png");
    ASSERT_EQ(view.Item(empty).Height(), 0);
    for (std::size_t index : {good, empty, later}) Select(view, index);
    // Damaged after it was shown: it no longer reads.
    const std::string damaged = "\x89PNG damaged";
    WriteFile(dir / "later.png", damaged);

    dialog->OnRotateLeft();
    ASSERT_TRUE(TurnEnds(view));
    EXPECT_EQ(PictureSize(dir / "good.png").cx, 30);
    EXPECT_EQ(ReadFile(dir / "later.png"), damaged);
    EXPECT_EQ(ReadFile(dir / "empty.png"), "not a picture");
    EXPECT_EQ(view.Item(later).Width(), 100);
    EXPECT_EQ(view.Item(later).Height(), 50);
    EXPECT_EQ(view.Item(empty).Height(), 0);
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    const std::string& text = services.messageBoxes.shown[0].text;
    EXPECT_NE(text.find("empty.png"), std::string::npos) << text;
    EXPECT_NE(text.find("later.png"), std::string::npos) << text;
    EXPECT_EQ(text.find("good.png"), std::string::npos) << text;
}

TEST_F(RotateDialogTest, RotatingWithNothingSelectedDoesNothing) {
    WritePng(dir / "a.png", 40, 20);
    const std::string before = ReadFile(dir / "a.png");
    auto dialog = Open();
    dialog->OnRotateLeft();
    EXPECT_FALSE(dialog->Browser()->IsTurning());
    EXPECT_EQ(ReadFile(dir / "a.png"), before);
    EXPECT_TRUE(services.messageBoxes.shown.empty());
}

TEST_F(RotateDialogTest, TheRunsThumbnailTurnsWithThePhoto) {
    TempDir thumbs;
    const std::string photo = dir / "beach.jpg";
    const std::string thumbnail = BatchThumbnailPath(thumbs.Path(), photo, true);
    WriteFile(photo, PhotoLikeJpeg(64, 32, 92));
    WriteFile(thumbnail, PhotoLikeJpeg(40, 20, 75));
    auto dialog = Open(thumbs.Path());
    Select(*dialog->Browser(), IndexOf(*dialog->Browser(), photo));
    dialog->OnRotateLeft();
    ASSERT_TRUE(TurnEnds(*dialog->Browser()));
    EXPECT_EQ(DecodedJpeg(ReadFile(photo))->Width(), 32);
    EXPECT_EQ(DecodedJpeg(ReadFile(thumbnail))->Width(), 20);
    EXPECT_TRUE(services.messageBoxes.shown.empty());
}

// The turn runs on a worker: the window answers, shows how far it is and lets nothing start
// a second turn or reload the folder under it.
TEST_F(RotateDialogTest, ATurnRunsOffTheWindowsThreadWithItsButtonsGreyAndItsProgressShown) {
    auto dialog = Open();
    const std::vector<std::string> photos = SelectAll(*dialog, 3);
    PhototView& view = *dialog->Browser();
    TurnGate gate(0);
    view.SetTurnHook(gate.Hook());
    const std::string before = ReadFile(photos[0]);

    FindControlAs<ImageButton>(dialog.get(), RotateDialog::kRotateRightId)->click();
    ASSERT_TRUE(view.IsTurning());
    const WorkerId worker = view.TurnWorker();
    ASSERT_TRUE(DeliverUntil([&] { return gate.Reached() && dialog->ProgressShown(); }));
    EXPECT_EQ(dialog->ProgressText(), QStringLiteral("Rotating 1 of 3"));
    EXPECT_EQ(ReadFile(photos[0]), before);
    for (int id : kButtons) EXPECT_FALSE(FindControlAs<ImageButton>(dialog.get(), id)->isEnabled()) << id;
    EXPECT_TRUE(FindControlAs<ImageButton>(dialog.get(), RotateDialog::kStopId)->isEnabled());
    // Commands reached another way do nothing either.
    view.ZoomIn();
    EXPECT_TRUE(view.IsLoaded());
    EXPECT_EQ(view.ThumbSize(), 50);
    view.RotateSelectedLeft();
    EXPECT_EQ(view.TurnWorker(), worker);

    gate.Release();
    ASSERT_TRUE(TurnEnds(view));
    for (const std::string& photo : photos) EXPECT_EQ(PictureSize(photo).cx, 30) << photo;
    for (std::size_t i = 0; i < view.ItemCount(); ++i) EXPECT_EQ(view.Item(i).Width(), 25) << i;
    EXPECT_TRUE(ButtonsEnabled(*dialog));
    EXPECT_FALSE(dialog->ProgressShown());
    EXPECT_TRUE(services.messageBoxes.shown.empty());
}

// Stopped while the second photo is next: the first is turned, file and thumbnail, every
// other file is byte for byte as it was, and the end message names those.
TEST_F(RotateDialogTest, StoppingLeavesEveryFileWholeAndNamesThePhotosNotTurned) {
    auto dialog = Open();
    std::vector<std::string> photos = SelectAll(*dialog, 3);
    // A JPEG whose sides are not whole blocks is encoded again, not just moved.
    photos.push_back(dir / "p3.jpg");
    WriteFile(photos.back(), PhotoLikeJpeg(61, 27, 90));
    PhototView& view = *dialog->Browser();
    view.Reload();
    ASSERT_TRUE(DeliverUntil([&] { return view.IsLoaded(); }));
    view.OnSelectAll();
    std::vector<std::string> before;
    for (const std::string& photo : photos) before.push_back(ReadFile(photo));
    TurnGate gate(1);
    view.SetTurnHook(gate.Hook());

    dialog->OnRotateLeft();
    ASSERT_TRUE(DeliverUntil([&] { return gate.Reached(); }));
    FindControlAs<ImageButton>(dialog.get(), RotateDialog::kStopId)->click();
    EXPECT_FALSE(FindControlAs<ImageButton>(dialog.get(), RotateDialog::kStopId)->isEnabled());
    EXPECT_EQ(dialog->ProgressText(), QStringLiteral("Stopping..."));
    gate.Release();
    ASSERT_TRUE(TurnEnds(view));

    EXPECT_EQ(PictureSize(photos[0]).cx, 30);
    EXPECT_EQ(view.Item(IndexOf(view, photos[0])).Width(), 25);
    for (std::size_t i = 1; i < photos.size(); ++i) {
        EXPECT_EQ(ReadFile(photos[i]), before[i]) << photos[i];
        EXPECT_EQ(view.Item(IndexOf(view, photos[i])).Height(), 50) << photos[i];
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"p0.png", "p1.png", "p2.png", "p3.jpg"}));
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, "Rotating was stopped before these photos:\n\np1.png\np2.png\np3.jpg");
    EXPECT_TRUE(ButtonsEnabled(*dialog));
}

// Closing during a turn stops it as Stop does: the photo in hand is finished, the dialog
// closes when the turn has ended, and the end message names the photos not turned.
TEST_F(RotateDialogTest, ClosingMidTurnStopsAsStopDoesAndNamesThePhotosNotTurned) {
    auto dialog = Open();
    const std::vector<std::string> photos = SelectAll(*dialog, 3);
    const std::string second = ReadFile(photos[1]);
    TurnGate gate(1);
    dialog->Browser()->SetTurnHook(gate.Hook());
    dialog->OnRotateRight();
    ASSERT_TRUE(DeliverUntil([&] { return gate.Reached(); }));

    dialog->reject();  // returns at once: the worker is still held
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->ProgressShown());
    EXPECT_EQ(dialog->ProgressText(), QStringLiteral("Stopping..."));
    EXPECT_TRUE(services.messageBoxes.shown.empty());
    gate.Release();
    ASSERT_TRUE(TurnEnds(*dialog->Browser()));

    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(PictureSize(photos[0]).cx, 30);
    EXPECT_EQ(ReadFile(photos[1]), second);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"p0.png", "p1.png", "p2.png"}));
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, "Rotating was stopped before these photos:\n\np1.png\np2.png");
}

// A photo that does not finish must not keep the dialog open for ever: closed again while the
// turn stops, it closes at once and names the photos not done, the one in hand apart.
TEST_F(RotateDialogTest, ClosingAgainWhileStoppingClosesAtOnceAndNamesThePhotosNotDone) {
    auto dialog = Open();
    const std::vector<std::string> photos = SelectAll(*dialog, 3);
    TurnGate gate(1);
    dialog->Browser()->SetTurnHook(gate.Hook());
    dialog->OnRotateRight();
    ASSERT_TRUE(DeliverUntil([&] { return gate.Reached() && dialog->Browser()->TurningProgress().done == 1; }));
    const WorkerId worker = dialog->Browser()->TurnWorker();

    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();  // returns while the worker is still held
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->Browser()->IsTurning());
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text,
              "The dialog was closed while p1.png was being rotated: it is either rotated or as it was.\n\n"
              "Rotating was stopped before this photo:\n\np2.png");
    dialog.reset();
    gate.Release();
    ASSERT_TRUE(ProgramWorkers().Join(worker));
    QCoreApplication::processEvents();
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"p0.png", "p1.png", "p2.png"}));
    EXPECT_EQ(services.messageBoxes.shown.size(), 1u);
}

// The largest difference of one colour channel between two pictures of one size.
int LargestChannelDifference(const RasterImage& a, const RasterImage& b) {
    int largest = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const RGBQUAD p = a.ColorAt(x, y), q = b.ColorAt(x, y);
            largest = std::max({largest, std::abs(p.rgbRed - q.rgbRed), std::abs(p.rgbGreen - q.rgbGreen),
                                std::abs(p.rgbBlue - q.rgbBlue)});
        }
    }
    return largest;
}

// A turned thumbnail is the one the turned file gives, and turned back it is the first one
// again: never a scaled-down copy scaled up into blocks.
TEST_F(RotateDialogTest, ThumbnailsTurnedAndTurnedBackKeepTheirSizeAndPixels) {
    WritePng(dir / "fine.png", 100, 50);  // a colour for every pixel: blocks would show
    WriteFile(dir / "photo.jpg", PhotoLikeJpeg(128, 64, 92));
    auto dialog = Open();
    PhototView& view = *dialog->Browser();
    ASSERT_EQ(view.ItemCount(), 2u);
    std::vector<std::unique_ptr<RasterImage>> first;
    for (std::size_t i = 0; i < view.ItemCount(); ++i) {
        first.push_back(std::make_unique<RasterImage>(view.Item(i).thumbnail, true, false, false));
        ASSERT_EQ(first.back()->Width(), 100) << view.Item(i).path;
        ASSERT_EQ(first.back()->Height(), 50) << view.Item(i).path;
    }
    view.OnSelectAll();

    dialog->OnRotateRight();
    ASSERT_TRUE(TurnEnds(view));
    for (std::size_t i = 0; i < view.ItemCount(); ++i) {
        const PhotoItem& item = view.Item(i);
        const std::unique_ptr<PhotoItem> fresh = LoadPhotoItem(item.path, item.format, view.ThumbSize());
        ASSERT_TRUE(fresh != nullptr && fresh->Height() == 50) << item.path;
        EXPECT_EQ(item.Width(), 25) << item.path;
        EXPECT_EQ(item.Height(), 50) << item.path;
        EXPECT_LE(LargestChannelDifference(item.thumbnail, fresh->thumbnail), 2) << item.path;
    }

    dialog->OnRotateLeft();
    ASSERT_TRUE(TurnEnds(view));
    for (std::size_t i = 0; i < view.ItemCount(); ++i) {
        const PhotoItem& item = view.Item(i);
        ASSERT_EQ(item.Width(), first[i]->Width()) << item.path;
        ASSERT_EQ(item.Height(), first[i]->Height()) << item.path;
        EXPECT_LE(LargestChannelDifference(item.thumbnail, *first[i]), 2) << item.path;
    }
    EXPECT_TRUE(services.messageBoxes.shown.empty());
}

// The form's results window cannot be reached while this modal dialog runs, and starting a
// run from here would process the output folder into itself.
TEST_F(RotateDialogTest, MenuItemsThatNeedTheFormAreGreyAndADoubleClickShowsThePhoto) {
    FakeHtmlViews views;
    WritePng(dir / "a.png", 40, 20);
    auto dialog = Open();
    PhototView& view = *dialog->Browser();
    Click(view, Centre(view.Item(0)), Qt::RightButton);
    QMenu* menu = view.ContextMenu();
    ASSERT_NE(menu, nullptr);
    menu->hide();
    struct Case {
        const char* text;
        bool enabled;
    };
    const Case cases[] = {{"Resize Selected Only", false}, {"Resize All", false}, {"Select All", true},
                          {"Unselect All", true},          {"Properties...", true}, {"Preview...", true},
                          {"Print...", true}};
    for (const Case& c : cases) {
        QAction* found = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QString::fromUtf8(c.text)) found = action;
        }
        ASSERT_NE(found, nullptr) << c.text;
        EXPECT_EQ(found->isEnabled(), c.enabled) << c.text;
    }

    EXPECT_EQ(dialog->Results(), nullptr);
    const QPoint photo = Centre(view.Item(0));
    SendMouse(view, QEvent::MouseButtonDblClick, photo);
    SendMouse(view, QEvent::MouseButtonRelease, photo);
    ASSERT_NE(dialog->Results(), nullptr);
    EXPECT_TRUE(dialog->Results()->isVisible());
    EXPECT_EQ(dialog->Results()->parentWidget(), dialog.get());
    ASSERT_EQ(views.created.size(), 1u);
    ASSERT_FALSE(views.created[0]->requests.empty());
    EXPECT_EQ(views.created[0]->requests.back().url.toLocalFile().toStdString(), dir / "a.png");
}

TEST(ViewCommandAvailableTest, FormCommandsNeedTheirHooks) {
    BrowserFormHooks none;
    BrowserFormHooks form;
    form.resizeSelected = [](const StringList&) {};
    form.resizeFolder = [] {};
    struct Case {
        int command;
        bool withoutForm;
    };
    const Case cases[] = {{PhototView::kResizeSelectedCommand, false}, {PhototView::kMenuResizeSelectedCommand, false},
                          {PhototView::kResizeAllCommand, false},      {PhototView::kSelectAllCommand, true},
                          {PhototView::kMenuUnselectAllCommand, true}, {PhototView::kZoomInCommand, true},
                          {PhototView::kPropertiesCommand, true},      {PhototView::kPrintCommand, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(ViewCommandAvailable(c.command, none), c.withoutForm) << c.command;
        EXPECT_TRUE(ViewCommandAvailable(c.command, form)) << c.command;
    }
}

}  // namespace
}  // namespace kelvara::test
