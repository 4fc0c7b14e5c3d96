// batch: one batch run without a display. The run goes on a worker thread as the program
// runs it; the main thread pumps the Qt event loop for the run's messages, prints one line
// per message ("finished [PATH] [SIZE-TEXT]", "file-failed PATH[: REASON]", "write-failed
// PATH[: REASON]", "damaged PATH", "thumbnail-failed PATH[: REASON]", "folder-failed PATH:
// REASON (N photos not written)" or "(N thumbnails not written)"), then "files N seconds S
// peak-rss-kb K" and last the run's counts, "written N failed M damaged K thumbnails T", with
// " stopped" when the run was stopped. The tool exits with 1 when any output or thumbnail
// was not written, so a script sees a run that fell short. --threads N shares the files
// among N threads (the default: the machine's cores, at most 8). An interrupt (Ctrl-C) or a termination signal stops the run as the
// program's stop button does; a second one ends the tool at once.
#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "engine/BatchMessages.h"
#include "engine/BatchReport.h"
#include "engine/BatchWorker.h"
#include "engine/JobRecord.h"
#include "platform/Text.h"
#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"
#include "tools/devtool/DevtoolCommands.h"
#include "utilities/StringHelpers.h"

namespace kelvara::devtool {
namespace {

const std::set<std::string> kFlags = {"--fast", "--sample"};
const std::set<std::string> kValueOptions = {
    "--input",   "--output", "--thumbs",         "--action",          "--percent",    "--height",
    "--shorter", "--quality", "--thumb-size",    "--thumb-type",      "--effect",     "--rename",
    "--watermark-text", "--watermark-image", "--key-colour", "--position", "--opacity", "--threads"};

using Options = std::map<std::string, std::string>;

// Options by name; nothing when an option is unknown, repeated or lacks its value.
std::optional<Options> ParseOptions(const Arguments& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        std::string value;
        if (kValueOptions.count(name) != 0) {
            if (i + 1 >= arguments.size()) return std::nullopt;
            value = arguments[++i];
        } else if (kFlags.count(name) == 0) {
            return std::nullopt;
        }
        if (!options.emplace(name, value).second) return std::nullopt;
    }
    return options;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& number, int base = 10) {
    const char* end = text.data() + text.size();
    std::from_chars_result result{};
    if constexpr (std::is_floating_point_v<Number>) {
        result = std::from_chars(text.data(), end, number);
    } else {
        result = std::from_chars(text.data(), end, number, base);
    }
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// Reads a numeric option into `number` when it is given; false when it is given but bad.
template <typename Number>
bool ReadNumber(const Options& options, const char* name, Number& number) {
    const auto found = options.find(name);
    if (found == options.end()) return true;
    if (ParseNumber(found->second, number)) return true;
    ReportError(std::string("bad value for ") + name + ": \"" + found->second + "\"");
    return false;
}

bool ReadPosition(const std::string& text, WatermarkSettings& watermark) {
    const std::size_t comma = text.find(',');
    return comma != std::string::npos && ParseNumber(text.substr(0, comma), watermark.horizontal) &&
           ParseNumber(text.substr(comma + 1), watermark.vertical);
}

bool ReadKeyColour(const std::string& text, COLORREF& colour) {
    std::uint32_t rgb = 0;
    if (text.size() != 6 || !ParseNumber(text, rgb, 16)) return false;
    colour = MakeColorRef(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
    return true;
}

bool ReadWatermark(const Options& options, JobRecord& job) {
    WatermarkSettings& watermark = job.watermark;
    const auto text = options.find("--watermark-text");
    const auto image = options.find("--watermark-image");
    if (text != options.end() && image != options.end()) {
        ReportError("--watermark-text and --watermark-image exclude each other");
        return false;
    }
    if (text != options.end()) {
        watermark.kind = WatermarkKind::Text;
        watermark.text = text->second;
    } else if (image != options.end()) {
        watermark.kind = WatermarkKind::Image;
        watermark.image.path = image->second;  // the run loads it from there
    }
    job.useWatermark = text != options.end() || image != options.end() ? 1 : 0;
    if (const auto key = options.find("--key-colour"); key != options.end() && !ReadKeyColour(key->second, watermark.transColor)) {
        ReportError("--key-colour takes RRGGBB");
        return false;
    }
    if (const auto position = options.find("--position"); position != options.end() && !ReadPosition(position->second, watermark)) {
        ReportError("--position takes H,V");
        return false;
    }
    return ReadNumber(options, "--opacity", watermark.opacity);
}

std::string Value(const Options& options, const char* name) {
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

// The record the options describe; nothing (with the reason reported) when they are unusable.
std::optional<JobRecord> MakeJob(const Options& options) {
    JobRecord job;
    job.inputDirectory = Value(options, "--input");
    job.outputDirectory = Value(options, "--output");
    if (job.inputDirectory.empty() || job.outputDirectory.empty()) {
        ReportError("--input and --output are required");
        return std::nullopt;
    }
    job.thumbDirectory = Value(options, "--thumbs");
    job.thumbType = options.count("--thumb-type") != 0 ? Value(options, "--thumb-type") : "JPEG";
    job.rename = Value(options, "--rename");
    job.useRename = job.rename.empty() ? 0 : 1;
    job.fast = options.count("--fast") != 0 ? 1 : 0;
    job.sample = options.count("--sample") != 0;
    job.percent = 50.0;
    job.thumbSize = 100;
    int action = 0;
    int effect = 0;
    if (!ReadNumber(options, "--action", action) || !ReadNumber(options, "--percent", job.percent) ||
        !ReadNumber(options, "--height", job.height) || !ReadNumber(options, "--shorter", job.heightWidth) ||
        !ReadNumber(options, "--quality", job.quality) || !ReadNumber(options, "--thumb-size", job.thumbSize) ||
        !ReadNumber(options, "--effect", effect) || !ReadNumber(options, "--threads", job.threads) ||
        !ReadWatermark(options, job)) {
        return std::nullopt;
    }
    job.action = static_cast<ResizeAction>(action);
    job.fx = static_cast<EffectNumber>(effect);
    return job;
}

// "WORD PATH", with ": REASON" when the run gave one.
void PrintNamed(const char* word, const std::string& path, const std::string& reason) {
    if (reason.empty()) {
        std::printf("%s %s\n", word, EscapeControlCharacters(path).c_str());
    } else {
        std::printf("%s %s: %s\n", word, EscapeControlCharacters(path).c_str(),
                    EscapeControlCharacters(reason).c_str());
    }
}

void PrintMessage(const WM_BATCH_FINISHED& message) {
    if (message.sample) {
        std::printf("finished %s %s\n", EscapeControlCharacters(message.sample->path).c_str(),
                    message.sample->size.c_str());
    } else {
        std::printf("finished\n");
    }
}
void PrintMessage(const WM_BATCH_FILE_FAILED& message) { PrintNamed("file-failed", message.input, message.reason); }
void PrintMessage(const WM_BATCH_WRITE_FAILED& message) { PrintNamed("write-failed", message.output, message.reason); }
void PrintMessage(const WM_BATCH_FILE_DAMAGED& message) { PrintNamed("damaged", message.input, {}); }
void PrintMessage(const WM_BATCH_THUMBNAIL_FAILED& message) {
    PrintNamed("thumbnail-failed", message.thumbnail, message.reason);
}
void PrintMessage(const WM_BATCH_FOLDER_FAILED& message) {
    const std::string count = message.thumbnails ? CountText(message.notWritten, "thumbnail", "thumbnails")
                                                 : CountText(message.notWritten, "photo", "photos");
    PrintNamed("folder-failed", message.folder, message.reason + " (" + count + " not written)");
}

// The run's stop request, as the forms' stop button makes it: a lock-free atomic store is all
// a signal handler may do.
static_assert(std::atomic<bool>::is_always_lock_free);
extern "C" void RequestRunStop(int /*signal*/) { g_batchCancel.store(true); }

// Interrupt and termination stop the run once; the handler then goes, so a second one ends
// the tool at once.
void StopRunOnSignals() {
    struct sigaction action {};
    action.sa_handler = RequestRunStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // kilobytes on Linux
}

}  // namespace

int RunBatch(const Arguments& arguments) {
    const std::optional<Options> options = ParseOptions(arguments);
    if (!options) return kExitUsage;
    std::optional<JobRecord> job = MakeJob(*options);
    if (!job) return kExitUsage;

    // Fonts and images need a GUI application, but a headless run needs no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kelvara-devtool";
    static char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);

    BatchReport report;
    Inbox inbox;
    const auto take = [&report](const auto& message) {
        PrintMessage(message);
        report.Take(message);
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(message)>, WM_BATCH_FINISHED>) QCoreApplication::quit();
    };
    inbox.On<WM_BATCH_FINISHED>(take)
        .On<WM_BATCH_FILE_FAILED>(take)
        .On<WM_BATCH_WRITE_FAILED>(take)
        .On<WM_BATCH_FILE_DAMAGED>(take)
        .On<WM_BATCH_THUMBNAIL_FAILED>(take)
        .On<WM_BATCH_FOLDER_FAILED>(take);
    job->notifyWindow = inbox.Handle();
    const std::size_t files = ListRunFiles(*job).size();

    g_batchCancel = false;
    StopRunOnSignals();
    const auto start = std::chrono::steady_clock::now();
    const WorkerId worker = StartBatchThread(*job);
    if (worker == kNoWorker) {
        ReportError("cannot start the run");
        return kExitFailure;
    }
    QCoreApplication::exec();
    ProgramWorkers().Join(worker);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // Format: the C locale's decimal point, whatever locale Qt took from the environment.
    std::printf("%s\n",
                Format("files %zu seconds %.3f peak-rss-kb %ld", files, seconds.count(), PeakResidentKilobytes()).c_str());
    std::printf("%s\n", report.CountsLine().c_str());
    std::fflush(stdout);
    return report.AllWritten() ? kExitSuccess : kExitFailure;
}

}  // namespace kelvara::devtool
