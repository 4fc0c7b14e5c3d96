// upload: one FTP upload as the program's upload dialog runs it, on a program worker, with the
// password from the environment variable KELVARA_FTP_PASSWORD. Prints one line per file
// ("sent REMOTE-PATH", "skipped LOCAL-PATH", "failed LOCAL-PATH: REASON"), "error TEXT" when
// the run ends early, "nothing to send" when no file was listed, "log PATH" (or "log not
// written: REASON") when files failed, then "seconds S" (from the run's start to its end
// message, so without the tool's own start-up) and last "sent N failed M skipped K". Exits 1
// when a file or the run failed. The log goes into the folder that holds the folders sent:
// --output in website mode, --local in images mode.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/Text.h"
#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"
#include "publishing/FtpUploadWorker.h"
#include "tools/devtool/DevtoolCommands.h"

namespace kelvara::devtool {
namespace {

const std::set<std::string> kOptions = {"--site",  "--user",   "--mode",       "--output",     "--website",
                                        "--local", "--remote", "--web-photos", "--thumbnails", "--hires"};

using Options = std::map<std::string, std::string>;

// Options by name; nothing when an option is unknown, repeated or lacks its value.
std::optional<Options> ParseOptions(const Arguments& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        if (kOptions.count(arguments[i]) == 0 || i + 1 >= arguments.size()) return std::nullopt;
        if (!options.emplace(arguments[i], arguments[i + 1]).second) return std::nullopt;
    }
    return options;
}

// In images mode a folder is sent when its option names its remote sub-folder ("" for the
// remote folder itself).
std::optional<FtpUploadJob> MakeSettings(const Options& options) {
    const auto value = [&](const char* name) {
        const auto found = options.find(name);
        return found == options.end() ? std::string() : found->second;
    };
    FtpUploadJob settings;
    settings.site = value("--site");
    settings.user = value("--user");
    const char* password = std::getenv("KELVARA_FTP_PASSWORD");
    settings.password = password != nullptr ? password : "";
    const std::string mode = value("--mode");
    settings.websiteMode = mode == "website";
    if (settings.site.empty() || settings.user.empty() || (mode != "website" && mode != "images")) {
        ReportError("--site, --user and --mode website|images are required");
        return std::nullopt;
    }
    if (settings.websiteMode) {
        settings.outputFolder = value("--output");
        settings.websiteFolder = value("--website");
        if (settings.outputFolder.empty() || settings.websiteFolder.empty()) {
            ReportError("website mode needs --output and --website");
            return std::nullopt;
        }
        settings.logFolder = settings.outputFolder;
        return settings;
    }
    settings.localFolder = value("--local");
    if (settings.localFolder.empty()) {
        ReportError("images mode needs --local");
        return std::nullopt;
    }
    settings.logFolder = settings.localFolder;
    settings.remoteFolder = value("--remote");
    settings.uploadWebPhotos = options.count("--web-photos") != 0;
    settings.webPhotosName = value("--web-photos");
    settings.uploadThumbnails = options.count("--thumbnails") != 0;
    settings.thumbnailsName = value("--thumbnails");
    settings.uploadHires = options.count("--hires") != 0;
    settings.hiresName = value("--hires");
    return settings;
}

// A message of several lines as one, its paragraphs joined by blanks; names in it escaped.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return EscapeControlCharacters(text);
}

void PrintFile(const WM_FTP_UPLOAD_FILE& file) {
    switch (file.outcome) {
        case FtpFileOutcome::Sent: std::printf("sent %s\n", EscapeControlCharacters(file.remote).c_str()); break;
        case FtpFileOutcome::Skipped: std::printf("skipped %s\n", EscapeControlCharacters(file.local).c_str()); break;
        case FtpFileOutcome::Failed:
            std::printf("failed %s: %s\n", EscapeControlCharacters(file.local).c_str(), OneLine(file.reason).c_str());
            break;
    }
}

}  // namespace

int RunUpload(const Arguments& arguments) {
    const std::optional<Options> options = ParseOptions(arguments);
    if (!options) return kExitUsage;
    std::optional<FtpUploadJob> settings = MakeSettings(*options);
    if (!settings) return kExitUsage;

    static int argc = 1;
    static char name[] = "kelvara-devtool";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    bool failed = false;
    std::chrono::steady_clock::time_point start;
    const auto ended = [&](const FtpUploadSummary* summary) {
        if (!summary->error.empty()) std::printf("error %s\n", OneLine(summary->error).c_str());
        if (summary->nothingToSend) std::printf("nothing to send\n");
        if (!summary->failureLog.empty()) std::printf("log %s\n", EscapeControlCharacters(summary->failureLog).c_str());
        if (!summary->failureLogError.empty()) std::printf("log not written: %s\n", OneLine(summary->failureLogError).c_str());
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        // Format: the C locale's decimal point whatever the environment says.
        std::printf("%s\n", Format("seconds %.3f", seconds.count()).c_str());
        std::printf("sent %d failed %d skipped %d\n", summary->sent, summary->failed, summary->skipped);
        failed = !summary->error.empty() || summary->failed > 0;
        QCoreApplication::quit();
    };
    Inbox inbox;
    inbox.On<WM_FTP_UPLOAD_FILE>([](WM_FTP_UPLOAD_FILE& file) { PrintFile(file); })
        .On<WM_FTP_UPLOAD_DONE>([&](WM_FTP_UPLOAD_DONE& done) { ended(&done.summary); })
        .On<WM_FTP_UPLOAD_ERROR>([&](WM_FTP_UPLOAD_ERROR& error) { ended(&error.summary); });
    settings->notifyWindow = inbox.Handle();
    start = std::chrono::steady_clock::now();
    const WorkerId worker = StartFtpUpload(std::move(*settings));
    if (worker == kNoWorker) {
        ReportError("cannot start the upload");
        return kExitFailure;
    }
    QCoreApplication::exec();
    ProgramWorkers().Join(worker);
    std::fflush(stdout);
    return failed ? kExitFailure : kExitSuccess;
}

}  // namespace kelvara::devtool
