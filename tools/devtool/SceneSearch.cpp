// The search window of "Search Folder..." on the Pictures folder of the scene's home, after a
// search for "IMG_12" found the trip's photos, with one of them selected.
#include "tools/devtool/Screenshots.h"

#include "shell/FolderSearchWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace kelvara::devtool {

SceneWindow BuildSearchScene(SceneContext& context) {
    context.Trip();
    auto window = std::make_unique<FolderSearchWindow>(context.Home() + "/Pictures");
    FolderSearchWindow* shown = window.get();
    shown->NameEdit()->setText(QStringLiteral("IMG_120"));
    SceneWindow scene;
    scene.window = std::move(window);
    scene.ready = [shown, started = false]() mutable {
        if (!started) {
            shown->SearchButton()->click();
            started = true;
        }
        if (shown->Searching()) return false;
        if (QTreeWidgetItem* item = shown->Results()->topLevelItem(2)) shown->Results()->setCurrentItem(item);
        return true;
    };
    return scene;
}

}  // namespace kelvara::devtool
