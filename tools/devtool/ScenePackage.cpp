// The photo package dialog, idle and in the middle of a slide show.
#include "tools/devtool/Screenshots.h"

#include <QCoreApplication>

#include <future>

#include "platform/ui/Resources.h"
#include "publishing/PackageDialog.h"
#include "publishing/PackageWorker.h"

namespace kelvara::devtool {
namespace {

std::unique_ptr<PackageDialog> NewPackageDialog(SceneContext& context) {
    auto dialog = std::make_unique<PackageDialog>();
    dialog->outputFolder = context.Trip() + "/out";
    dialog->thumbnailFolder = context.Trip() + "/thumbs";
    return dialog;
}

// Lets the held job go when the scene ends; the dialog, gone by then, has asked it to stop.
struct JobRelease {
    std::promise<void> release;
    ~JobRelease() { release.set_value(); }
};

}  // namespace

SceneWindow BuildPackageScene(SceneContext& context) {
    SceneWindow scene;
    scene.window = NewPackageDialog(context);
    return scene;
}

// The slide show of the trip's twelve photos, held before its first photo so the picture is
// the same every time, with five photos counted through the dialog's own message.
SceneWindow BuildPackageWorkingScene(SceneContext& context) {
    auto dialog = NewPackageDialog(context);
    dialog->outputFolder = context.Trip();
    auto held = std::make_shared<JobRelease>();
    std::shared_future<void> released = held->release.get_future().share();
    dialog->program = [released](const ResourceId& type, const ResourceId& name) {
        released.wait();
        return LoadResourceData(type, name);
    };
    dialog->OnCreateSlideShow();
    Post(dialog->Handle(), WM_PACKAGE_PROGRESS{5, 12});
    PackageDialog* shown = dialog.get();
    SceneWindow scene;
    scene.window = std::move(dialog);
    scene.keepAlive.push_back(held);
    scene.ready = [shown] {
        QCoreApplication::sendPostedEvents();
        return shown->Busy() && shown->windowTitle().startsWith(QStringLiteral("Package Photos ("));
    };
    return scene;
}

}  // namespace kelvara::devtool
