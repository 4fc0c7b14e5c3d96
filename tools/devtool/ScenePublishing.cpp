// The publishing dialogs: the template chooser over a scratch templates folder with the
// remembered template selected, the FTP upload dialog filled with sample values, and the boxes
// an upload ends with when many files failed and when the connection was lost.
#include "tools/devtool/Screenshots.h"

#include "platform/Text.h"
#include "platform/ui/Services.h"
#include "publishing/FtpUploadDialog.h"
#include "publishing/FtpUploadWorker.h"
#include "publishing/TemplateDialog.h"

#include <QMessageBox>

#include <filesystem>

namespace kelvara::devtool {

// Three empty template folders are made in the scratch folder; the remembered name matches one of
// them. The ready check turns true once the dialog has finished reading templates.
SceneWindow BuildTemplateScene(SceneContext& context) {
    const std::string templates = context.Folder("templates");
    for (const char* name : {"grid_viewer", "popup_gallery", "simple_list"}) {
        // This overload has no error code, so a failure to create a folder throws instead of being
        // ignored.
        std::filesystem::create_directories(templates + "/" + name);
    }
    auto chooser = std::make_shared<TemplateChooser>();
    chooser->templateName = "popup_gallery";
    chooser->websiteTitle = "Summer in the Garden";
    chooser->imagesPerPage = 12;
    SceneWindow scene;
    // The chooser sits in keepAlive, so it lives as long as the scene whatever the dialog keeps of
    // it.
    auto window = std::make_unique<TemplateDialogWindow>(*chooser, StringList{templates}, nullptr);
    // The raw pointer stays valid because scene.window owns the dialog for the scene's whole life.
    scene.ready = [dialog = window.get()] { return !dialog->ReadingTemplates(); };
    scene.window = std::move(window);
    scene.keepAlive.push_back(chooser);
    return scene;
}

SceneWindow BuildUploadScene(SceneContext& context) {
    const std::string output = context.Trip() + "/out";
    // siteFolder below names one of the four folders made here.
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
    auto window = std::make_unique<FtpUploadDialogWindow>(*settings, output, nullptr);
    scene.ready = [dialog = window.get()] { return !dialog->ReadingWebsites(); };
    scene.window = std::move(window);
    scene.keepAlive.push_back(settings);
    return scene;
}

namespace {

// A run over the trip's "out" folder: `sent` photos went, `failed` more were refused with
// `reason`, and `notReached` were not reached.
FtpUploadSummary TripUploadSummary(SceneContext& context, int sent, int failed, int notReached,
                                   const std::string& reason) {
    // processed counts sent plus failed, and total adds the files not reached: 12 sent, 2 failed
    // and 186 not reached give 14 processed of 200.
    FtpUploadSummary summary;
    summary.sent = sent;
    summary.failed = failed;
    summary.processed = sent + failed;
    summary.total = summary.processed + notReached;
    for (int i = 0; i < failed; ++i) {
        // Failed names continue after the sent ones: with 12 sent, the failures are IMG_1213 and
        // IMG_1214.
        const std::string name = Format("IMG_%04d.jpg", 1201 + sent + i);
        // Each failure pairs the local file under the out folder with its remote path under
        // /gallery and the reason.
        summary.failures.push_back({context.Trip() + "/out/" + name, "/gallery/" + name, reason});
    }
    return summary;
}

SceneWindow MessageBoxScene(const std::string& text, unsigned type) {
    SceneWindow scene;
    // The scene's window takes ownership of the box returned as a raw pointer.
    scene.window.reset(NewDesktopMessageBox(nullptr, text, type, {}));
    return scene;
}

}  // namespace

SceneWindow BuildUploadFailuresScene(SceneContext& context) {
    // 30 sent and 200 failed give 230 processed of 230, with failures IMG_1231 through IMG_1430,
    // all for one reason.
    FtpUploadSummary summary = TripUploadSummary(context, 30, 200, 0, "550 Permission denied.");
    summary.failureLog = context.Trip() + "/" + kFtpFailureLogName;
    return MessageBoxScene(FtpUploadEndText(summary), MB_ICONWARNING);
}

SceneWindow BuildUploadLostScene(SceneContext& context) {
    FtpUploadSummary summary = TripUploadSummary(
        context, 12, 2, 186,
        "The connection broke off during the transfer. An incomplete copy "
        "'/gallery/IMG_1213.jpg' is left on the server.");
    // The second failure, IMG_1214, gets another reason so the box shows two kinds; index 1 exists
    // because two failures were made.
    summary.failures[1].reason = "550 Permission denied.";
    // Setting error marks this run as one that ended on a lost connection rather than on failed
    // files alone.
    summary.error = "FTP Error: The connection to the FTP site was lost after 12 files were sent.\n\n"
                    "The server could not be reached.";
    summary.failureLog = context.Trip() + "/" + kFtpFailureLogName;
    return MessageBoxScene(FtpUploadEndText(summary), MB_OK);
}

}  // namespace kelvara::devtool
