// The results window showing the folder page of the trip in the scene's home, as a run's
// "see the resized images?" shows it: each photo fitted to the window's width over its name.
#include "tools/devtool/Screenshots.h"

#include "controls/ResultsDialog.h"
#include "controls/WebEngineHtmlView.h"
#include "forms/ResultPages.h"

namespace kelvara::devtool {

SceneWindow BuildResultsScene(SceneContext& context) {
    auto dialog = std::make_unique<ResultsDialog>();
    dialog->ShowHtml(FolderPage(context.Trip(), PageHost::Form));
    ResultsDialog* shown = dialog.get();
    SceneWindow scene;
    scene.window = std::move(dialog);
    scene.ready = [shown] {
        const auto* view = dynamic_cast<const WebEngineHtmlView*>(shown->Browser());
        return view != nullptr && view->LoadFinished();
    };
    return scene;
}

}  // namespace kelvara::devtool
