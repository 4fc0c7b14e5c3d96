#include "publishing/FtpUploadWorker.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "forms/FormGlobals.h"
#include "platform/Text.h"
#include "publishing/ReplacementFile.h"
#include "utilities/FolderScanner.h"
#include "utilities/FtpSiteAddress.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

// One folder of a run: its files, the remote sub-folder they go to (empty: the current one),
// the label its errors name and, in images mode, the field that ticks it.
struct FolderStep {
    StringList files;
    std::string remoteName;
    std::string label;
    bool allFiles = false;
    const char* field = "";
};

StringList ListFiles(const std::string& folder) {
    StringList files;
    FolderScanner scanner;
    std::string root = folder;
    scanner.SetRoot(root, false);
    scanner.CollectFilePaths(files, "", false);
    return files;
}

std::string WithReason(const std::string& text, const std::string& reason) {
    return reason.empty() ? text : text + "\n\n" + reason;
}

// Two sentences, the first closed with a full stop where it has none (curl's texts end
// without one).
std::string JoinSentences(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) return first + second;
    const char last = first.back();
    return first + (last == '.' || last == '!' || last == '?' ? " " : ". ") + second;
}

// What became of an incomplete copy on the server, naming it.
std::string PartialCopyText(FtpPartialCopy partial, const std::string& remotePath) {
    switch (partial) {
        case FtpPartialCopy::Removed: return "The incomplete copy '" + remotePath + "' was removed from the server.";
        case FtpPartialCopy::Left: return "An incomplete copy '" + remotePath + "' is left on the server.";
        case FtpPartialCopy::Unchecked:
            return "A copy '" + remotePath + "' is left on the server: every byte was sent, but the server never "
                   "confirmed it and it could not be read back to check.";
        case FtpPartialCopy::None: break;
    }
    return {};
}

// "images/a.jpg": a failed file by its name and its folder's, which tell the folders of a run
// apart.
std::string FolderAndName(const std::string& path) {
    std::string folder = path;
    RemoveFileName(folder);
    return FileNameOf(folder) + "/" + FileNameOf(path);
}

std::string LocalTimeText(std::time_t moment) {
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return {};
    return Format("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
}

// Why the files a run did not reach were not sent: the stop, or the first line of the error
// that ended it.
std::string NotSentReason(const FtpUploadSummary& summary) {
    if (summary.error.empty()) return "not sent: the run was stopped first";
    return "not sent: the run ended first (" + summary.error.substr(0, summary.error.find('\n')) + ")";
}

// A remote sub-folder as a path from the folder the login enters, for telling whether two
// names lead to one folder: "." and empty parts dropped, ".." taken back, an absolute name
// kept absolute.
std::string RemoteFolderKey(const std::string& remoteFolder, const std::string& name) {
    StringList parts;
    const auto add = [&parts](const std::string& path) {
        if (!path.empty() && (path.front() == '/' || path.front() == '\\')) parts.assign(1, "/");
        StringList pieces;
        FtpClient::SplitRemotePath(path, pieces);
        for (const std::string& piece : pieces) {
            if (piece == ".") continue;
            if (piece == ".." && !parts.empty() && parts.back() != "/" && parts.back() != "..") {
                parts.pop_back();
            } else {
                parts.push_back(piece);
            }
        }
    };
    add(remoteFolder);
    add(name);
    std::string key;
    for (const std::string& part : parts) key += part + "/";
    return key;
}

// Whether a step sends the file of that name (a step of images skips what is no image).
bool Sends(const FolderStep& step, const std::string& name) { return step.allFiles || IsUploadableImage(name); }

// The names a step sends (not those it skips).
std::unordered_set<std::string> SentNames(const FolderStep& step) {
    std::unordered_set<std::string> names;
    for (const std::string& file : step.files) {
        const std::string name = FileNameOf(file);
        if (Sends(step, name)) names.insert(name);
    }
    return names;
}

// Why two steps of images mode would replace files of each other: they go to one remote
// folder and send a file of the same name. Empty when no two do.
std::string RemoteFolderClash(const std::string& remoteFolder, const std::vector<FolderStep>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::unordered_set<std::string> names = SentNames(steps[i]);
        for (std::size_t j = i + 1; j < steps.size(); ++j) {
            if (RemoteFolderKey(remoteFolder, steps[i].remoteName) != RemoteFolderKey(remoteFolder, steps[j].remoteName)) {
                continue;
            }
            int shared = 0;
            std::string first;
            for (const std::string& file : steps[j].files) {
                const std::string name = FileNameOf(file);
                if (names.count(name) == 0 || !Sends(steps[j], name)) continue;
                if (shared++ == 0) first = name;
            }
            if (shared == 0) continue;
            return std::string("FTP Error: \"") + steps[i].field + "\" and \"" + steps[j].field +
                   "\" would send their files to the same remote folder, where " +
                   CountText(shared, "file", "files") + " of one would replace the file of the same name of the other (" +
                   EscapeControlCharacters(first) + (shared > 1 ? " and others" : "") +
                   "). Nothing was sent: give them different Destination Sub Folder Names.";
        }
    }
    return {};
}

class UploadRun {
public:
    UploadRun(const FtpUploadJob& job, std::stop_token stop)
        : job_(job), stop_(std::move(stop)) {
        ftp_.SetStopToken(stop_);
    }

    void Execute() {
        steps_ = job_.websiteMode ? WebsiteSteps() : ImageSteps();
        for (const FolderStep& step : steps_) summary_.total += static_cast<int>(step.files.size());
        // Refused before connecting: one folder's files would replace the other's on the server.
        const std::string clash = job_.websiteMode ? std::string() : RemoteFolderClash(job_.remoteFolder, steps_);
        if (!clash.empty()) {
            summary_.error = clash;
        } else if (summary_.total == 0) {
            summary_.nothingToSend = true;
        } else {
            Upload();
            ftp_.Close();
        }
        if (!job_.logFolder.empty()) UpdateLog();
        if (summary_.error.empty()) {
            Post(job_.notifyWindow, WM_FTP_UPLOAD_DONE{std::move(summary_)});
        } else {
            Post(job_.notifyWindow, WM_FTP_UPLOAD_ERROR{std::move(summary_)});
        }
    }

private:
    std::vector<FolderStep> WebsiteSteps() const {
        const std::string site = JoinPath(job_.outputFolder, job_.websiteFolder);
        return {
            {ListFiles(site), "", "Site Folder", true},
            {ListFiles(JoinPath(site, "thumbs")), "thumbs", "Thumb Folder", false},
            {ListFiles(JoinPath(site, "images")), "images", "Image Folder", false},
        };
    }

    std::vector<FolderStep> ImageSteps() const {
        std::vector<FolderStep> steps;
        const auto add = [&](bool wanted, const char* folder, const std::string& remoteName, const char* label,
                             const char* field) {
            if (wanted) steps.push_back({ListFiles(JoinPath(job_.localFolder, folder)), remoteName, label, false, field});
        };
        add(job_.uploadWebPhotos, g_outFolderName, job_.webPhotosName, "Web Photos Folder", "Upload Images");
        add(job_.uploadThumbnails, g_thumbsFolderName, job_.thumbnailsName, "Thumbnails Folder", "Upload Thumbnails");
        add(job_.uploadHires, g_hiresFolderName, job_.hiresName, "HiRes Photos Folder", "Upload HiRes Photos");
        return steps;
    }

    void Upload() {
        const FtpResult connected = ftp_.Connect(job_.site, job_.user, job_.password, job_.port);
        if (connected != kFtpSuccess) {
            if (EndedByStop(connected)) return;
            const bool folderRefused = job_.websiteMode && connected == E_ACCESSDENIED;
            Fail(folderRefused ? "FTP Error: Connected to server but could not find or create directory."
                               : "FTP Error: Could not connect to ftp site.");
            return;
        }
        connected_ = true;
        if (!job_.websiteMode && !job_.remoteFolder.empty() &&
            !EnterOrCreate(job_.remoteFolder, "Remote Destination Folder")) {
            return;
        }
        for (const FolderStep& step : steps_) {
            if (!UploadFolder(step)) return;
        }
    }

    // Enters the folder, creating each level of it that cannot be entered, as the site
    // address's folder is. False, with the run ended, when that fails.
    bool EnterOrCreate(const std::string& folder, const std::string& label) {
        const FtpResult entered = ftp_.EnterOrCreateFolder(folder);
        if (entered == kFtpSuccess) return true;
        FailStep(entered, ftp_.FolderFailure() == FtpFolderFailure::Enter ? "FTP Error: Could not switch to '" + label + "'."
                                                                           : "FTP Error: Could not create '" + label + "'.");
        return false;
    }

    // False when the run ends here (an error or a stop).
    bool UploadFolder(const FolderStep& step) {
        // A sub-folder may be nested ("a/b"), so the way back is the folder left, not "..".
        std::string parent;
        ftp_.GetCurrentDirectory(parent);
        if (!step.remoteName.empty() && !EnterOrCreate(step.remoteName, step.label)) return false;
        for (const std::string& file : step.files) {
            if (stop_.stop_requested()) {
                summary_.stopped = true;
                return false;
            }
            ++summary_.processed;
            ReportProgress();
            if (!UploadFile(file, step)) return false;
        }
        if (!step.remoteName.empty()) {
            if (const FtpResult back = ftp_.SetCurrentDirectory(parent); back != kFtpSuccess) {
                FailStep(back, "FTP Error: Could not switch to new directory.");
                return false;
            }
        }
        return true;
    }

    // False when the run ends with this file (a stop, or a connection that is gone).
    bool UploadFile(const std::string& file, const FolderStep& step) {
        std::string name = file;
        GetFileNamePart(name);
        std::string folder;
        ftp_.GetCurrentDirectory(folder);
        const std::string remotePath = folder == "/" ? "/" + name : folder + "/" + name;
        if (!Sends(step, name)) {
            ++summary_.skipped;
            ReportFile(FtpFileOutcome::Skipped, file, remotePath, "");
            return true;
        }
        const FtpResult result = ftp_.PutFile(file, name);
        if (result == kFtpSuccess) {
            ++summary_.sent;
            ReportFile(FtpFileOutcome::Sent, file, remotePath, "");
            return true;
        }
        // The server could not be reached again: this file was never tried, and is not sent
        // like the ones after it.
        if (connected_ && IsConnectionFailure(result) && ftp_.PartialCopy() == FtpPartialCopy::None) {
            --summary_.processed;
            FailStep(result, {});
            return false;
        }
        const std::string reason = FailureReason(result, remotePath);
        ++summary_.failed;
        summary_.failures.push_back({file, remotePath, reason});
        ReportFile(FtpFileOutcome::Failed, file, remotePath, reason);
        if (EndedByStop(result)) return false;
        if (IsConnectionFailure(result)) {
            FailStep(result, {});
            return false;
        }
        return true;
    }

    std::string FailureReason(FtpResult result, const std::string& remotePath) const {
        std::string reason = ftp_.LastReply();
        if (result == ftp_error::kConnectionAborted) {
            // A server's reply is quoted; without one the client's own words say it already.
            const bool serverReply = !reason.empty() && reason.front() >= '1' && reason.front() <= '5';
            reason = serverReply ? "The connection broke off during the transfer (" + reason + ")"
                                 : std::string("The connection broke off during the transfer.");
        }
        return JoinSentences(reason, PartialCopyText(ftp_.PartialCopy(), remotePath));
    }

    // A failure caused by a stop request ends the run as stopped, not as an error.
    bool EndedByStop(FtpResult result) {
        if (result != ftp_error::kOperationCancelled || !stop_.stop_requested()) return false;
        summary_.stopped = true;
        return true;
    }

    // Ends the run on a failure once logged in: the connection going away (the server cannot
    // be reached again) says so with what was sent before it; any other failure by `text`.
    void FailStep(FtpResult result, const std::string& text) {
        if (EndedByStop(result)) return;
        if (connected_ && IsConnectionFailure(result)) {
            Fail("FTP Error: The connection to the FTP site was lost after " +
                 CountText(summary_.sent, "file was", "files were") + " sent.");
        } else {
            Fail(text);
        }
    }

    void Fail(const std::string& text) { summary_.error = WithReason(text, ftp_.LastReply()); }

    // The files of the run never taken in hand: the run takes them in list order, so they are
    // the ones after the first `processed`.
    StringList NotSent() const {
        StringList files;
        std::size_t index = 0;
        const auto processed = static_cast<std::size_t>(summary_.processed);
        for (const FolderStep& step : steps_) {
            for (const std::string& file : step.files) {
                if (index++ >= processed) files.push_back(file);
            }
        }
        return files;
    }

    // The log tells of this run only: written when a file failed or was never sent, beside the
    // folders sent, replacing the log of an earlier run only once it is complete; removed when
    // this run has nothing to log, so an earlier run's log never reads as this one's.
    void UpdateLog() {
        const std::string path = JoinPath(job_.logFolder, kFtpFailureLogName);
        const StringList notSent = NotSent();
        if (summary_.failed == 0 && notSent.empty()) {
            if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
                summary_.failureLogError = "cannot remove " + path + ": " + std::strerror(errno);
            }
            return;
        }
        const std::string text = FtpFailureLogText(summary_, notSent, job_.site, std::time(nullptr));
        ReplacementFile file;
        std::string error;
        if (!file.Create(path, kNewFileMode, error)) {
            summary_.failureLogError = error;
        } else if (!file.Write(text)) {
            summary_.failureLogError = "cannot write " + path + ": " + std::strerror(errno);
        } else if (!file.Replace(error)) {
            summary_.failureLogError = error;
        } else {
            summary_.failureLog = path;
        }
    }

    void ReportProgress() {
        const int percent = summary_.processed * 100 / summary_.total;
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        Post(job_.notifyWindow, WM_FTP_UPLOAD_PROGRESS{percent});
    }

    void ReportFile(FtpFileOutcome outcome, const std::string& local, const std::string& remote,
                    const std::string& reason) {
        Post(job_.notifyWindow, WM_FTP_UPLOAD_FILE{outcome, local, remote, reason});
    }

    const FtpUploadJob& job_;
    std::stop_token stop_;
    std::vector<FolderStep> steps_;
    FtpUploadSummary summary_;
    FtpClient ftp_;
    bool connected_ = false;
    int lastPercent_ = -1;
};

}  // namespace

std::string FtpFailureLogText(const FtpUploadSummary& summary, const StringList& notSent, const std::string& site,
                           std::time_t moment) {
    std::string text = "FTP upload to " + EscapeControlCharacters(ParseFtpSiteAddress(site).host) + " on " + LocalTimeText(moment) +
                       ": " + std::to_string(summary.failed) + " of " + CountText(summary.total, "file", "files") +
                       " failed";
    if (!notSent.empty()) text += ", " + std::to_string(notSent.size()) + " not sent (the run ended first)";
    text += ".\n";
    for (const FtpFailedFile& failure : summary.failures) {
        text += EscapeControlCharacters(failure.localPath) + ": " + EscapeControlCharacters(failure.reason) + '\n';
    }
    const std::string reason = EscapeControlCharacters(NotSentReason(summary));
    for (const std::string& file : notSent) text += EscapeControlCharacters(file) + ": " + reason + '\n';
    return text;
}

bool IsUploadableImage(const std::string& name) {
    static constexpr std::array kExtensions = {".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff", ".png"};
    const std::string lower = ToLower(name);
    for (const char* extension : kExtensions) {
        if (lower.find(extension) != std::string::npos) return true;
    }
    return false;
}

void RunFtpUpload(const FtpUploadJob& job, std::stop_token stop) {
    UploadRun(job, std::move(stop)).Execute();
}

WorkerId StartFtpUpload(FtpUploadJob job) {
    return ProgramWorkers().Start(
        [job = std::move(job)](std::stop_token stop) { RunFtpUpload(job, std::move(stop)); });
}

namespace {

// The failed files the end text names, with their reasons, then where the log lists them all.
std::string FailureLines(const FtpUploadSummary& summary) {
    StringList lines;
    for (std::size_t i = 0; i < std::min(summary.failures.size(), kFtpFailuresShown); ++i) {
        const FtpFailedFile& failure = summary.failures[i];
        lines.push_back(EscapeControlCharacters(FolderAndName(failure.localPath)) + ": " + EscapeControlCharacters(failure.reason));
    }
    std::string text = LinesAndMore(lines, summary.failures.size());
    if (!summary.failureLog.empty()) {
        text += "\n\nThe full list is in " + EscapeControlCharacters(summary.failureLog);
    } else if (!summary.failureLogError.empty()) {
        text += "\n\nThe full list could not be written: " + EscapeControlCharacters(summary.failureLogError);
    }
    return text;
}

}  // namespace

std::string FtpUploadEndText(const FtpUploadSummary& summary) {
    if (summary.error.empty() && summary.nothingToSend) {
        std::string text = "Nothing to send: the chosen folders hold no files.";
        if (!summary.failureLogError.empty()) {
            text += "\n\nThe log of an earlier upload could not be removed: " + EscapeControlCharacters(summary.failureLogError);
        }
        return text;
    }
    std::string text;
    StringList counts;
    if (!summary.error.empty()) {
        text = summary.error;
    } else if (summary.stopped) {
        text = "FTP upload has been stopped.";
        counts.push_back(CountText(summary.sent, "file", "files") + " transfered");
    } else {
        // A run some of whose files did not arrive is headed by that, never by "completed".
        text = summary.failed == 0 ? std::string("FTP upload has completed.")
                                   : "FTP upload finished with " + CountText(summary.failed, "failure", "failures") + ".";
        counts.push_back(CountText(summary.sent, "total file", "total files") + " transfered");
    }
    if (summary.skipped > 0) counts.push_back(CountText(summary.skipped, "file", "files") + " skipped (not images)");
    const int notReached = summary.total - summary.processed;
    if (notReached > 0) counts.push_back(CountText(notReached, "file", "files") + " not sent (the run ended first)");
    // Paragraphs: what happened, the counts, the failed files.
    if (!counts.empty()) text += '\n';
    for (const std::string& line : counts) text += '\n' + line;
    if (summary.failed > 0) {
        text += "\n\n" + CountText(summary.failed, "file", "files") + " failed:" + FailureLines(summary);
    } else if (!summary.failureLog.empty()) {
        text += "\n\nThe files not sent are listed in " + EscapeControlCharacters(summary.failureLog);
    } else if (!summary.failureLogError.empty()) {
        text += notReached > 0 ? "\n\nThe list of the files not sent could not be written: "
                               : "\n\nThe log of an earlier upload could not be removed: ";
        text += EscapeControlCharacters(summary.failureLogError);
    }
    return text;
}

}  // namespace kelvara
