// The owner-draw menu in its two looks: the thumbnail commands with their toolbar images, one
// item highlighted, one checked, one radio item, one disabled, and accelerator texts.
#include "tools/devtool/Screenshots.h"

#include "controls/VeskMenu.h"

#include <QAction>
#include <QActionGroup>

namespace kelvara::devtool {
namespace {

SceneWindow BuildMenuScene(int style) {
    VeskMenu::SetDrawStyle(style);
    auto menu = std::make_shared<VeskMenu>();
    menu->AppendItem("Zoom &In\tCtrl++", 0, 32773);
    menu->AppendItem("Zoom &Out\tCtrl+-", 0, 32774);
    menu->AppendItem("Show or Hide &Details", MF_CHECKED, 32789);
    menu->AppendItem("", 0, 0);
    menu->AppendItem("Select &Mode ON", 0, 32783);
    menu->AppendItem("Select &All\tCtrl+A", 0, 32775);
    menu->AppendItem("&Unselect All", MF_GRAYED, 32781);
    menu->AppendItem("", 0, 0);
    menu->AppendItem("&Resize Selected\tCtrl+R", 0, 32780);
    menu->AppendItem("Large &Thumbnails", 0, 40001);
    menu->AppendItem("&Small Thumbnails", 0, 40002);
    menu->LoadToolbarImages(130);
    QMenu* qmenu = menu->Menu();
    auto* sizes = new QActionGroup(qmenu);
    const QList<QAction*> actions = qmenu->actions();
    for (QAction* action : {actions[9], actions[10]}) {
        action->setCheckable(true);
        sizes->addAction(action);
    }
    actions[10]->setChecked(true);

    SceneWindow scene;
    scene.window = std::make_unique<QWidget>();
    scene.window->resize(10, 10);
    scene.target = [qmenu] { return static_cast<QWidget*>(qmenu); };
    scene.keepAlive.push_back(menu);
    // Popped up once the window is shown (showing a window closes popups), away from the
    // pointer, which would pick its own item; highlighted once up.
    scene.ready = [qmenu, select = actions[5]] {
        if (!qmenu->isVisible()) {
            qmenu->popup(QPoint(300, 300));
            return false;
        }
        if (qmenu->activeAction() != select) qmenu->setActiveAction(select);
        return qmenu->activeAction() == select;
    };
    return scene;
}

}  // namespace

SceneWindow BuildFlatMenuScene(SceneContext&) { return BuildMenuScene(1); }
SceneWindow BuildClassicMenuScene(SceneContext&) { return BuildMenuScene(0); }

}  // namespace kelvara::devtool
