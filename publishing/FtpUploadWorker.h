// The FTP upload run: a generated website (the site folder with its "thumbs" and "images"
// folders) or the image folders of a run ("out", "thumbs", "hires") sent to an FTP site.
//
// The run works on its own copy of its job on a worker thread and touches no window: it
// reports to the job's window through the channel (platform/qt/Channel.h), in this order: one
// WM_FTP_UPLOAD_FILE per file taken in hand, WM_FTP_UPLOAD_PROGRESS whenever the percentage
// changes, and last exactly one of WM_FTP_UPLOAD_DONE or WM_FTP_UPLOAD_ERROR, both carrying
// an FtpUploadSummary. A stop request (ProgramWorkers().RequestStop on the run's id) ends a
// transfer in progress at once, removes its incomplete copy from the server and ends the run;
// a file whose every byte had gone out waits briefly for the server's word and, when the
// server confirms it, stays there and counts as sent.
//
// In images mode, two ticked folders that go to one remote folder and would send a file of the
// same name (a photo and its thumbnail) are refused before connecting, naming their two
// fields: the second would replace the first on the server. A file whose name the server
// cannot take (IsSendableFtpName) fails alone and the run goes on.
//
// A connection the server cuts during a file fails that file; the next command logs in again
// by itself. When that cannot be done (the server is gone), the run ends as a connection lost
// after the files sent so far, which is told apart from a connection that never came up.
#pragma once

#include <cstddef>
#include <ctime>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"
#include "publishing/FtpClient.h"

namespace kelvara {

enum class FtpFileOutcome { Sent = 0, Failed = 1, Skipped = 2 };

// The file, in the job's log folder, that lists every failed file of a run with its reason,
// and every file a run that ended early never sent, one a line; written (replacing the last
// one) by a run that has such files, and removed by one that has none, so it always tells of
// the last run.
inline constexpr char kFtpFailureLogName[] = "upload-failures.txt";
// The failed files the end text names; the rest are counted and left to the log.
inline constexpr std::size_t kFtpFailuresShown = 20;

// Everything one run needs, copied from the dialog (and its stored FtpUploadSettings of
// forms/SettingsPersistence.h) when the run starts.
struct FtpUploadJob {
    std::string site;  // the FTP site as typed (utilities/FtpSiteAddress.h)
    std::string user;
    std::string password;
    int port = 21;
    bool websiteMode = true;

    // Website mode: the website folder `websiteFolder` inside `outputFolder`.
    std::string outputFolder;
    std::string websiteFolder;

    // Images mode: the folders "out", "thumbs" and "hires" inside `localFolder`, each sent
    // when its flag is set into its remote sub-folder (empty: the remote folder itself), all
    // inside `remoteFolder` (empty: the site's folder).
    std::string localFolder;
    std::string remoteFolder;
    bool uploadWebPhotos = false;
    bool uploadThumbnails = false;
    bool uploadHires = false;
    std::string webPhotosName;
    std::string thumbnailsName;
    std::string hiresName;

    // Where kFtpFailureLogName goes; empty: no log.
    std::string logFolder;

    WindowHandle notifyWindow = kNoWindow;
};

struct FtpFailedFile {
    std::string localPath;
    std::string remotePath;
    std::string reason;  // the server's reply or the client's, and what became of a partial copy
};

// What the end messages carry.
struct FtpUploadSummary {
    int total = 0;          // files listed
    int processed = 0;      // files taken in hand (sent, failed or skipped)
    int sent = 0;
    int failed = 0;
    int skipped = 0;        // not an image, in a folder that takes images only
    bool nothingToSend = false;  // no file was listed; no connection was made
    bool stopped = false;
    std::string error;      // the error that ended the run (WM_FTP_UPLOAD_ERROR)
    std::vector<FtpFailedFile> failures;
    std::string failureLog;       // the log's path, once written
    std::string failureLogError;  // why the log could not be written (or an earlier one removed)
};

// A file taken in hand.
struct WM_FTP_UPLOAD_FILE {
    FtpFileOutcome outcome = FtpFileOutcome::Sent;
    std::string local;
    std::string remote;
    std::string reason;  // for a failed file: the server's reply, and what became of a partial copy
};
// The share of the listed files taken in hand, whenever it changes.
struct WM_FTP_UPLOAD_PROGRESS {
    int percent = 0;  // 0-100
};
// The run's end without an error: completed, stopped, or with files that failed.
struct WM_FTP_UPLOAD_DONE {
    FtpUploadSummary summary;
};
// The run's end in the error summary.error names (no connection, connection lost, ...).
struct WM_FTP_UPLOAD_ERROR {
    FtpUploadSummary summary;
};

// True when the lower-cased name contains ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff"
// or ".png" anywhere.
bool IsUploadableImage(const std::string& name);

// The log of a run's failures: a line on the run (the host only: an address may hold a
// password) with the files that failed and those never sent, then each of them, one a line,
// its local path and why; names and reasons escaped (EscapeControlCharacters) so each stays
// on its line.
std::string FtpFailureLogText(const FtpUploadSummary& summary, const StringList& notSent, const std::string& site,
                              std::time_t moment);

// Carries out one run on the calling thread, reporting as described above.
void RunFtpUpload(const FtpUploadJob& job, std::stop_token stop = {});

// Starts RunFtpUpload on a program worker; kNoWorker when the program is shutting down.
WorkerId StartFtpUpload(FtpUploadJob job);

// The text the dialog shows for a summary, headed by what happened: the error, the stop,
// "nothing to send", the failures or the completion; then the counts, the first
// kFtpFailuresShown failed files with their reasons and where the log lists them all, and
// the files a run that ended early did not reach (and, without failures, where the log lists
// those, or why the log could not be written or an earlier one removed).
std::string FtpUploadEndText(const FtpUploadSummary& summary);

}  // namespace kelvara
