// The folder tree beside the thumbnail browser: a scratch home whose Pictures folder holds a
// trip of twelve generated photos, the tree opened down to it, the browser showing it with two
// photos selected and a third current.
#include "tools/devtool/ScenePhotos.h"
#include "tools/devtool/Screenshots.h"

#include "platform/Text.h"
#include "forms/LumoDlg.h"
#include "platform/RegistryStore.h"
#include "shell/Application.h"
#include "shell/ExpView.h"
#include "shell/MainFrame.h"
#include "shell/PhotoView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>

#include <cstdlib>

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

// A home of the scene's own, so the tree shows the fixtures and nothing of this machine.
std::string MakeSceneHome(SceneContext& context) {
    const std::string home = context.Folder("home");
    for (const char* folder : {"Desktop", "Documents", "Music", "Pictures", "Pictures/Holiday 2004",
                               "Pictures/Family", "Pictures/Holiday 2004/Rejected", "Desktop/To Print"}) {
        context.Folder(std::string("home/") + folder);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", context.Folder("home/.config").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (home + "/Desktop").c_str(), 1);
    return home;
}

// Twelve photos of a trip in the scene's home; the trip's folder.
std::string MakeSceneTrip(SceneContext& context, const std::string& home) {
    const std::string trip = home + "/Pictures/Holiday 2004";
    for (int i = 0; i < 12; ++i) {
        // Mostly landscape, a few portrait, as a camera's folder would be.
        const bool portrait = i % 5 == 3;
        WriteGeneratedPhoto(trip + Format("/IMG_%04d.jpg", 1201 + i), portrait ? 600 : 900, portrait ? 900 : 600, i);
    }
    (void)context;
    return trip;
}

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
    const std::string home = MakeSceneHome(context);
    const std::string trip = MakeSceneTrip(context, home);
    const std::string camera = context.Folder("media/CAMERA");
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
    frame->resize(1000, 760);

    SceneWindow scene;
    scene.ready = SelectSomePhotos(frame->Photos()->View());
    scene.window = std::move(frame);
    scene.keepAlive.push_back(dialog);
    return scene;
}

SceneWindow BuildExplorerPanesScene(SceneContext& context) {
    const std::string home = MakeSceneHome(context);
    const std::string trip = MakeSceneTrip(context, home);
    const std::string camera = context.Folder("media/CAMERA");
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
    window->setSizes({230, 560});
    window->resize(800, 420);
    tree->SelectPath(trip);

    SceneWindow scene;
    scene.window = std::move(window);
    scene.ready = SelectSomePhotos(view);
    return scene;
}

}  // namespace kelvara::devtool
