// The thumbnail loader on folders of hard links over the photos of DIR (N of them, 10,000 by
// default, and 1000), beside libjpeg decoding the same files at the same reduced scale on one
// thread. Figures:
//   load-s                whole load of the N-file folder
//   baseline-s            libjpeg alone, one thread, the same N files at the loader's scale
//   decode-threads        threads the loader decodes on
//   per-photo-ms-1000     load time per photo of the 1000-file folder: the median of three
//                         loads before the N-file folder and three after it, so that neither a
//                         machine whose speed drifts during the run nor a pause of a few
//                         seconds in one short load passes for a slope
//   per-photo-ms-N        the same for the N-file folder
//   first-40-ms           from the start of a load to its 40th item (a first screen)
//   switch-ms             from leaving a loading folder for another to the other's 40th item
//   peak-mb-above-empty   the highest resident memory above the process's memory before the
//                         first load, up to the end of a shown browser's load of the N-file
//                         folder at the default size
//   zoomed-thumb-size     the largest thumbnail height Zoom In reaches on the N-file folder
//   peak-mb-zoomed        the same peak once a shown browser has loaded the N-file folder at
//                         that height
//   max-stall-ms          the longest the user-interface thread's event loop was blocked while
//                         a shown thumbnail browser loaded the N-file folder (the largest gap
//                         between two runs of a zero-interval heartbeat timer)
//   stall-loader-ms       the same heartbeat while the loader alone loads the N-file folder
//                         (no window): what the decode threads' load on the machine costs the
//                         user-interface thread
//   stall-idle-ms         the same heartbeat for as long again with nothing running: the pauses
//                         of the machine itself
//   paint-ms-100          the median time of a paint of a shown browser on a folder of 100
//   paint-ms-N            the same on the N-file folder, scrolled to its middle
//   baseline-per-photo-ms-1000, baseline-per-photo-ms-N
//                         the baseline's time per photo on the 1000-file folder (run first)
//                         and on the N-file folder: how much a long run slows on this machine
//                         by itself
#include "tools/bench/BrowseBench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/PictureSize.h"
#include "platform/Text.h"
#include "shell/Application.h"
#include "shell/PhotoView.h"
#include "shell/ThumbnailDecode.h"
#include "shell/ThumbnailGrid.h"
#include "shell/ThumbnailLoader.h"
#include "tools/bench/BenchSetup.h"
#include "tools/bench/PhotoBench.h"
#include "tools/bench/UiStall.h"

namespace kelvara::bench {
namespace {

constexpr int kFirstScreen = 40;
constexpr int kSmallFolder = 1000;
constexpr int kSwitchAfter = 100;
constexpr int kPaintFolder = 100;
// Loads of the 1000-file folder before the N-file folder, and as many after.
constexpr int kSmallRuns = 3;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

void RemoveLinkFolder(const std::string& folder, const std::vector<std::string>& links) {
    for (const std::string& link : links) ::unlink(link.c_str());
    ::rmdir(folder.c_str());
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.starts_with(prefix)) return std::atol(line.c_str() + prefix.size());
    }
    return 0;
}

// One view's end of the loader: counts the items of the current load and notes when the
// first screen arrived.
class BenchView {
public:
    BenchView()
        : loader_({[this](std::size_t, std::unique_ptr<PhotoItem>) {
                       if (++items_ == kFirstScreen) firstScreenMs_ = MillisecondsSince(start_);
                   },
                   [this](const std::string&) { done_ = true; }}) {}

    void Load(const std::string& folder) {
        items_ = 0;
        done_ = false;
        firstScreenMs_ = -1;
        start_ = Clock::now();
        loader_.Load(folder, kDefaultThumbSize);
    }
    // Delivers messages until `done` holds.
    template <typename Done>
    void DeliverUntil(Done done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    double LoadAndWait(const std::string& folder) {
        Load(folder);
        DeliverUntil([&] { return done_; });
        return MillisecondsSince(start_);
    }

    int Items() const { return items_; }
    bool Done() const { return done_; }
    double FirstScreenMs() const { return firstScreenMs_; }

private:
    ThumbnailLoader loader_;
    Clock::time_point start_;
    int items_ = 0;
    bool done_ = false;
    double firstScreenMs_ = -1;
};

// libjpeg alone, one thread: every file read and decoded at the scale the loader picks for it.
double BaselineSeconds(const std::vector<std::string>& files) {
    const auto start = Clock::now();
    std::vector<std::uint8_t> block;
    for (const std::string& path : files) {
        const std::string jpeg = ReadWholeFile(path.c_str());
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        const std::optional<SIZE> size = file ? ReadJpegPictureSize(file.get()) : std::nullopt;
        LibjpegDecode(jpeg, block, size ? JpegScaleForThumbnail(*size, kDefaultThumbSize) : 1);
    }
    return MillisecondsSince(start) / 1000;
}

void Print(const char* name, double value) { std::printf("%s %.3f\n", name, value); }

// A browser as the program shows it, its first paint (fonts load once per process) done.
class ShownView {
public:
    ShownView() {
        view_.resize(1000, 700);
        view_.show();
        view_.repaint();
        QCoreApplication::processEvents();
    }
    void LoadAndWait(const std::string& folder) {
        view_.LoadDirectory(folder);
        while (!view_.IsLoaded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    PhototView& operator*() { return view_; }
    PhototView* operator->() { return &view_; }

private:
    PhototView view_;
};

struct Pauses {
    double view = 0;
    double loader = 0;
    double idle = 0;
};

// A shown browser loads the folder; then the loader alone loads it; then nothing runs for as
// long as the browser's load took.
Pauses LongestPauses(const std::string& folder) {
    Pauses pauses;
    ShownView view;
    const auto start = Clock::now();
    pauses.view = LongestPauseMs([&] { view->LoadDirectory(folder); }, [&] { return view->IsLoaded(); });
    const double loadMs = MillisecondsSince(start);
    view->LoadDirectory("");

    BenchView loader;
    pauses.loader = LongestPauseMs([&] { loader.Load(folder); }, [&] { return loader.Done(); });
    const auto idleStart = Clock::now();
    pauses.idle = LongestPauseMs([] {}, [&] { return MillisecondsSince(idleStart) >= loadMs; });
    return pauses;
}

// Loads the folder in a shown browser at the largest thumbnail height Zoom In would reach on
// it (each step reloads the folder, so the steps are taken as sizes alone); returns that height.
int LoadZoomedIn(const std::string& folder) {
    ShownView view;
    view.LoadAndWait(folder);
    const double pixels = static_cast<double>(view->ThumbnailPixels());
    int size = view->ThumbSize();
    const auto pixelsAt = [&](int height) {
        const double scale = static_cast<double>(height) / view->ThumbSize();
        return static_cast<std::int64_t>(pixels * scale * scale);
    };
    while (const std::optional<int> next = ZoomedIn(size, true, pixelsAt(size))) size = *next;
    view->SetThumbSize(size);
    view.LoadAndWait(folder);
    return size;
}

// The median time of a paint of a shown browser on the loaded folder, scrolled to its middle.
double PaintMs(const std::string& folder) {
    ShownView view;
    view.LoadAndWait(folder);
    view->LayoutNow();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    view->viewport()->repaint();
    std::vector<double> paints;
    for (int i = 0; i < 201; ++i) {
        const auto start = Clock::now();
        view->viewport()->repaint();
        paints.push_back(MillisecondsSince(start));
    }
    return Median(std::move(paints));
}

}  // namespace

int RunBrowseBench(int argc, char** argv) {
    const std::optional<PhotoFolder> folder = PreparePhotoFolder(argc, argv, "browse", 10000);
    if (!folder) return 1;
    const std::vector<std::string>& photos = folder->photos;
    const std::string& scratch = folder->scratch;
    const int count = folder->count;
    const std::unique_ptr<QApplication> application = BenchApplication();

    const std::vector<std::string> big = MakeLinkFolder(scratch + "/big", photos, count);
    const std::vector<std::string> small = MakeLinkFolder(scratch + "/small", photos, kSmallFolder);
    const std::vector<std::string> hundred = MakeLinkFolder(scratch + "/hundred", photos, kPaintFolder);
    const std::vector<std::string> other = MakeLinkFolder(scratch + "/other", photos, kFirstScreen);
    int result = 1;
    if (!big.empty() && !small.empty() && !hundred.empty() && !other.empty()) {
        const long emptyKilobytes = StatusKilobytes("VmRSS");
        BenchView view;
        std::vector<double> smallMs;
        for (int run = 0; run < kSmallRuns; ++run) smallMs.push_back(view.LoadAndWait(scratch + "/small"));
        const double bigMs = view.LoadAndWait(scratch + "/big");
        const double firstScreenMs = view.FirstScreenMs();
        for (int run = 0; run < kSmallRuns; ++run) smallMs.push_back(view.LoadAndWait(scratch + "/small"));

        view.Load(scratch + "/big");
        view.DeliverUntil([&] { return view.Items() >= std::min(kSwitchAfter, count) || view.Done(); });
        view.Load(scratch + "/other");
        view.DeliverUntil([&] { return view.Done(); });
        const double switchMs = view.FirstScreenMs();
        const Pauses pauses = LongestPauses(scratch + "/big");
        const long peakKilobytes = StatusKilobytes("VmHWM");
        const double paintSmallMs = PaintMs(scratch + "/hundred");
        const double paintBigMs = PaintMs(scratch + "/big");
        const int zoomedSize = LoadZoomedIn(scratch + "/big");
        const long zoomedPeakKilobytes = StatusKilobytes("VmHWM");

        const double baselineSmallSeconds = BaselineSeconds(small);
        const double baselineSeconds = BaselineSeconds(big);
        Print("load-s", bigMs / 1000);
        Print("baseline-s", baselineSeconds);
        std::printf("decode-threads %d\n", ThumbnailLoader::DecodeThreadCount());
        Print("per-photo-ms-1000", Median(smallMs) / static_cast<double>(small.size()));
        std::printf("per-photo-ms-%d %.3f\n", count, bigMs / count);
        Print("first-40-ms", firstScreenMs);
        Print("switch-ms", switchMs);
        Print("peak-mb-above-empty", static_cast<double>(peakKilobytes - emptyKilobytes) / 1024);
        std::printf("zoomed-thumb-size %d\n", zoomedSize);
        Print("peak-mb-zoomed", static_cast<double>(zoomedPeakKilobytes - emptyKilobytes) / 1024);
        Print("max-stall-ms", pauses.view);
        Print("stall-loader-ms", pauses.loader);
        Print("stall-idle-ms", pauses.idle);
        std::printf("paint-ms-%d %.3f\n", kPaintFolder, paintSmallMs);
        std::printf("paint-ms-%d %.3f\n", count, paintBigMs);
        Print("baseline-per-photo-ms-1000", baselineSmallSeconds * 1000 / static_cast<double>(small.size()));
        std::printf("baseline-per-photo-ms-%d %.3f\n", count, baselineSeconds * 1000 / count);
        result = 0;
    }
    RemoveLinkFolder(scratch + "/big", big);
    RemoveLinkFolder(scratch + "/small", small);
    RemoveLinkFolder(scratch + "/hundred", hundred);
    RemoveLinkFolder(scratch + "/other", other);
    ::rmdir(scratch.c_str());
    ProgramWorkers().Shutdown();
    // Loads still reading are abandoned as the program abandons them (FinishProcess).
    return FinishProcess(result);
}

}  // namespace kelvara::bench
