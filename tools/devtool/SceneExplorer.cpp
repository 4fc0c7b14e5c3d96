// The Explorer-mode window and its two panes over the scene's home: the tree opened down to the
// trip of twelve photos in its Pictures folder, the browser showing it with two photos selected
// and a third current.
#include "tools/devtool/Screenshots.h"

#include "forms/LumoDlg.h"
#include "platform/RegistryStore.h"
#include "shell/Application.h"
#include "shell/ExpView.h"
#include "shell/MainFrame.h"
#include "shell/PhotoView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>

#include <algorithm>

namespace kelvara::devtool {

void ClickSceneItem(PhototView& view, std::size_t index) {
    const RECT& r = view.Item(index).rect;
    const QPointF point((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
}

namespace {

// Two photos selected and a third current, once the browser holds the trip.
std::function<bool()> SelectSomePhotos(PhototView* view) {
    return [view, clicked = false]() mutable {
        if (!view->IsLoaded() || view->ItemCount() < 12) return false;
        if (!clicked) {
            view->LayoutNow();
            ClickSceneItem(*view, 1);
            ClickSceneItem(*view, 6);
            view->OnToggleSelectMode();
            ClickSceneItem(*view, 4);
            view->OnToggleSelectMode();
            clicked = true;
        }
        return true;
    };
}

}  // namespace

SceneWindow BuildExplorerScene(SceneContext& context) {
    const std::string trip = context.Trip();
    const std::string camera = context.CameraDrive();
    const std::vector<DriveNode> drives = {{"/", DriveKind::Fixed}, {camera, DriveKind::Removable}};
    // Settings of a first run, in memory: the input folder is the trip.
    RegistryStore::OverrideCurrentUser(RegistryStore::CreateInMemory());

    auto dialog = std::make_shared<CLumoDlg>();
    dialog->hide();
    auto frame = std::make_unique<CMainFrame>([drives] { return drives; });
    InstallApplicationHooks(*frame);
    frame->OnCreateClient();
    JoinApplicationWindows(*frame, *dialog);
    SelectFirstTreeNode(*frame);
    frame->Tree()->SelectPath(trip);
    // As the program opens it, only larger: wide enough for the tree's labels and the form.
    frame->resize(std::max(frame->width(), 1000), 760);

    SceneWindow scene;
    // The tree reads its folders on workers: the picture waits until it has walked to the trip.
    scene.ready = [tree = frame->Tree(), photos = SelectSomePhotos(frame->Photos()->View())]() mutable {
        return !tree->Busy() && photos();
    };
    scene.window = std::move(frame);
    scene.keepAlive.push_back(dialog);
    return scene;
}

SceneWindow BuildExplorerPanesScene(SceneContext& context) {
    const std::string trip = context.Trip();
    const std::string camera = context.CameraDrive();
    const std::vector<DriveNode> drives = {{"/", DriveKind::Fixed}, {camera, DriveKind::Removable}};

    auto window = std::make_unique<QSplitter>(Qt::Horizontal);
    window->setWindowTitle(QStringLiteral("Kelvara"));
    auto* tree = new CExpView(window.get(), [drives] { return drives; });
    auto* frame = new PhotoFrame(window.get());
    PhototView* view = frame->View();
    tree->SetFolderSelectedHandler([view](const std::string& folder) { view->LoadDirectory(folder); });
    window->addWidget(tree);
    window->addWidget(frame);
    window->setStretchFactor(1, 1);
    const int treeWidth = tree->PreferredPaneWidth();
    window->setSizes({treeWidth, 560});
    window->resize(std::max(800, treeWidth + 570), 420);
    tree->SelectPath(trip);

    SceneWindow scene;
    scene.window = std::move(window);
    scene.ready = [tree, photos = SelectSomePhotos(view)]() mutable { return !tree->Busy() && photos(); };
    return scene;
}

}  // namespace kelvara::devtool
