/*
 * Parses the bench's arguments, builds the workload job, runs it once on a batch worker thread,
 * then prints its timing and memory figures. The report gathers messages from an inbox whose
 * handle becomes the job's notify window, and its finish message quits the Qt event loop, so
 * `exec` returns only when the batch is over. The worker is joined before the report and the
 * shared run state are read.
 */
#include "tools/bench/BatchBench.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/BatchReport.h"
#include "engine/BatchWorker.h"
#include "engine/JobRecord.h"
#include "platform/Text.h"
#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara::bench {
namespace {

// Succeeds only when the whole text is a positive integer: "12x" fails because parsing stops
// before the end, and "0" or "-5" fail the sign test.
bool ParseCount(const char* text, int& count) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, count);
    return result.ec == std::errc() && result.ptr == end && count > 0;
}

// `from_chars` ignores the locale, so "12.5" parses even where the decimal mark is a comma; zero
// and negatives are refused.
bool ParsePercent(const char* text, double& percent) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, percent);
    return result.ec == std::errc() && result.ptr == end && percent > 0.0;
}

struct BenchOptions {
    std::string folder;
    int threads = 0;
    double percent = 0.0;  // 0: the workload's own
};

// DIR, then --threads N and --percent P in any order, each once at most.
bool ParseBenchOptions(int argc, char** argv, BenchOptions& options) {
    // The folder plus one value per flag makes the count odd, such as 3 for "DIR --threads 4";
    // this also ensures `argv[i + 1]` exists inside the loop.
    if (argc < 1 || argc % 2 != 1) return false;
    options.folder = argv[0];
    bool threadsGiven = false;
    bool percentGiven = false;
    for (int i = 1; i < argc; i += 2) {
        // A flag given a second time falls through to the final branch and fails the parse.
        if (std::strcmp(argv[i], "--threads") == 0 && !threadsGiven) {
            threadsGiven = ParseCount(argv[i + 1], options.threads);
            if (!threadsGiven) return false;
        } else if (std::strcmp(argv[i], "--percent") == 0 && !percentGiven) {
            percentGiven = ParsePercent(argv[i + 1], options.percent);
            if (!percentGiven) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Divides by 2^20, so 3145728 bytes gives 3.0.
double Megabytes(std::int64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// The figure is the highest resident size so far, not the current one, so a later call never
// reports less than an earlier one.
double PeakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

}  // namespace

// The job keeps a pointer to `state`, so `state` must outlive the run.
JobRecord WorkloadOneJob(const std::string& input, const std::string& output, int threads, BatchRunState& state) {
    JobRecord job;
    job.inputDirectory = input;
    job.outputDirectory = output + "/images";
    job.thumbDirectory = output + "/thumbs";
    job.action = ResizeAction::Percent;
    job.percent = 50.0;
    job.quality = 75;
    job.thumbSize = 100;
    job.thumbType = "JPEG";
    job.threads = threads;
    job.runState = &state;
    return job;
}

int RunBatchBench(int argc, char** argv) {
    BenchOptions options;
    if (!ParseBenchOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: kelvara-bench batch DIR [--percent P] [--threads N]\n");
        return 1;
    }
    // Fonts and images need a GUI application, but the run needs no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Declared before the application so that they outlive it, since it keeps a reference to them.
    int applicationArgc = 1;
    char name[] = "kelvara-bench";
    char* applicationArgv[] = {name, nullptr};
    QGuiApplication application(applicationArgc, applicationArgv);
    // The scratch folder is removed with its contents when this object is destroyed.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    BatchRunState state;
    JobRecord job = WorkloadOneJob(options.folder, scratch.path().toStdString(), options.threads, state);
    // Without `--percent` the workload's 50 % stays.
    if (options.percent > 0.0) job.percent = options.percent;

    BatchReport report;
    Inbox inbox;
    // The notify handle must be set before the thread starts, or the finish message has nowhere to
    // go.
    report.GatherFrom(inbox, [](const WM_BATCH_FINISHED&) { QCoreApplication::quit(); });
    job.notifyWindow = inbox.Handle();

    const double baseline = PeakResidentMegabytes();
    const auto start = std::chrono::steady_clock::now();
    const WorkerId worker = StartBatchThread(job);
    if (worker == kNoWorker) return 1;
    QCoreApplication::exec();
    // Joining after the loop ends ensures the worker no longer writes `state` or the report while
    // they are printed.
    ProgramWorkers().Join(worker);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

    for (std::size_t i = 0; i < report.failed.size(); ++i) {
        std::fprintf(stderr, "failed %s: %s\n", report.failed[i].c_str(), report.failedReasons[i].c_str());
    }
    const int written = report.outcome.written;
    // Only a run that wrote nothing or failed on an output returns 1; refused inputs are listed
    // but do not fail the bench.
    if (written == 0 || !report.writeFailed.empty()) {
        std::fprintf(stderr, "%s\n", report.CountsLine().c_str());
        return 1;
    }
    std::printf("threads %d\n", state.threads.load());
    // scripts/bench-batch.sh reads these: Format keeps the C locale's decimal point, whatever
    // Qt took from the environment.
    std::printf("%s\n", Format("seconds %.3f", seconds.count()).c_str());
    // `written` is nonzero here, so the division is defined: 12.5 s over 250 photos gives 50.0.
    std::printf("%s\n", Format("per-photo-ms %.1f", seconds.count() * 1000.0 / written).c_str());
    std::printf("%s\n", Format("peak-mb %.0f", PeakResidentMegabytes()).c_str());
    std::printf("%s\n", Format("baseline-mb %.0f", baseline).c_str());
    std::printf("%s\n", Format("budget-mb %.0f", Megabytes(job.memoryBudget)).c_str());
    std::printf("peak-files %d\n", state.peakFiles.load());
    std::printf("%s\n", Format("peak-estimate-mb %.0f", Megabytes(state.peakBytes)).c_str());
    std::printf("written %d\nfailed %zu\n", written, report.failed.size());
    return 0;
}

}  // namespace kelvara::bench
