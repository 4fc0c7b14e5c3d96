// The two interfaces' settings windows: the Explorer-mode form as the main frame shows it in
// its pane, and the Dialog-mode window, both on an in-memory registry with the trip of the
// scene's home as their input.
#include "tools/devtool/Screenshots.h"

#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "platform/RegistryStore.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPlacement.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvara::devtool {
namespace {

// The scene's registry, put back when the window goes.
std::shared_ptr<void> InMemoryRegistry() {
    RegistryStore::OverrideCurrentUser(RegistryStore::CreateInMemory());
    return std::shared_ptr<void>(nullptr, [](void*) { RegistryStore::OverrideCurrentUser(nullptr); });
}

}  // namespace

std::unique_ptr<QWidget> FormAsInItsPane(std::unique_ptr<QWidget> form) {
    auto pane = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(pane.get());
    layout->setContentsMargins(0, 0, 0, 0);
    const QSize size = form->sizeHint().expandedTo(QSize(560, 0));
    layout->addWidget(ScrollingForm(form.release()));
    pane->resize(size);
    return pane;
}

SceneWindow BuildFormScene(SceneContext& context) {
    SceneWindow scene;
    scene.keepAlive.push_back(InMemoryRegistry());
    const std::string folder = context.Trip();
    auto form = std::make_unique<LumoForm>();
    form->SetInputFolder(folder + "/");
    scene.window = FormAsInItsPane(std::move(form));
    return scene;
}

SceneWindow BuildDialogModeScene(SceneContext& context) {
    SceneWindow scene;
    scene.keepAlive.push_back(InMemoryRegistry());
    const std::string folder = context.Trip();
    auto dialog = std::make_unique<CLumoDlg>();
    SetWindowText(FindControl(dialog.get(), form_ids::kInput), folder);
    dialog->resize(dialog->sizeHint().expandedTo(dialog->size()));
    scene.window = std::move(dialog);
    return scene;
}

}  // namespace kelvara::devtool
