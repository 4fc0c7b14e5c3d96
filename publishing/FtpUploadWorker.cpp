#include "publishing/FtpUploadWorker.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "forms/FormGlobals.h"
#include "utilities/FolderScanner.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

// One folder of a run: its files, the remote sub-folder they go to (empty: the current one)
// and the label its errors name.
struct FolderStep {
    StringList files;
    std::string remoteName;
    std::string label;
    bool allFiles = false;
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

std::string PartialCopyText(FtpPartialCopy partial) {
    switch (partial) {
        case FtpPartialCopy::Removed: return " The partial copy was removed from the server.";
        case FtpPartialCopy::Left: return " A partial copy is left on the server.";
        case FtpPartialCopy::None: break;
    }
    return {};
}

class UploadRun {
public:
    UploadRun(const FtpUploadJob& job, std::stop_token stop)
        : job_(job), stop_(std::move(stop)), summary_(std::make_unique<FtpUploadSummary>()) {
        ftp_.SetStopToken(stop_);
    }

    void Execute() {
        std::vector<FolderStep> steps = job_.websiteMode ? WebsiteSteps() : ImageSteps();
        for (const FolderStep& step : steps) summary_->total += static_cast<int>(step.files.size());
        if (summary_->total == 0) {
            summary_->nothingToSend = true;
        } else {
            Upload(steps);
            ftp_.Close();
        }
        const MessageId end = summary_->error.empty() ? WM_FTP_UPLOAD_DONE : WM_FTP_UPLOAD_ERROR;
        PostMessage(job_.notifyWindow, end, 0, 0, std::move(summary_));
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
        const auto add = [&](bool wanted, const char* folder, const std::string& remoteName, const char* label) {
            if (wanted) steps.push_back({ListFiles(JoinPath(job_.localFolder, folder)), remoteName, label, false});
        };
        add(job_.uploadWebPhotos, g_outFolderName, job_.webPhotosName, "Web Photos Folder");
        add(job_.uploadThumbnails, g_thumbsFolderName, job_.thumbnailsName, "Thumbnails Folder");
        add(job_.uploadHires, g_hiresFolderName, job_.hiresName, "HiRes Photos Folder");
        return steps;
    }

    void Upload(const std::vector<FolderStep>& steps) {
        const FtpResult connected = ftp_.Connect(job_.site, job_.user, job_.password, job_.port);
        if (connected != kFtpSuccess) {
            if (EndedByStop(connected)) return;
            const bool folderRefused = job_.websiteMode && connected == E_ACCESSDENIED;
            Fail(folderRefused ? "FTP Error: Connected to server but could not find or create directory."
                               : "FTP Error: Could not connect to ftp site.");
            return;
        }
        if (!job_.websiteMode && !job_.remoteFolder.empty() &&
            !EnterOrCreate(job_.remoteFolder, "Remote Destination Folder")) {
            return;
        }
        for (const FolderStep& step : steps) {
            if (!UploadFolder(step)) return;
        }
    }

    // Enters the folder, creating it when it cannot be entered. False, with the run ended,
    // when neither works.
    bool EnterOrCreate(const std::string& folder, const std::string& label) {
        if (ftp_.SetCurrentDirectory(folder) == kFtpSuccess) return true;
        if (const FtpResult created = ftp_.CreateDirectory(folder); created != kFtpSuccess) {
            if (!EndedByStop(created)) Fail("FTP Error: Could not create '" + label + "'.");
            return false;
        }
        if (const FtpResult entered = ftp_.SetCurrentDirectory(folder); entered != kFtpSuccess) {
            if (!EndedByStop(entered)) Fail("FTP Error: Could not switch to '" + label + "'.");
            return false;
        }
        return true;
    }

    // False when the run ends here (an error or a stop).
    bool UploadFolder(const FolderStep& step) {
        if (!step.remoteName.empty() && !EnterOrCreate(step.remoteName, step.label)) return false;
        for (const std::string& file : step.files) {
            if (stop_.stop_requested()) {
                summary_->stopped = true;
                return false;
            }
            ++summary_->processed;
            ReportProgress();
            if (!UploadFile(file, step.allFiles)) return false;
        }
        if (!step.remoteName.empty()) {
            if (const FtpResult back = ftp_.SetCurrentDirectory(".."); back != kFtpSuccess) {
                if (!EndedByStop(back)) Fail("FTP Error: Could not switch to new directory.");
                return false;
            }
        }
        return true;
    }

    // False when the run ends with this file (a stop, or a connection that is gone).
    bool UploadFile(const std::string& file, bool allFiles) {
        std::string name = file;
        GetFileNamePart(name);
        std::string folder;
        ftp_.GetCurrentDirectory(folder);
        const std::string remotePath = folder == "/" ? "/" + name : folder + "/" + name;
        if (!allFiles && !IsUploadableImage(name)) {
            ++summary_->skipped;
            ReportFile(FtpFileOutcome::Skipped, file, remotePath, "");
            return true;
        }
        const FtpResult result = ftp_.PutFile(file, name);
        if (result == kFtpSuccess) {
            ++summary_->sent;
            ReportFile(FtpFileOutcome::Sent, file, remotePath, "");
            return true;
        }
        const std::string reason = ftp_.LastReply() + PartialCopyText(ftp_.PartialCopy());
        ++summary_->failed;
        summary_->failures.push_back("FTP Error: Could not send '" + file + "': " + reason);
        ReportFile(FtpFileOutcome::Failed, file, remotePath, reason);
        if (EndedByStop(result)) return false;
        if (IsConnectionFailure(result)) {
            Fail("FTP Error: Could not connect to ftp site.");
            return false;
        }
        return true;
    }

    // A failure caused by a stop request ends the run as stopped, not as an error.
    bool EndedByStop(FtpResult result) {
        if (result != ftp_error::kOperationCancelled || !stop_.stop_requested()) return false;
        summary_->stopped = true;
        return true;
    }

    void Fail(const std::string& text) { summary_->error = WithReason(text, ftp_.LastReply()); }

    void ReportProgress() {
        const int percent = summary_->processed * 100 / summary_->total;
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        PostMessage(job_.notifyWindow, WM_FTP_UPLOAD_PROGRESS, static_cast<WPARAM>(percent));
    }

    void ReportFile(FtpFileOutcome outcome, const std::string& local, const std::string& remote,
                    const std::string& reason) {
        PostMessage(job_.notifyWindow, WM_FTP_UPLOAD_FILE, static_cast<WPARAM>(outcome), 0,
                    std::make_unique<MessagePayload>(StringList{local, remote, reason}));
    }

    const FtpUploadJob& job_;
    std::stop_token stop_;
    std::unique_ptr<FtpUploadSummary> summary_;
    FtpClient ftp_;
    int lastPercent_ = -1;
};

}  // namespace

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

StringList ListWebsiteFolders(const std::string& outputFolder) {
    std::string folder = outputFolder;
    FolderScanner scanner;
    scanner.SetRoot(folder, false);
    StringList children;
    scanner.GetChildNames(children);
    StringList sites;
    for (const std::string& name : children) {
        const std::size_t underscore = name.find('_');
        if (underscore != std::string::npos && underscore > 0) sites.push_back(name);
    }
    std::sort(sites.begin(), sites.end(), LessFoldedThenBytes);
    return sites;
}

std::string FtpUploadEndText(const FtpUploadSummary& summary) {
    if (summary.error.empty() && summary.nothingToSend) return "Nothing to send: the chosen folders hold no files.";
    std::string text;
    if (!summary.error.empty()) {
        text = summary.error;
    } else {
        text = summary.stopped ? "FTP upload has been stopped.\n\n" : "FTP upload has completed.\n\n";
        text += std::to_string(summary.sent);
        text += summary.stopped ? " files transfered" : " total files transfered";
    }
    if (summary.failed > 0) {
        text += '\n';
        text += std::to_string(summary.failed);
        text += " files failed:";
        for (const std::string& failure : summary.failures) text += '\n' + failure;
    }
    if (summary.skipped > 0) {
        text += '\n';
        text += std::to_string(summary.skipped);
        text += " files skipped (not images)";
    }
    return text;
}

}  // namespace kelvara
