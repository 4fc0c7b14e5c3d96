// The photo package dialog.
#include "tools/devtool/Screenshots.h"

#include "publishing/PackageDialog.h"

namespace kelvara::devtool {

SceneWindow BuildPackageScene(SceneContext& context) {
    SceneWindow scene;
    auto dialog = std::make_unique<PackageDialog>();
    dialog->outputFolder = context.Trip() + "/out";
    dialog->thumbnailFolder = context.Trip() + "/thumbs";
    scene.window = std::move(dialog);
    return scene;
}

}  // namespace kelvara::devtool
