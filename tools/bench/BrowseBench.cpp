// The thumbnail loader on folders of hard links over the photos of DIR (N of them, 10,000 by
// default, and 1000), beside libjpeg decoding the same files at the same reduced scale on one
// thread. Figures:
//   load-s                whole load of the N-file folder
//   baseline-s            libjpeg alone, one thread, the same N files at the loader's scale
//   decode-threads        threads the loader decodes on
//   per-photo-ms-1000     load time per photo of the 1000-file folder
//   per-photo-ms-N        the same for the N-file folder
//   first-40-ms           from the start of a load to its 40th item (a first screen)
//   switch-ms             from leaving a loading folder for another to the other's 40th item
//   peak-mb-above-empty   the highest resident memory during the loads above the process's
//                         memory before the first
//   max-stall-ms          the longest the user-interface thread's event loop was blocked while
//                         a shown thumbnail browser loaded the N-file folder (the largest gap
//                         between two runs of a zero-interval heartbeat timer)
#include "tools/bench/BrowseBench.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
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

#include "platform/Text.h"
#include "shell/PhotoView.h"
#include "shell/ThumbnailDecode.h"
#include "shell/ThumbnailGrid.h"
#include "shell/ThumbnailLoader.h"
#include "tools/bench/PhotoBench.h"

namespace kelvara::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFirstScreen = 40;
constexpr int kSmallFolder = 1000;
constexpr int kSwitchAfter = 100;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> JpegFilesOf(const std::string& folder) {
    std::vector<std::string> files;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (directory == nullptr) return files;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name[0] != '.' && ThumbnailFormatForName(name) == ImageFormat::Jpeg) files.push_back(folder + "/" + name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A folder of `count` hard links cycling over the photos; the links' paths in listing order.
std::vector<std::string> MakeLinkFolder(const std::string& folder, const std::vector<std::string>& photos, int count) {
    std::vector<std::string> links;
    if (::mkdir(folder.c_str(), 0700) != 0) return links;
    for (int i = 0; i < count; ++i) {
        const std::string link = folder + Format("/photo%05d.jpg", i);
        if (::link(photos[static_cast<std::size_t>(i) % photos.size()].c_str(), link.c_str()) != 0) {
            std::perror(link.c_str());
            return {};
        }
        links.push_back(link);
    }
    return links;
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
    BenchView() : target_([this](Message& message) { Receive(message); }), loader_(target_.Handle()) {}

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
    void Receive(Message& message) {
        if (loader_.TakeItem(message) != nullptr && ++items_ == kFirstScreen) firstScreenMs_ = MillisecondsSince(start_);
        if (loader_.IsCurrentDone(message)) done_ = true;
    }

    MessageTarget target_;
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

// A shown browser loads the folder while a zero-interval timer beats on the same thread; the
// longest gap between two beats is the longest the event loop could not run.
double MaxStallMs(const std::string& folder) {
    PhototView view;
    view.resize(1000, 700);
    view.show();
    // The first paint loads fonts once per process; that is start-up, not the load.
    view.repaint();
    QCoreApplication::processEvents();
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    double longest = 0;
    auto last = Clock::now();
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, MillisecondsSince(last));
        last = Clock::now();
        if (view.IsLoaded()) loop.quit();
    });
    heartbeat.start();
    last = Clock::now();
    view.LoadDirectory(folder);
    longest = std::max(longest, MillisecondsSince(last));
    last = Clock::now();
    loop.exec();
    return longest;
}

}  // namespace

int RunBrowseBench(int argc, char** argv) {
    if (argc < 1 || (argc != 1 && !(argc == 3 && std::strcmp(argv[1], "--count") == 0 && std::atoi(argv[2]) > 0))) {
        std::fprintf(stderr, "usage: kelvara-bench browse DIR [--count N]\n");
        return 1;
    }
    const std::string source = argv[0];
    const int count = argc == 3 ? std::atoi(argv[2]) : 10000;
    const std::vector<std::string> photos = JpegFilesOf(source);
    if (photos.empty()) {
        std::fprintf(stderr, "%s: no JPEG files (scripts/bench-photos.sh DIR gathers some)\n", source.c_str());
        return 1;
    }
    // Hard links must stay on the photos' file system: the scratch folders go inside DIR.
    std::string scratch = source + "/.kelvara-browse-XXXXXX";
    if (::mkdtemp(scratch.data()) == nullptr) {
        std::perror(scratch.c_str());
        return 1;
    }
    int argcQt = 1;
    char name[] = "kelvara-bench";
    char* argvQt[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication application(argcQt, argvQt);

    const std::vector<std::string> big = MakeLinkFolder(scratch + "/big", photos, count);
    const std::vector<std::string> small = MakeLinkFolder(scratch + "/small", photos, kSmallFolder);
    const std::vector<std::string> other = MakeLinkFolder(scratch + "/other", photos, kFirstScreen);
    int result = 1;
    if (!big.empty() && !small.empty() && !other.empty()) {
        const long emptyKilobytes = StatusKilobytes("VmRSS");
        BenchView view;
        const double smallMs = view.LoadAndWait(scratch + "/small");
        const double bigMs = view.LoadAndWait(scratch + "/big");
        const double firstScreenMs = view.FirstScreenMs();

        view.Load(scratch + "/big");
        view.DeliverUntil([&] { return view.Items() >= std::min(kSwitchAfter, count) || view.Done(); });
        view.Load(scratch + "/other");
        view.DeliverUntil([&] { return view.Done(); });
        const double switchMs = view.FirstScreenMs();
        const long peakKilobytes = StatusKilobytes("VmHWM");
        const double stallMs = MaxStallMs(scratch + "/big");

        Print("load-s", bigMs / 1000);
        Print("baseline-s", BaselineSeconds(big));
        std::printf("decode-threads %d\n", ThumbnailLoader::DecodeThreadCount());
        Print("per-photo-ms-1000", smallMs / static_cast<double>(small.size()));
        std::printf("per-photo-ms-%d %.3f\n", count, bigMs / count);
        Print("first-40-ms", firstScreenMs);
        Print("switch-ms", switchMs);
        Print("peak-mb-above-empty", static_cast<double>(peakKilobytes - emptyKilobytes) / 1024);
        Print("max-stall-ms", stallMs);
        result = 0;
    }
    RemoveLinkFolder(scratch + "/big", big);
    RemoveLinkFolder(scratch + "/small", small);
    RemoveLinkFolder(scratch + "/other", other);
    ::rmdir(scratch.c_str());
    ProgramWorkers().Shutdown();
    return result;
}

}  // namespace kelvara::bench
