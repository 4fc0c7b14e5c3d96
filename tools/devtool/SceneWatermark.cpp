// The watermark dialog with a text watermark over a generated landscape in the scene's home,
// the watermark image a generated strip beside it: the preview run of the opening makes the sample, as it
// does for a user.
#include "tools/devtool/ScenePhotos.h"
#include "tools/devtool/Screenshots.h"

#include "controls/ImageView.h"
#include "forms/WatermarkDialog.h"
#include "forms/WatermarkDialogWindow.h"

#include <filesystem>

namespace kelvara::devtool {

SceneWindow BuildWatermarkScene(SceneContext& context) {
    const std::string input = context.Home() + "/Pictures/Lake";
    const std::string logos = context.Home() + "/Pictures/Logos";
    std::filesystem::create_directories(input);
    std::filesystem::create_directories(logos);
    WriteGeneratedPhoto(input + "/lake.jpg", 1800, 1200, 1);
    const std::string markPath = logos + "/strip.jpg";
    WriteGeneratedPhoto(markPath, 420, 90, 2);

    auto data = std::make_shared<WatermarkDialog>();
    data->settings.kind = WatermarkKind::Text;
    data->settings.text = "<c> Norvale <year>";
    data->settings.imagePath = markPath;
    data->settings.horizontal = 2;
    data->settings.vertical = 2;
    data->settings.opacity = 80;
    data->settings.logFont = CreatePointFontEx(48, "Arial", 700, false, false).LogFont();
    data->settings.faceName = "Arial";
    data->job.inputDirectory = input;
    data->job.percent = 50;

    auto window = std::make_unique<WatermarkDialogWindow>(*data, nullptr);
    WatermarkDialogWindow* shown = window.get();
    SceneWindow scene;
    scene.window = std::move(window);
    // The sample and the watermark image are decoded on workers: both must have arrived.
    scene.ready = [shown] {
        return shown->PreviewPane()->Display().photo.HasPixels() && !shown->SampleLoader().Busy() &&
               !shown->MarkLoader().Busy();
    };
    scene.keepAlive.push_back(data);
    return scene;
}

}  // namespace kelvara::devtool
