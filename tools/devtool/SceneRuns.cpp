// The settings windows around a run: the Explorer-mode form while a run started in Dialog mode
// goes on (its button reads "Stop"), and the box a stopped run ends with.
#include "tools/devtool/Screenshots.h"

#include "engine/BatchWorker.h"
#include "forms/InterfaceToggle.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "forms/RunSummary.h"
#include "platform/RegistryStore.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <thread>

namespace kelvara::devtool {
namespace {

// The hidden Dialog-mode window and its run, held before its first file until the scene ends:
// then the run is stopped and joined before the registry and the probe are put back.
struct HeldDialogRun {
    HeldDialogRun() {
        RegistryStore::OverrideCurrentUser(RegistryStore::CreateInMemory());
        g_batchSetUpProbe = [](const JobRecord&) {
            while (!g_batchCancel) std::this_thread::yield();
        };
    }
    ~HeldDialogRun() {
        dialog.reset();  // stops its run and waits for it
        g_batchSetUpProbe = nullptr;
        RegistryStore::OverrideCurrentUser(nullptr);
    }
    std::unique_ptr<CLumoDlg> dialog;
};

}  // namespace

SceneWindow BuildFormDuringDialogRunScene(SceneContext& context) {
    SceneWindow scene;
    auto held = std::make_shared<HeldDialogRun>();
    scene.keepAlive.push_back(held);
    const std::string folder = context.Trip();
    auto form = std::make_unique<LumoForm>();
    held->dialog = std::make_unique<CLumoDlg>();
    JoinInterfaces(*form, *held->dialog);
    SetWindowText(FindControl(held->dialog.get(), form_ids::kInput), folder);
    FindControlAs<QAbstractButton>(held->dialog.get(), form_ids::kResize)->click();
    form->SetInputFolder(folder + "/");
    scene.window = FormAsInItsPane(std::move(form));
    return scene;
}

namespace {

// The box a run ends with, built as the message box service builds its boxes.
SceneWindow RunSummaryBox(const BatchReport& report) {
    const RunSummary summary = SummarizeRun(report, kFinishedQuestionForm);
    // The program's own box, which keeps a long text on a small screen.
    SceneWindow scene;
    scene.window.reset(NewDesktopMessageBox(nullptr, summary.text, summary.type, {}));
    return scene;
}

}  // namespace

// A run stopped after some files, two of which could not be read.
SceneWindow BuildStoppedRunSummaryScene(SceneContext&) {
    BatchReport report;
    report.outcome = {.written = 83, .thumbnails = 83, .stopped = true, .photos = 300, .done = 85};
    report.AddFailed("/home/anna/Pictures/Holiday 2004/IMG_1203.jpg", "empty file");
    report.AddFailed("/home/anna/Pictures/Holiday 2004/notes.jpg", "not a picture");
    return RunSummaryBox(report);
}

// A run whose output folder (a card) turned read-only after twelve photos and whose thumbnail
// of one photo could not be made.
SceneWindow BuildFolderRefusedRunSummaryScene(SceneContext&) {
    BatchReport report;
    report.outcome = {.written = 12, .thumbnails = 11, .photos = 300, .done = 300};
    report.Take(WM_BATCH_THUMBNAIL_FAILED{"/home/anna/Pictures/Holiday 2004/thumbs/IMG_1204.jpg",
                                          "/media/anna/CAMERA/out/IMG_1204.jpg",
                                          "the written output could not be read back"});
    report.Take(WM_BATCH_FOLDER_FAILED{"/media/anna/CAMERA/out", "Read-only file system", false, 288});
    return RunSummaryBox(report);
}

}  // namespace kelvara::devtool
