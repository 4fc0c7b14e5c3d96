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
#include "platform/qt/Messages.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara::bench {
namespace {

bool ParseCount(const char* text, int& count) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, count);
    return result.ec == std::errc() && result.ptr == end && count > 0;
}

double PeakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

}  // namespace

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
    int threads = 0;
    if (!(argc == 1 || (argc == 3 && std::strcmp(argv[1], "--threads") == 0 && ParseCount(argv[2], threads)))) {
        std::fprintf(stderr, "usage: kelvara-bench batch DIR [--threads N]\n");
        return 1;
    }
    // Fonts and images need a GUI application, but the run needs no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int applicationArgc = 1;
    char name[] = "kelvara-bench";
    char* applicationArgv[] = {name, nullptr};
    QGuiApplication application(applicationArgc, applicationArgv);
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    BatchRunState state;
    JobRecord job = WorkloadOneJob(argv[0], scratch.path().toStdString(), threads, state);

    BatchReport report;
    MessageTarget target([&report](Message& message) {
        report.Take(message);
        if (message.id == WM_BATCH_FINISHED) QCoreApplication::quit();
    });
    job.notifyWindow = target.Handle();

    const auto start = std::chrono::steady_clock::now();
    const WorkerId worker = StartBatchThread(job);
    if (worker == kNoWorker) return 1;
    QCoreApplication::exec();
    ProgramWorkers().Join(worker);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

    const int written = report.outcome.written;
    if (written == 0 || !report.NotWritten().empty()) {
        std::fprintf(stderr, "%s\n", report.CountsLine().c_str());
        return 1;
    }
    std::printf("threads %d\n", state.threads.load());
    // scripts/bench-batch.sh reads these: Format keeps the C locale's decimal point, whatever
    // Qt took from the environment.
    std::printf("%s\n", Format("seconds %.3f", seconds.count()).c_str());
    std::printf("%s\n", Format("per-photo-ms %.1f", seconds.count() * 1000.0 / written).c_str());
    std::printf("%s\n", Format("peak-mb %.0f", PeakResidentMegabytes()).c_str());
    return 0;
}

}  // namespace kelvara::bench
