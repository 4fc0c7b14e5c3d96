// The publishing dialogs: the template chooser over a scratch templates folder with the
// remembered template selected, and the FTP upload dialog filled with sample values.
#include "tools/devtool/Screenshots.h"

#include "publishing/FtpUploadDialog.h"
#include "publishing/TemplateDialog.h"

#include <filesystem>

namespace kelvara::devtool {

SceneWindow BuildTemplateScene(SceneContext& context) {
    const std::string templates = context.Folder("templates");
    for (const char* name : {"grid_viewer", "popup_gallery", "simple_list"}) {
        std::filesystem::create_directories(templates + "/" + name);
    }
    auto chooser = std::make_shared<TemplateChooser>();
    chooser->templateName = "popup_gallery";
    chooser->websiteTitle = "Summer in the Garden";
    chooser->imagesPerPage = 12;
    SceneWindow scene;
    scene.window = std::make_unique<TemplateDialogWindow>(*chooser, StringList{templates}, nullptr);
    scene.keepAlive.push_back(chooser);
    return scene;
}

SceneWindow BuildUploadScene(SceneContext& context) {
    const std::string output = context.Trip() + "/out";
    for (const char* name : {"garden_2006", "holiday_2007", "_drafts", "plain"}) {
        std::filesystem::create_directories(output + "/" + name);
    }
    auto settings = std::make_shared<FtpUploadSettings>();
    settings->site = "ftp.example.com/public_html";
    settings->user = "photos";
    settings->password = "sample";  // a sample only, shown as dots
    settings->uploadWebsite = true;
    settings->siteFolder = "holiday_2007";
    settings->uploadFolder = "gallery";
    settings->uploadWebPhotos = true;
    settings->uploadWebPhotosFolder = "images";
    settings->uploadThumbs = true;
    settings->uploadThumbsFolder = "thumbs";
    SceneWindow scene;
    scene.window = std::make_unique<FtpUploadDialogWindow>(*settings, output, nullptr);
    scene.keepAlive.push_back(settings);
    return scene;
}

}  // namespace kelvara::devtool
