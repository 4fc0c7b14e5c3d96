// The Rotate dialog on an output folder of eight generated photos, two of them selected.
#include "tools/devtool/ScenePhotos.h"
#include "tools/devtool/Screenshots.h"

#include "platform/Text.h"
#include "shell/PhotoView.h"
#include "shell/RotateDialog.h"

namespace kelvara::devtool {

SceneWindow BuildRotateScene(SceneContext& context) {
    const std::string output = context.Folder("output");
    for (int i = 0; i < 8; ++i) {
        const bool portrait = i % 3 == 1;
        WriteGeneratedPhoto(output + Format("/photo%02d.jpg", i + 1), portrait ? 600 : 900, portrait ? 900 : 600, i + 3);
    }
    auto dialog = std::make_unique<RotateDialog>(output);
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

}  // namespace kelvara::devtool
