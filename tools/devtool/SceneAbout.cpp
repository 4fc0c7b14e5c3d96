// The About box.
#include "tools/devtool/Screenshots.h"

#include "shell/AboutDialog.h"

namespace kelvara::devtool {

// Only the About dialog: the context goes unused and no ready check is set.
SceneWindow BuildAboutScene(SceneContext&) {
    SceneWindow scene;
    scene.window = std::make_unique<AboutDialog>();
    return scene;
}

}  // namespace kelvara::devtool
