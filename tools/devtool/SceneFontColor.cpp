// The font-and-colour picker with a bold 12-point face in a dark red.
#include "tools/devtool/Screenshots.h"

#include "platform/ui/FontColorDialog.h"

#include <cstring>

namespace kelvara::devtool {

SceneWindow BuildFontColorScene(SceneContext&) {
    FontAndColor initial;
    std::strcpy(initial.font.lfFaceName, "Arial");
    initial.font.lfHeight = FontColorDialog::HeightFromPoints(12);
    initial.font.lfWeight = FW_BOLD;
    initial.color = MakeColorRef(0x9B, 0x1C, 0x1C);
    SceneWindow scene;
    scene.window = std::make_unique<FontColorDialog>(initial);
    return scene;
}

}  // namespace kelvara::devtool
