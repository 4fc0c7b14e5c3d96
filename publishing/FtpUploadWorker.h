// The FTP upload run: a generated website (the site folder with its "thumbs" and "images"
// folders) or the image folders of a run ("out", "thumbs", "hires") sent to an FTP site.
//
// The run works on its own copy of its job on a worker thread and touches no window: it
// reports to the job's window through posted messages, in this order: one
// WM_FTP_UPLOAD_FILE per file taken in hand, WM_FTP_UPLOAD_PROGRESS whenever the percentage
// changes, and last exactly one of WM_FTP_UPLOAD_DONE or WM_FTP_UPLOAD_ERROR, both carrying
// an FtpUploadSummary. A stop request (ProgramWorkers().RequestStop on the run's id) ends a
// transfer in progress at once, removes its incomplete copy from the server and ends the run;
// a file whose every byte had gone out waits briefly for the server's word and, when the
// server confirms it, stays there and counts as sent.
#pragma once

#include <stop_token>
#include <string>

#include "platform/qt/Messages.h"
#include "platform/qt/WorkerThreads.h"
#include "publishing/FtpClient.h"

namespace kelvara {

inline constexpr MessageId WM_FTP_UPLOAD_ERROR = WM_USER + 0x1234;
inline constexpr MessageId WM_FTP_UPLOAD_DONE = WM_USER + 0x1235;
inline constexpr MessageId WM_FTP_UPLOAD_PROGRESS = WM_USER + 0x1236;  // wParam: percent 0-100
inline constexpr MessageId WM_FTP_UPLOAD_FILE = WM_USER + 0x1237;      // wParam: FtpFileOutcome
static_assert(WM_FTP_UPLOAD_ERROR == 0x1634 && WM_FTP_UPLOAD_DONE == 0x1635);

// WM_FTP_UPLOAD_FILE's wParam; its texts are the local path, the remote path and, for a
// failed file, the reason (the server's reply, and what became of a partial copy).
enum class FtpFileOutcome : WPARAM { Sent = 0, Failed = 1, Skipped = 2 };

// Everything one run needs, copied from the dialog (and its stored FtpUploadSettings of
// forms/SettingsPersistence.h) when the run starts.
struct FtpUploadJob {
    std::string site;  // host, optionally ":PORT", then "\" or "/" and a folder path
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

    WindowHandle notifyWindow = kNoWindow;
};

// The payload of the end messages.
struct FtpUploadSummary : MessagePayload {
    int total = 0;          // files listed
    int processed = 0;      // files taken in hand (sent, failed or skipped)
    int sent = 0;
    int failed = 0;
    int skipped = 0;        // not an image, in a folder that takes images only
    bool nothingToSend = false;  // no file was listed; no connection was made
    bool stopped = false;
    std::string error;      // the error that ended the run (WM_FTP_UPLOAD_ERROR)
    StringList failures;    // one line per failed file: its name and the reason
};

// True when the lower-cased name contains ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff"
// or ".png" anywhere.
bool IsUploadableImage(const std::string& name);

// The website folders the upload offers: the subfolders of `outputFolder` whose name holds
// a "_" after its first character (generated sites are named so; "_drafts" is not one),
// sorted by case-folded name.
StringList ListWebsiteFolders(const std::string& outputFolder);

// Carries out one run on the calling thread, reporting as described above.
void RunFtpUpload(const FtpUploadJob& job, std::stop_token stop = {});

// Starts RunFtpUpload on a program worker; kNoWorker when the program is shutting down.
WorkerId StartFtpUpload(FtpUploadJob job);

// The text the dialog shows for a summary, headed by what happened: the error, the stop,
// "nothing to send", the failures or the completion; then the counts and every failed file.
std::string FtpUploadEndText(const FtpUploadSummary& summary);

}  // namespace kelvara
