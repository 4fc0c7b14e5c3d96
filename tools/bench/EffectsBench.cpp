// The batch run's workload (50 %, smooth, JPEG quality 75, 100-pixel JPEG thumbnails) over the
// photos of DIR once per effect, through the batch worker's own function on this thread. The
// effects take turns within each round, so a change in the machine's load falls on all of them
// alike; each effect's figure is its best round. Lines:
//   photos N rounds R threads T         the folder's processed files, the rounds run, threads
//   load-before L, load-after L         the machine's one-minute load average around the runs
//   effect E seconds S per-photo-ms M ratio Q
//                                       the best whole run of effect E, per photo, and S over
//                                       the first effect's S
// Options: --effects 0,1,2,3 (the default: none, "Sharpen", "Black & White", "BW & Sharpen"), --rounds N
// (5), --threads N (1: an effect's cost per photo, without the scheduling of several threads),
// --watermark-image PATH (opacity 70, bottom right) or --watermark-text TEXT (opacity 60,
// centred) to stamp every output.
#include "tools/bench/EffectsBench.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/BatchWorker.h"
#include "engine/JobRecord.h"
#include "tools/bench/BatchBench.h"
#include "utilities/FolderScanner.h"

namespace kelvara::bench {
namespace {

struct Options {
    std::string folder;
    int rounds = 5;
    int threads = 1;
    std::vector<int> effects = {0, 1, 2, 3};
    std::string watermarkImage;
    std::string watermarkText;
};

bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

bool ParseEffects(const std::string& text, std::vector<int>& effects) {
    effects.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        int effect = 0;
        if (!ParseInt(text.substr(start, comma - start), effect)) return false;
        effects.push_back(effect);
        start = comma + 1;
    }
    return !effects.empty();
}

bool ParseOptions(int argc, char** argv, Options& options) {
    if (argc < 1) return false;
    options.folder = argv[0];
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--rounds") {
            if (!ParseInt(value, options.rounds) || options.rounds < 1) return false;
        } else if (name == "--threads") {
            if (!ParseInt(value, options.threads) || options.threads < 1) return false;
        } else if (name == "--effects") {
            if (!ParseEffects(value, options.effects)) return false;
        } else if (name == "--watermark-image") {
            options.watermarkImage = value;
        } else if (name == "--watermark-text") {
            options.watermarkText = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && (options.watermarkImage.empty() || options.watermarkText.empty());
}

double LoadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

JobRecord MakeJob(const Options& options, const std::string& output, BatchRunState& state) {
    JobRecord job = WorkloadOneJob(options.folder, output, options.threads, state);
    if (!options.watermarkImage.empty()) {
        job.useWatermark = 1;
        job.watermark.kind = WatermarkKind::Image;
        job.watermark.image.path = options.watermarkImage;  // the run loads it from there
        job.watermark.opacity = 70;
        job.watermark.horizontal = 2;
        job.watermark.vertical = 2;
    } else if (!options.watermarkText.empty()) {
        job.useWatermark = 1;
        job.watermark.kind = WatermarkKind::Text;
        job.watermark.text = options.watermarkText;
        job.watermark.opacity = 60;
        job.watermark.horizontal = 1;
        job.watermark.vertical = 1;
    }
    return job;
}

// One whole run in seconds; the worker's messages go nowhere (no window is named).
double TimedRun(JobRecord job, int effect, const std::string& output) {
    job.fx = static_cast<EffectNumber>(effect);
    std::filesystem::remove_all(output);
    std::filesystem::create_directories(output);  // the run makes only the last level
    const auto start = std::chrono::steady_clock::now();
    ProcessBatchThread(&job, std::stop_token());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

std::size_t CountOutputs(const std::string& folder) {
    FolderScanner scanner;
    std::string root = folder;
    scanner.SetRoot(root, false);
    return scanner.FileNames().size();
}

}  // namespace

int RunEffectsBench(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: kelvara-bench effects DIR [--rounds N] [--threads N] [--effects E,E...] "
                     "[--watermark-image PATH | --watermark-text TEXT]\n");
        return 1;
    }
    // A text watermark needs fonts, which need a GUI application; no display is needed.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argcQt = 1;
    char name[] = "kelvara-bench";
    char* argvQt[] = {name, nullptr};
    QGuiApplication application(argcQt, argvQt);

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    const std::string output = scratch.path().toStdString() + "/run";
    BatchRunState state;
    const JobRecord job = MakeJob(options, output, state);

    // A first run of the first effect warms the file cache and counts what the run writes.
    TimedRun(job, options.effects.front(), output);
    const std::size_t photos = CountOutputs(output + "/images");
    if (photos == 0) {
        std::fprintf(stderr, "no photo of %s was written\n", options.folder.c_str());
        return 1;
    }
    std::printf("photos %zu rounds %d threads %d\n", photos, options.rounds, options.threads);
    std::printf("load-before %.2f\n", LoadAverage());
    std::vector<double> best(options.effects.size(), 1e300);
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t i = 0; i < options.effects.size(); ++i) {
            best[i] = std::min(best[i], TimedRun(job, options.effects[i], output));
        }
    }
    std::printf("load-after %.2f\n", LoadAverage());
    for (std::size_t i = 0; i < options.effects.size(); ++i) {
        std::printf("effect %d seconds %.3f per-photo-ms %.1f ratio %.3f\n", options.effects[i], best[i],
                    best[i] * 1000.0 / static_cast<double>(photos), best[i] / best.front());
    }
    std::filesystem::remove_all(output);
    return 0;
}

}  // namespace kelvara::bench
