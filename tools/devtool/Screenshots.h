// The windows `kelvara-devtool screenshot` can render. Each scene builds one window of the
// program in a known state (fixture files in a scratch folder, the fake services installed,
// so nothing blocks) and says when it has finished drawing.
#pragma once

#include "platform/ui/FakeServices.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvara {
class PhototView;
}  // namespace kelvara

namespace kelvara::devtool {

// What a scene may use while it builds and renders: a scratch folder removed afterwards, a
// home-like fixture in it, and the fake services.
//
// The fixture is a person's home, "home/anna" with the usual folders and a trip of twelve
// generated photos in "Pictures/Holiday 2004", and a camera's card at "media/anna/CAMERA". It
// lies under the scratch folder, or under the root given (`screenshot --root /` inside a
// private mount namespace puts it at /home/anna, as the README's pictures show it); a root's
// fixture folders must not exist yet and are removed afterwards.
class SceneContext {
public:
    explicit SceneContext(const std::string& root = {});
    ~SceneContext();
    SceneContext(const SceneContext&) = delete;
    SceneContext& operator=(const SceneContext&) = delete;

    // False when the fixture cannot be made (the root's folders exist already, say).
    bool Usable() const { return usable_; }
    // A folder of the scratch folder, created on first use.
    std::string Folder(const std::string& name);
    // The home, made on first use; HOME and the XDG folders point into it from then on.
    std::string Home();
    // The home's "Pictures/Holiday 2004" with its twelve photos, IMG_1201.jpg to IMG_1212.jpg.
    std::string Trip();
    // The camera card's mount point.
    std::string CameraDrive();

    FakeServices services;

private:
    std::string scratch_;
    std::string prefix_;  // where home/ and media/ go: the scratch folder or the root ("" for "/")
    std::vector<std::string> personFolders_;  // under a given root: removed with their contents
    std::vector<std::string> topFolders_;     // under a given root: made here, removed when empty
    bool usable_ = false;
    bool homeMade_ = false;
    bool tripMade_ = false;
};

struct SceneWindow {
    std::unique_ptr<QWidget> window;
    // Rendering waits until this answers true (at most 20 s); none means at once.
    std::function<bool()> ready;
    // What to grab when not the window itself (a popup of the window, say).
    std::function<QWidget*()> target;
    // Objects that must live while the window is shown, destroyed after it.
    std::vector<std::shared_ptr<void>> keepAlive;
};

struct ScreenshotScene {
    const char* name;
    const char* description;
    // Rendered by the browser engine: needs a real display (Xvfb), not the offscreen platform.
    bool needsDisplay;
    std::function<SceneWindow(SceneContext&)> build;
};

const std::vector<ScreenshotScene>& ScreenshotScenes();

// The Explorer-mode form as the main frame holds it in its pane: in a window of its own that
// scrolls the form where the screen is smaller than the form.
std::unique_ptr<QWidget> FormAsInItsPane(std::unique_ptr<QWidget> form);

// The scene builders, one a window (Scene*.cpp).
SceneWindow BuildFontColorScene(SceneContext& context);
SceneWindow BuildPreviewScene(SceneContext& context);
SceneWindow BuildAboutScene(SceneContext& context);
SceneWindow BuildExplorerScene(SceneContext& context);
SceneWindow BuildFlatMenuScene(SceneContext& context);
SceneWindow BuildClassicMenuScene(SceneContext& context);
SceneWindow BuildImageButtonScene(SceneContext& context);
SceneWindow BuildResultsScene(SceneContext& context);
SceneWindow BuildFormScene(SceneContext& context);
SceneWindow BuildDialogModeScene(SceneContext& context);
SceneWindow BuildFormDuringDialogRunScene(SceneContext& context);
SceneWindow BuildStoppedRunSummaryScene(SceneContext& context);
SceneWindow BuildFolderRefusedRunSummaryScene(SceneContext& context);
SceneWindow BuildWatermarkScene(SceneContext& context);
SceneWindow BuildExplorerPanesScene(SceneContext& context);
SceneWindow BuildRotateScene(SceneContext& context);
SceneWindow BuildRotateTurningScene(SceneContext& context);
SceneWindow BuildRotateTurnedScene(SceneContext& context);
SceneWindow BuildTemplateScene(SceneContext& context);
SceneWindow BuildUploadScene(SceneContext& context);
SceneWindow BuildUploadFailuresScene(SceneContext& context);
SceneWindow BuildUploadLostScene(SceneContext& context);
SceneWindow BuildSearchScene(SceneContext& context);

// A left click on a thumbnail of a shown browser, as the user would make it.
void ClickSceneItem(PhototView& view, std::size_t index);
SceneWindow BuildPackageScene(SceneContext& context);
SceneWindow BuildPlayerDamagedTableScene(SceneContext& context);
SceneWindow BuildPlayerNoPhotoScene(SceneContext& context);
SceneWindow BuildPackageWorkingScene(SceneContext& context);

}  // namespace kelvara::devtool
