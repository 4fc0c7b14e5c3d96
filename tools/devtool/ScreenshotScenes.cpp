// The table of screenshot scenes: one line a window. A scene's builder lives in the
// Scene*.cpp file of its subsystem.
#include "tools/devtool/Screenshots.h"

namespace kelvara::devtool {

// Builds the table once, on the first call, as a function-local static, and hands out a reference
// to it that stays valid for the rest of the process. Each entry gives a name, a description,
// whether the scene needs a real display, and a builder. `--list` prints the entries in this
// order, and only "results" asks for a display. FindScene takes the first entry whose name
// matches, so if a name appeared twice, the later entry could never be reached.
const std::vector<ScreenshotScene>& ScreenshotScenes() {
    static const std::vector<ScreenshotScene> scenes = {
        {"font-color", "the font-and-colour picker", false, BuildFontColorScene},
        {"preview", "the image preview, with a photo and empty", false, BuildPreviewScene},
        {"about", "the About box", false, BuildAboutScene},
        {"explorer", "the Explorer-mode main window on a trip of twelve photos", false, BuildExplorerScene},
        {"menu-flat", "the owner-draw menu in the flat look", false, BuildFlatMenuScene},
        {"menu-classic", "the owner-draw menu in the classic look", false, BuildClassicMenuScene},
        {"image-button", "the image button's looks side by side", false, BuildImageButtonScene},
        {"results", "the results window showing a folder page", true, BuildResultsScene},
        {"form", "the Explorer-mode settings form", false, BuildFormScene},
        {"dialog-mode", "the Dialog-mode window", false, BuildDialogModeScene},
        {"form-stop", "the Explorer-mode form while a run started in Dialog mode goes on", false,
         BuildFormDuringDialogRunScene},
        {"run-stopped", "the box a run stopped with unreadable files ends with", false, BuildStoppedRunSummaryScene},
        {"run-folder-refused", "the box a run ends with when its output folder refused photos", false,
         BuildFolderRefusedRunSummaryScene},
        {"watermark", "the watermark dialog previewing a text watermark", false, BuildWatermarkScene},
        {"explorer-panes", "the folder tree beside the thumbnail browser", false, BuildExplorerPanesScene},
        {"rotate", "the Rotate dialog on an output folder", false, BuildRotateScene},
        {"rotate-turning", "the Rotate dialog while it turns photos, with its Stop", false, BuildRotateTurningScene},
        {"rotate-turned", "the Rotate dialog after turning two photos, one of them back", false, BuildRotateTurnedScene},
        {"template", "the website template chooser", false, BuildTemplateScene},
        {"upload", "the FTP upload dialog with sample values", false, BuildUploadScene},
        {"upload-failures", "the box an upload ends with after 200 failed files", false, BuildUploadFailuresScene},
        {"upload-lost", "the box an upload ends with when the connection was lost", false, BuildUploadLostScene},
        {"package", "the photo package dialog", false, BuildPackageScene},
        {"player-damaged", "the player's box for a package whose table is damaged", false,
         BuildPlayerDamagedTableScene},
        {"player-no-photo", "the player's box for a slide show none of whose photos can be shown", false,
         BuildPlayerNoPhotoScene},
        {"package-working", "the photo package dialog making a slide show", false, BuildPackageWorkingScene},
        {"search", "the folder search window after a search", false, BuildSearchScene},
    };
    // Nothing modifies the vector after it is initialised, so the scene pointer that FindScene
    // returns into it stays valid while RunScreenshot builds and renders the window.
    return scenes;
}

}  // namespace kelvara::devtool
