// The package dialog, shown under the offscreen platform with the fake services, making a
// slide show and then a website ("grid_viewer", chosen in the template dialog) of N photos,
// each started by its button from inside the measured event loop. Figures:
//   photos           the photos of the output folder
//   slideshow-s      from the button to the end of the slide show's job
//   website-s        from the button (the template dialog included) to the end of the site's
//   max-stall-ms     the longest the user-interface thread's event loop was blocked during
//                    either job (the largest gap between two beats of a zero-interval timer)
//   slideshow-stall-ms, website-stall-ms
//                    the same for each job
//   stall-idle-ms    the same heartbeat for as long again with nothing running: the pauses of
//                    the machine itself
#include "tools/bench/PackageBench.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "publishing/PackageDialog.h"
#include "publishing/PackagePlayer.h"
#include "publishing/TemplateDialog.h"
#include "tools/bench/BenchSetup.h"
#include "tools/bench/PhotoBench.h"
#include "tools/bench/UiStall.h"

namespace kelvara::bench {
namespace {

constexpr int kDefaultPhotos = 300;
constexpr const char* kTemplate = "grid_viewer";

struct JobFigures {
    double seconds = 0;
    double longestPauseMs = 0;
    std::string box;  // the text of the box the job ended with
};

// Presses the button from inside the heartbeat's loop, so its handler counts as a pause too,
// and beats until the job's end message has been taken.
JobFigures RunJob(PackageDialog& dialog, FakeServices& services, int button) {
    JobFigures figures;
    bool pressed = false;
    const auto start = Clock::now();
    figures.longestPauseMs = LongestPauseMs(
        [&] {
            QTimer::singleShot(0, &dialog, [&] {
                FindControlAs<QAbstractButton>(&dialog, button)->click();
                pressed = true;
            });
        },
        [&] { return pressed && !dialog.Busy(); });
    figures.seconds = MillisecondsSince(start) / 1000;
    if (!services.messageBoxes.shown.empty()) figures.box = services.messageBoxes.shown.back().text;
    return figures;
}

bool Created(const JobFigures& job, const char* start) {
    if (job.box.rfind(start, 0) == 0) return true;
    std::fprintf(stderr, "the job ended with: %s\n", job.box.c_str());
    return false;
}

int Measure(const std::string& scratch) {
    FakeServices services;
    // The template dialog answers OK; every box Yes (the launcher is a fake too).
    services.modal.script = [](QDialog& dialog) {
        // The chooser reads its templates on a worker; OK waits for them.
        if (auto* chooser = dynamic_cast<TemplateDialogWindow*>(&dialog)) {
            while (chooser->ReadingTemplates()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        FindControlAs<QPushButton>(&dialog, IDOK)->click();
    };
    g_templateDialog.templateName = kTemplate;
    RegisterPackagePlayer();
    PackageDialog dialog;
    dialog.outputFolder = scratch + "/out";
    dialog.thumbnailFolder = scratch + "/thumbs";
    dialog.show();
    QApplication::processEvents();

    const JobFigures slideShow = RunJob(dialog, services, kCreateSlideShowButton);
    const JobFigures website = RunJob(dialog, services, kCreateWebsiteButton);
    const double workMs = (slideShow.seconds + website.seconds) * 1000;
    const auto idleStart = Clock::now();
    const double idleMs = LongestPauseMs([] {}, [&] { return MillisecondsSince(idleStart) >= workMs; });
    if (!Created(slideShow, "1 file has been created") || !Created(website, "Your website was created")) return 1;
    std::printf("slideshow-s %.3f\n", slideShow.seconds);
    std::printf("website-s %.3f\n", website.seconds);
    std::printf("max-stall-ms %.1f\n", std::max(slideShow.longestPauseMs, website.longestPauseMs));
    std::printf("slideshow-stall-ms %.1f\n", slideShow.longestPauseMs);
    std::printf("website-stall-ms %.1f\n", website.longestPauseMs);
    std::printf("stall-idle-ms %.1f\n", idleMs);
    return 0;
}

}  // namespace

int RunPackageBench(int argc, char** argv) {
    const std::optional<PhotoFolder> folder = PreparePhotoFolder(argc, argv, "package", kDefaultPhotos);
    if (!folder) return 1;
    const std::string& scratch = folder->scratch;
    const std::unique_ptr<QApplication> application = BenchApplication();

    int result = 1;
    // A thumbnail of each photo: the photo itself does, for the site's pairing and copies.
    if (!MakeLinkFolder(scratch + "/out", folder->photos, folder->count).empty() &&
        !MakeLinkFolder(scratch + "/thumbs", folder->photos, folder->count).empty()) {
        std::printf("photos %d\n", folder->count);
        result = Measure(scratch);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return result;
}

}  // namespace kelvara::bench
