// The font-and-colour picker with a bold 12-point face in white, the colour a watermark on a
// photo often takes: the sample shows it on a background it reads on.
#include "tools/devtool/Screenshots.h"

#include "platform/ui/FontColorDialog.h"

#include <cstring>

namespace kelvara::devtool {

SceneWindow BuildFontColorScene(SceneContext&) {
    FontAndColor initial;
    std::strcpy(initial.font.lfFaceName, "Arial");
    initial.font.lfHeight = FontColorDialog::HeightFromPoints(12);
    initial.font.lfWeight = FW_BOLD;
    initial.color = MakeColorRef(255, 255, 255);
    SceneWindow scene;
    scene.window = std::make_unique<FontColorDialog>(initial);
    return scene;
}

}  // namespace kelvara::devtool
