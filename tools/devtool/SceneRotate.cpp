// The Rotate dialog on an output folder of eight generated photos, two of them selected; the
// same dialog while it turns them all, held at the third photo; and after turning two right
// and one of them back, whose thumbnails look as sharp as the others.
#include "tools/devtool/ScenePhotos.h"
#include "tools/devtool/Screenshots.h"

#include <chrono>
#include <future>

#include "platform/Text.h"
#include "shell/PhotoView.h"
#include "shell/RotateDialog.h"

namespace kelvara::devtool {

namespace {

std::unique_ptr<RotateDialog> RotateDialogOnPhotos(SceneContext& context) {
    const std::string output = context.Folder("output");
    for (int i = 0; i < 8; ++i) {
        const bool portrait = i % 3 == 1;
        WriteGeneratedPhoto(output + Format("/photo%02d.jpg", i + 1), portrait ? 600 : 900, portrait ? 900 : 600, i + 3);
    }
    return std::make_unique<RotateDialog>(output);
}

// Holds the turning worker before one photo until the scene goes.
struct TurnHold {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ~TurnHold() { release.set_value(); }
};

}  // namespace

SceneWindow BuildRotateScene(SceneContext& context) {
    auto dialog = RotateDialogOnPhotos(context);
    PhototView* view = dialog->Browser();
    SceneWindow scene;
    scene.window = std::move(dialog);
    scene.ready = [view, selected = false]() mutable {
        if (!view->IsLoaded() || view->ItemCount() < 8) return false;
        if (!selected) {
            view->LayoutNow();
            ClickSceneItem(*view, 2);
            ClickSceneItem(*view, 5);
            selected = true;
        }
        return true;
    };
    return scene;
}

SceneWindow BuildRotateTurningScene(SceneContext& context) {
    auto dialog = RotateDialogOnPhotos(context);
    RotateDialog* window = dialog.get();
    PhototView* view = dialog->Browser();
    auto hold = std::make_shared<TurnHold>();
    view->SetTurnHook([released = hold->released](std::size_t photo) {
        if (photo == 2) released.wait_for(std::chrono::minutes(1));
    });
    SceneWindow scene;
    scene.window = std::move(dialog);
    scene.keepAlive.push_back(hold);
    scene.ready = [window, view, started = false]() mutable {
        if (!view->IsLoaded() || view->ItemCount() < 8) return false;
        if (!started) {
            view->LayoutNow();
            view->OnSelectAll();
            window->OnRotateRight();
            started = true;
        }
        return window->ProgressShown() && view->TurningProgress().done == 2;
    };
    return scene;
}

SceneWindow BuildRotateTurnedScene(SceneContext& context) {
    auto dialog = RotateDialogOnPhotos(context);
    RotateDialog* window = dialog.get();
    PhototView* view = dialog->Browser();
    SceneWindow scene;
    scene.window = std::move(dialog);
    scene.ready = [window, view, turns = 0]() mutable {
        if (!view->IsLoaded() || view->ItemCount() < 8 || view->IsTurning()) return false;
        view->LayoutNow();
        if (turns == 0) {
            ClickSceneItem(*view, 2);
            ClickSceneItem(*view, 5);
            window->OnRotateRight();
        } else if (turns == 1) {
            ClickSceneItem(*view, 5);  // unselected: only the third photo turns back
            window->OnRotateLeft();
        }
        return ++turns > 2;
    };
    return scene;
}

}  // namespace kelvara::devtool
