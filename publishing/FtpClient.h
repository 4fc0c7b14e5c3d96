// A small FTP client for the upload: one connection from a site address that may carry a
// folder path, folder and file operations that report a result code and never throw.
//
// It runs on libcurl with one easy handle per connection, reused for every command, so a run
// logs in once (curl logs in again by itself only when a failure closed the connection). The
// current folder is kept here, starting at the folder the server put the login in, and every
// command names an absolute path: MKD, RMD, DELE and CWD go as quoted commands, files are
// stored without CWD. Data connections are passive first (EPSV, then PASV); when the server
// offers no passive connection the client falls back to active mode for the rest of the run.
//
// Credentials go to curl as user name and password options, never into a URL, and are never
// shown or logged; a server reply that echoes the password has it masked. Credentials holding
// a control character are refused before anything is sent (ResolveFtpLogin; a quoted command
// is sent as it stands, so a line break would start a second command), and so is a file or
// folder name holding any
// control character (IsSendableFtpName): such a name fails alone, as a refusal of that name,
// never as a failure of the connection.
//
// A connection belongs to one thread at a time. The only cross-thread call is a stop request
// through the stop token, which ends a command in progress at once (a transfer through curl's
// progress callback) instead of closing the connection under the working thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/Text.h"
#include "platform/WinTypes.h"

namespace kelvara {

// Whether a file or folder name can go to an FTP server: one holding a control character (a
// byte below 0x20, DEL, or a C1 control in UTF-8) is refused. Servers take such names apart or
// refuse them, and a line break would end the command. The one rule for the upload and for
// what a website may hold.
bool IsSendableFtpName(std::string_view name);
// Why IsSendableFtpName refuses a name, as the failure of that file or folder reads.
inline constexpr char kUnsendableFtpNameReason[] =
    "The name holds a control character (such as a tab or a line break), which an FTP server cannot take.";

// Result codes, in the style of the platform's HRESULT values the callers test.
using FtpResult = std::int32_t;
inline constexpr FtpResult kFtpSuccess = 0;
// E_FAIL (platform/WinTypes.h): no connection, an empty name, or a name the client refuses to
// send (IsSendableFtpName, or one curl cannot put in a command). E_ACCESSDENIED: a folder (the site address's, or one EnterOrCreateFolder was given) could
// neither be entered nor created.

// The Internet error numbers other failures map to (curl's results are translated by the
// table in FtpClient.cpp).
namespace ftp_error {
inline constexpr FtpResult kFileNotFound = 2;            // the local file cannot be opened
inline constexpr FtpResult kFileExists = 80;             // GetFile: the local file exists
inline constexpr FtpResult kNotEnoughMemory = 8;
inline constexpr FtpResult kReadFault = 30;              // the local file cannot be read
inline constexpr FtpResult kTimeout = 12002;
inline constexpr FtpResult kExtendedError = 12003;       // the server refused; see LastReply
inline constexpr FtpResult kInternalError = 12004;
inline constexpr FtpResult kInvalidUrl = 12005;
inline constexpr FtpResult kNameNotResolved = 12007;
inline constexpr FtpResult kLoginFailure = 12015;
inline constexpr FtpResult kOperationCancelled = 12017;  // a stop request ended the command
inline constexpr FtpResult kCannotConnect = 12029;
inline constexpr FtpResult kConnectionAborted = 12030;
}  // namespace ftp_error

// Whether a failure means the server cannot be reached or will not let us in, so that
// further commands would fail the same way.
bool IsConnectionFailure(FtpResult result);

enum class FtpDataMode { Passive, Active };

// What became of the remote copy after the last PutFile failed. A copy may be incomplete when
// the server had opened the file but the transfer did not complete: not every byte went out,
// or the server's final reply on it never came. A file whose every byte went out and whose
// transfer the server confirmed is sent, even when a stop request came meanwhile. When every
// byte went out but the reply never came (the connection broke), the copy is read back: one
// of the same size and bytes is whole, and the file is sent.
enum class FtpPartialCopy {
    None,       // the server wrote nothing under the name (or the transfer did not fail)
    Removed,    // the incomplete copy was deleted
    Left,       // the incomplete copy could not be deleted
    Unchecked,  // every byte went out, but the copy could not be read back: it stays, and
                // may be whole
};

// Which step of EnterOrCreateFolder failed.
enum class FtpFolderFailure { None, Create, Enter };

class FtpClient {
public:
    FtpClient();
    ~FtpClient();  // Close
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Logs in to the host of the site address (utilities/FtpSiteAddress.h, which says how its
    // user name and password meet `user` and `password`) and enters its folder part, creating
    // what is missing. A port in the address replaces `port`. 0; E_ACCESSDENIED when the
    // folder can be neither entered nor created (the connection stays open); kInvalidUrl for
    // an address that cannot be used or a user name or password holding a control character
    // (ResolveFtpLogin); E_FAIL for an address holding one; else the error number of the
    // failure.
    FtpResult Connect(const std::string& address, const std::string& user, const std::string& password,
                      int port);
    // Ends the connection (QUIT when it is still up). Always 0.
    FtpResult Close();
    bool IsConnected() const;

    // Stores the local file under `remoteName` (relative to the current folder, or absolute),
    // binary, overwriting. A failure after the server had opened the file removes the
    // incomplete copy (see PartialCopy).
    FtpResult PutFile(const std::string& localPath, const std::string& remoteName);
    // Fetches the remote file into a new local file, binary. Fails (kFileExists) without
    // contacting the server when the local file exists; a failed transfer leaves no local file.
    FtpResult GetFile(const std::string& remoteName, const std::string& localPath);
    // The names of the current folder's files and of its folders ("." and ".." left out), in
    // the server's order, appended to the two lists.
    FtpResult List(StringList& files, StringList& folders);
    FtpResult CreateDirectory(const std::string& name);
    FtpResult RemoveDirectory(const std::string& name);
    FtpResult SetCurrentDirectory(const std::string& name);
    // Enters `path` (absolute, or relative to the current folder) as a whole; when that fails,
    // level by level from the current folder, creating each level that cannot be entered.
    // 0; a stop or a lost connection as it came; else E_ACCESSDENIED, with FolderFailure()
    // telling the step and LastReply() the server's reply. A failure leaves the client in
    // the last level it entered.
    FtpResult EnterOrCreateFolder(const std::string& path);
    FtpResult GetCurrentDirectory(std::string& folder) const;
    FtpResult DeleteFile(const std::string& name);
    // DeleteFile for each name in order, going on past failures. Always 0.
    FtpResult DeleteFiles(const StringList& names);

    // Stop requests on this token end a command in progress with kOperationCancelled and make
    // later commands fail the same way. The clean-up of a partial copy still runs.
    void SetStopToken(std::stop_token stop);

    // The server's reply to the last failed command ("550 Permission denied."), or curl's
    // description when no reply came (a refused connection); empty after a success.
    const std::string& LastReply() const { return lastReply_; }
    FtpPartialCopy PartialCopy() const { return partialCopy_; }
    FtpFolderFailure FolderFailure() const { return folderFailure_; }
    // The kind of data connection the next transfer will use.
    FtpDataMode DataMode() const { return dataMode_; }

    // Appends the non-empty parts of a path split at "/" (when it holds one) or else at "\".
    static void SplitRemotePath(const std::string& path, StringList& parts);

private:
    class Session;

    // The absolute path `name` names from the current folder.
    std::string ResolvePath(const std::string& name) const;
    FtpResult Quote(const std::string& command, const std::string& name);
    FtpResult EnterFolder(const std::string& folder);
    FtpResult Fail(FtpResult result, const std::string& reply);
    FtpResult ListWith(const char* command, std::string& listing);
    // Whether the server's copy at remotePath holds the local file's `size` bytes exactly,
    // read back; nothing when it cannot be read.
    std::optional<bool> RemoteCopyIsWhole(std::FILE* local, std::uint64_t size, const std::string& remotePath);

    std::unique_ptr<Session> session_;
    std::stop_token stop_;
    std::string password_;  // masked in every reply kept
    std::string currentFolder_;
    std::string lastReply_;
    FtpPartialCopy partialCopy_ = FtpPartialCopy::None;
    FtpFolderFailure folderFailure_ = FtpFolderFailure::None;
    FtpDataMode dataMode_ = FtpDataMode::Passive;
};

}  // namespace kelvara
