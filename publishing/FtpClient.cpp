#include "publishing/FtpClient.h"

#include <curl/curl.h>
#include <sys/select.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "utilities/FtpSiteAddress.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kResponseTimeoutSeconds = 60;
// A transfer that moves less than a byte a second for this long has stalled.
constexpr long kStallSeconds = 60;
// Larger reads than curl's default 64 KB: fewer trips through the read callback and the loop.
constexpr long kUploadBufferBytes = 1 << 20;
// The removal of a partial copy runs after a stop request too, so it gets a short bound.
constexpr long kCleanUpTimeoutMilliseconds = 5000;
// A stop request that comes after the last byte of a file went out waits this long for the
// server's final reply, which tells a whole file from a cut one (curl looks at a stop only
// once a second while it waits for a reply, so this is in effect rounded up to seconds).
constexpr std::chrono::milliseconds kFinalReplyGrace{5000};
// When curl has nothing to wait on, it is called again at once this many times in a row,
// then after a millisecond's wait each time, so a longer such phase does not spin.
constexpr int kImmediateIdleRounds = 8;

// ---- RAII guards for curl's handles ------------------------------------------------------

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CommandList = std::unique_ptr<curl_slist, ListDeleter>;
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void InitialiseCurlOnce() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

// Replies of the 4xx and 5xx classes refuse a command.
bool IsRefusal(const std::string& reply) { return !reply.empty() && (reply[0] == '4' || reply[0] == '5'); }

// A reply line of the 2xx class ("226 Transfer complete."), not a continuation line of text.
bool IsCompletionReply(const std::string& line) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return line.size() >= 3 && line[0] == '2' && digit(line[1]) && digit(line[2]);
}

// The password as it would stand in a reply, masked wherever it does.
std::string WithoutPassword(std::string text, const std::string& password) {
    if (password.empty()) return text;
    for (std::size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3)) {
        text.replace(at, password.size(), "***");
    }
    return text;
}

// curl's results as the Internet error numbers the callers know.
struct ResultMapping {
    CURLcode curl;
    FtpResult result;
};
constexpr std::array kResultTable = {
    ResultMapping{CURLE_UNSUPPORTED_PROTOCOL, ftp_error::kInvalidUrl},
    ResultMapping{CURLE_URL_MALFORMAT, ftp_error::kInvalidUrl},
    ResultMapping{CURLE_COULDNT_RESOLVE_PROXY, ftp_error::kNameNotResolved},
    ResultMapping{CURLE_COULDNT_RESOLVE_HOST, ftp_error::kNameNotResolved},
    ResultMapping{CURLE_COULDNT_CONNECT, ftp_error::kCannotConnect},
    ResultMapping{CURLE_FTP_ACCEPT_FAILED, ftp_error::kCannotConnect},
    ResultMapping{CURLE_FTP_PORT_FAILED, ftp_error::kCannotConnect},
    ResultMapping{CURLE_FTP_CANT_GET_HOST, ftp_error::kCannotConnect},
    ResultMapping{CURLE_OPERATION_TIMEDOUT, ftp_error::kTimeout},
    ResultMapping{CURLE_FTP_ACCEPT_TIMEOUT, ftp_error::kTimeout},
    ResultMapping{CURLE_LOGIN_DENIED, ftp_error::kLoginFailure},
    ResultMapping{CURLE_ABORTED_BY_CALLBACK, ftp_error::kOperationCancelled},
    ResultMapping{CURLE_WEIRD_SERVER_REPLY, ftp_error::kExtendedError},
    ResultMapping{CURLE_REMOTE_ACCESS_DENIED, ftp_error::kExtendedError},
    ResultMapping{CURLE_FTP_WEIRD_PASV_REPLY, ftp_error::kExtendedError},
    ResultMapping{CURLE_FTP_WEIRD_227_FORMAT, ftp_error::kExtendedError},
    ResultMapping{CURLE_FTP_COULDNT_SET_TYPE, ftp_error::kExtendedError},
    ResultMapping{CURLE_FTP_COULDNT_RETR_FILE, ftp_error::kExtendedError},
    ResultMapping{CURLE_QUOTE_ERROR, ftp_error::kExtendedError},
    ResultMapping{CURLE_UPLOAD_FAILED, ftp_error::kExtendedError},
    ResultMapping{CURLE_REMOTE_FILE_NOT_FOUND, ftp_error::kExtendedError},
    ResultMapping{CURLE_REMOTE_DISK_FULL, ftp_error::kExtendedError},
    ResultMapping{CURLE_PARTIAL_FILE, ftp_error::kConnectionAborted},
    ResultMapping{CURLE_SEND_ERROR, ftp_error::kConnectionAborted},
    ResultMapping{CURLE_RECV_ERROR, ftp_error::kConnectionAborted},
    ResultMapping{CURLE_GOT_NOTHING, ftp_error::kConnectionAborted},
    ResultMapping{CURLE_READ_ERROR, ftp_error::kReadFault},
    ResultMapping{CURLE_WRITE_ERROR, ftp_error::kReadFault},
    ResultMapping{CURLE_OUT_OF_MEMORY, ftp_error::kNotEnoughMemory},
};

// What a failure without a server reply means, in words a person reads; curl's own texts
// ("Couldn't connect to server", "response reading failed (errno: 115)") are its developers'.
std::string PlainReason(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "The server's name could not be found.";
    case CURLE_COULDNT_CONNECT: return "The server could not be reached.";
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT: return "The server did not answer in time.";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return "The connection to the server broke off.";
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: return "No connection for the file's data could be made to the server.";
    case CURLE_WEIRD_SERVER_REPLY: return "The server's answer could not be understood.";
    case CURLE_LOGIN_DENIED: return "The server refused the user name or password.";
    case CURLE_REMOTE_DISK_FULL: return "The server's disk is full.";
    case CURLE_READ_ERROR: return "The local file could not be read.";
    case CURLE_OUT_OF_MEMORY: return "Out of memory.";
    default: return std::string("The transfer failed: ") + curl_easy_strerror(code) + ".";
    }
}

FtpResult ResultFromCurl(CURLcode code) {
    if (code == CURLE_OK) return kFtpSuccess;
    for (const ResultMapping& mapping : kResultTable) {
        if (mapping.curl == code) return mapping.result;
    }
    return ftp_error::kInternalError;
}

// After the login the host is fixed, so a URL curl refuses is refused for its path: the name
// of one file or folder, not the connection.
FtpResult NameResultFromCurl(CURLcode code) {
    return code == CURLE_URL_MALFORMAT ? E_FAIL : ResultFromCurl(code);
}

// Failures of the passive set-up: the server offers no passive connection, or the one it
// offers cannot be reached (a server behind NAT). Active mode may still work.
bool IsPassiveSetUpFailure(CURLcode code) {
    return code == CURLE_FTP_WEIRD_PASV_REPLY || code == CURLE_FTP_WEIRD_227_FORMAT ||
           code == CURLE_FTP_CANT_GET_HOST || code == CURLE_COULDNT_CONNECT;
}

}  // namespace

bool IsConnectionFailure(FtpResult result) {
    return result == ftp_error::kTimeout || result == ftp_error::kNameNotResolved ||
           result == ftp_error::kLoginFailure || result == ftp_error::kCannotConnect ||
           result == ftp_error::kInvalidUrl;
}

// One connection: a multi handle (whose connection cache keeps the control connection
// between commands) driving one easy handle, so a command can be woken and stopped from
// another thread without touching the handle there.
class FtpClient::Session {
public:
    struct Outcome {
        CURLcode code = CURLE_OK;
        std::string reply;      // server reply or curl's description; empty on success
        bool serverMayHaveWritten = false;  // a STOR went out and was not refused
        // Every byte of a STOR went out and the server confirmed the transfer.
        bool transferCompleted = false;
        // Every byte of a STOR went out (confirmed or not).
        bool everyByteSent = false;
    };

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Open(const std::string& host, int port, const std::string& user, const std::string& password) {
        InitialiseCurlOnce();
        multi_.reset(curl_multi_init());
        easy_.reset(curl_easy_init());
        url_.reset(curl_url());
        if (!multi_ || !easy_ || !url_) return false;
        const std::string portText = std::to_string(port);
        // An IPv6 address goes into a URL in brackets.
        const std::string urlHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        if (curl_url_set(url_.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
            curl_url_set(url_.get(), CURLUPART_HOST, urlHost.c_str(), 0) != CURLUE_OK ||
            curl_url_set(url_.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK) {
            return false;
        }
        CURL* easy = easy_.get();
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, kConnectTimeoutSeconds * 1000);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 1L);
        curl_easy_setopt(easy, CURLOPT_FTP_CREATE_MISSING_DIRS, 0L);
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Session::OnReply);
        // Only to learn whether a STOR went out: the callback looks at nothing else and
        // keeps nothing (the commands include PASS).
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Session::OnDebug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Session::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Session::OnRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_CURLU, url_.get());
        return true;
    }

    void SetStopToken(std::stop_token stop) { stop_ = std::move(stop); }

    void SetDataMode(FtpDataMode mode) {
        curl_easy_setopt(easy_.get(), CURLOPT_FTPPORT, mode == FtpDataMode::Active ? "-" : nullptr);
    }

    // Logs in (when the connection is not up) and runs the quoted command, if any.
    Outcome Command(const std::string& command, bool honourStop, long timeoutMilliseconds = 0) {
        CommandList list;
        if (!command.empty()) {
            // "*": a refusal does not make curl drop the connection (and log in again for the
            // next command); the reply tells the outcome instead.
            list.reset(curl_slist_append(nullptr, ("*" + command).c_str()));
            if (!list) return Outcome{CURLE_OUT_OF_MEMORY, "Out of memory.", false};
        }
        CURL* easy = easy_.get();
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_QUOTE, list.get());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMilliseconds);
        Outcome outcome = Perform("/", honourStop);
        curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
        // Nothing follows the quoted command, so the last reply is its own.
        if (outcome.code == CURLE_OK && !command.empty() && IsRefusal(lastReply_)) {
            outcome.code = CURLE_QUOTE_ERROR;
            outcome.reply = lastReply_;
        }
        return outcome;
    }

    Outcome Store(std::FILE* file, std::uint64_t size, const std::string& remotePath) {
        CURL* easy = easy_.get();
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        file_ = file;
        storeSize_ = size;
        // curl takes the first "/" of a URL path as the separator; the second makes the path
        // absolute on the server.
        Outcome outcome = Perform("/" + remotePath, true);
        file_ = nullptr;
        if (readFailed_) outcome.code = CURLE_READ_ERROR;
        return outcome;
    }

    // Downloads remotePath into `file`, or, when `listCommand` is given, lists the folder
    // remotePath (which ends in "/") with that command into `listing`.
    Outcome Retrieve(const std::string& remotePath, std::FILE* file, const char* listCommand, std::string* listing) {
        CURL* easy = easy_.get();
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, listCommand);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Session::OnWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        sinkFile_ = file;
        sinkText_ = listing;
        Outcome outcome = Perform("/" + remotePath, true);
        sinkFile_ = nullptr;
        sinkText_ = nullptr;
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        if (writeFailed_) {
            outcome.code = CURLE_WRITE_ERROR;
            outcome.reply = "Cannot write the local file.";
        }
        return outcome;
    }

    std::string EntryPath() const {
        char* path = nullptr;
        if (curl_easy_getinfo(easy_.get(), CURLINFO_FTP_ENTRY_PATH, &path) != CURLE_OK || path == nullptr) return {};
        return path;
    }

private:
    Outcome Perform(const std::string& urlPath, bool honourStop) {
        if (honourStop && stop_.stop_requested()) {
            return Outcome{CURLE_ABORTED_BY_CALLBACK, "Stopped.", false};
        }
        if (curl_url_set(url_.get(), CURLUPART_PATH, urlPath.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
            return Outcome{CURLE_URL_MALFORMAT, "The name cannot be sent.", false};
        }
        curl_easy_setopt(easy_.get(), CURLOPT_CURLU, url_.get());
        lastReply_.clear();
        partialLine_.clear();
        transferBegan_ = false;
        transferConfirmed_ = false;
        storeSent_ = false;
        readFailed_ = false;
        writeFailed_ = false;
        honourStop_ = honourStop;
        stopSeenAtFinalReply_.reset();

        Outcome outcome;
        outcome.code = RunToEnd();
        // Once STOR is out the server may have opened (and emptied) the file, even when a stop
        // came before its reply; only a refusal of the STOR itself says it did not.
        outcome.serverMayHaveWritten = storeSent_ && (transferBegan_ || !IsRefusal(lastReply_));
        outcome.transferCompleted = storeSent_ && transferConfirmed_ && UploadedBytes() == storeSize_;
        outcome.everyByteSent = storeSent_ && UploadedBytes() == storeSize_;
        if (outcome.code != CURLE_OK) {
            const bool refused = IsRefusal(lastReply_);
            if (outcome.code == CURLE_ABORTED_BY_CALLBACK && !readFailed_) {
                outcome.reply = "Stopped.";
            } else if (refused) {
                outcome.reply = lastReply_;
            } else {
                outcome.reply = PlainReason(outcome.code);
            }
        }
        return outcome;
    }

    // Drives the easy handle through the multi handle until it ends. A stop request wakes the
    // wait at once; the progress callback then ends the command.
    CURLcode RunToEnd() {
        CURLM* multi = multi_.get();
        CURL* easy = easy_.get();
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
        std::stop_callback wake(stop_, [multi] { curl_multi_wakeup(multi); });
        CURLcode code = CURLE_OK;
        bool done = false;
        int idleRounds = 0;
        while (!done) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    code = message->data.result;
                    done = true;
                }
            }
            if (done) break;
            if (StopTakesEffect()) {
                // The progress callback ends a transfer; in a phase that does not call it,
                // removing the handle halts the command just as well.
                code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, WaitMilliseconds(idleRounds), nullptr);
        }
        curl_multi_remove_handle(multi, easy);
        return code;
    }

    // How long to wait for activity before driving curl again. With no socket to watch and no
    // timer set, curl is between two steps (the passive data connection is opened on the next
    // call) and wants to be called again soon; waiting the full second there would cost a
    // second a file.
    int WaitMilliseconds(int& idleRounds) const {
        long timeout = -1;
        curl_multi_timeout(multi_.get(), &timeout);
        fd_set read, write, error;
        FD_ZERO(&read);
        FD_ZERO(&write);
        FD_ZERO(&error);
        int highest = -1;
        curl_multi_fdset(multi_.get(), &read, &write, &error, &highest);
        if (highest >= 0 || (timeout >= 0 && timeout <= 1)) {
            idleRounds = 0;
            return 1000;
        }
        return ++idleRounds <= kImmediateIdleRounds ? 0 : 1;
    }

    // Whether a stop request ends the command now. It does at once, except while a store
    // whose every byte went out waits for the server's final reply: ending it then would leave
    // unknown whether the file is whole, so the reply gets a short grace.
    bool StopTakesEffect() {
        if (!honourStop_ || !stop_.stop_requested()) return false;
        const bool awaitingFinalReply = storeSent_ && transferBegan_ && !transferConfirmed_ && !readFailed_ &&
                                        UploadedBytes() == storeSize_;
        if (!awaitingFinalReply) return true;
        const auto now = std::chrono::steady_clock::now();
        if (!stopSeenAtFinalReply_) stopSeenAtFinalReply_ = now;
        return now - *stopSeenAtFinalReply_ >= kFinalReplyGrace;
    }

    std::uint64_t UploadedBytes() const {
        curl_off_t uploaded = 0;
        if (curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded) != CURLE_OK || uploaded < 0) return 0;
        return static_cast<std::uint64_t>(uploaded);
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Session*>(self)->StopTakesEffect() ? 1 : 0;
    }

    // For FTP, curl hands every server reply line to the header callback.
    static std::size_t OnReply(char* data, std::size_t size, std::size_t count, void* self) {
        Session& session = *static_cast<Session*>(self);
        const std::size_t length = size * count;
        session.partialLine_.append(data, length);
        std::size_t end = 0;
        while ((end = session.partialLine_.find('\n')) != std::string::npos) {
            std::string line = session.partialLine_.substr(0, end);
            session.partialLine_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            // 125 and 150 open the data connection of a STOR: the server has begun to write.
            if (line.rfind("125", 0) == 0 || line.rfind("150", 0) == 0) session.transferBegan_ = true;
            // After that, a positive completion reply (226, 250) confirms the whole transfer.
            if (session.transferBegan_ && IsCompletionReply(line)) session.transferConfirmed_ = true;
            session.lastReply_ = std::move(line);
        }
        return length;
    }

    static int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
        if (type == CURLINFO_HEADER_OUT && size >= 5 && std::memcmp(data, "STOR ", 5) == 0) {
            static_cast<Session*>(self)->storeSent_ = true;
        }
        return 0;
    }

    static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* self) {
        Session& session = *static_cast<Session*>(self);
        if (session.file_ == nullptr) return 0;
        const std::size_t read = std::fread(buffer, size, count, session.file_);
        if (read < count && std::ferror(session.file_)) {
            session.readFailed_ = true;
            return CURL_READFUNC_ABORT;
        }
        return read;
    }

    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
        Session& session = *static_cast<Session*>(self);
        const std::size_t length = size * count;
        if (session.sinkText_ != nullptr) {
            session.sinkText_->append(data, length);
            return length;
        }
        if (session.sinkFile_ == nullptr || std::fwrite(data, 1, length, session.sinkFile_) != length) {
            session.writeFailed_ = true;
            return 0;
        }
        return length;
    }

    // Destroyed in reverse order: the easy handle (out of the multi handle after every
    // command), then the multi handle, whose clean-up ends the connection with QUIT.
    MultiHandle multi_;
    UrlHandle url_;
    EasyHandle easy_;
    std::stop_token stop_;
    std::string lastReply_;
    std::string partialLine_;
    std::FILE* file_ = nullptr;
    std::FILE* sinkFile_ = nullptr;
    std::string* sinkText_ = nullptr;
    bool readFailed_ = false;
    bool writeFailed_ = false;
    bool transferBegan_ = false;
    bool transferConfirmed_ = false;
    bool storeSent_ = false;
    bool honourStop_ = true;
    std::uint64_t storeSize_ = 0;
    std::optional<std::chrono::steady_clock::time_point> stopSeenAtFinalReply_;
};

FtpClient::FtpClient() = default;

FtpClient::~FtpClient() { Close(); }

FtpResult FtpClient::Fail(FtpResult result, const std::string& reply) {
    lastReply_ = WithoutPassword(reply, password_);
    return result;
}

FtpResult FtpClient::Connect(const std::string& address, const std::string& user, const std::string& password,
                             int port) {
    Close();
    lastReply_.clear();
    const FtpSiteAddress login = ResolveFtpLogin(address, user, password, port);
    if (!login.error.empty()) return Fail(ftp_error::kInvalidUrl, login.error);
    password_ = login.password;
    if (!IsSendableFtpName(login.host) || !IsSendableFtpName(login.folder)) {
        return Fail(E_FAIL, "The FTP site holds a control character (such as a tab or a line break).");
    }

    auto session = std::make_unique<Session>();
    if (!session->Open(login.host, login.port, login.user, login.password)) {
        return Fail(ftp_error::kInvalidUrl, "'" + login.host + "' is not a usable host name.");
    }
    session->SetStopToken(stop_);
    dataMode_ = FtpDataMode::Passive;
    session->SetDataMode(dataMode_);
    const Session::Outcome loggedIn = session->Command("", true);
    if (loggedIn.code != CURLE_OK) return Fail(ResultFromCurl(loggedIn.code), loggedIn.reply);

    const std::string entry = session->EntryPath();
    currentFolder_ = !entry.empty() && entry.front() == '/' ? entry : "/";
    session_ = std::move(session);
    return login.folder.empty() ? kFtpSuccess : EnterOrCreateFolder(login.folder);
}

FtpResult FtpClient::EnterOrCreateFolder(const std::string& path) {
    folderFailure_ = FtpFolderFailure::None;
    if (SetCurrentDirectory(path) == kFtpSuccess) return kFtpSuccess;
    StringList parts;
    SplitRemotePath(path, parts);
    if (parts.empty()) return Fail(E_FAIL, "No folder name.");
    for (const std::string& part : parts) {
        if (SetCurrentDirectory(part) == kFtpSuccess) continue;
        const FtpResult created = CreateDirectory(part);
        const std::string createReply = lastReply_;
        const FtpResult entered = SetCurrentDirectory(part);
        if (entered == kFtpSuccess) continue;
        folderFailure_ = created != kFtpSuccess ? FtpFolderFailure::Create : FtpFolderFailure::Enter;
        if (entered == ftp_error::kOperationCancelled || IsConnectionFailure(entered)) return entered;
        return Fail(E_ACCESSDENIED, created != kFtpSuccess ? createReply : lastReply_);
    }
    lastReply_.clear();
    return kFtpSuccess;
}

FtpResult FtpClient::Close() {
    session_.reset();
    return kFtpSuccess;
}

bool FtpClient::IsConnected() const { return session_ != nullptr; }

void FtpClient::SetStopToken(std::stop_token stop) {
    stop_ = stop;
    if (session_) session_->SetStopToken(std::move(stop));
}

std::string FtpClient::ResolvePath(const std::string& name) const {
    StringList parts;
    if (name.empty() || name.front() != '/') Tokenize(currentFolder_, parts, TokenizeMode::Slashes);
    StringList pieces;
    Tokenize(name, pieces, TokenizeMode::Slashes);
    for (const std::string& piece : pieces) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(piece);
    }
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}

FtpResult FtpClient::Quote(const std::string& command, const std::string& name) {
    if (!session_ || name.empty()) return Fail(E_FAIL, "Not connected, or no name.");
    if (!IsSendableFtpName(name)) return Fail(E_FAIL, kUnsendableFtpNameReason);
    const Session::Outcome outcome = session_->Command(command + " " + ResolvePath(name), true);
    if (outcome.code != CURLE_OK) return Fail(NameResultFromCurl(outcome.code), outcome.reply);
    lastReply_.clear();
    return kFtpSuccess;
}

FtpResult FtpClient::CreateDirectory(const std::string& name) { return Quote("MKD", name); }

FtpResult FtpClient::RemoveDirectory(const std::string& name) { return Quote("RMD", name); }

FtpResult FtpClient::DeleteFile(const std::string& name) { return Quote("DELE", name); }

FtpResult FtpClient::SetCurrentDirectory(const std::string& name) {
    const FtpResult result = Quote("CWD", name);
    if (result == kFtpSuccess) currentFolder_ = ResolvePath(name);
    return result;
}

FtpResult FtpClient::GetCurrentDirectory(std::string& folder) const {
    if (!session_) return E_FAIL;
    folder = currentFolder_;
    return kFtpSuccess;
}

FtpResult FtpClient::PutFile(const std::string& localPath, const std::string& remoteName) {
    partialCopy_ = FtpPartialCopy::None;
    if (!session_ || remoteName.empty()) return Fail(E_FAIL, "Not connected, or no name.");
    if (!IsSendableFtpName(remoteName)) return Fail(E_FAIL, kUnsendableFtpNameReason);
    // The local path goes to the file system only, which takes any byte but NUL.
    if (localPath.find('\0') != std::string::npos) return Fail(ftp_error::kFileNotFound, "Cannot open the local file.");
    FileHandle file(std::fopen(localPath.c_str(), "rb"));
    struct stat info {};
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Fail(ftp_error::kFileNotFound, std::string("Cannot open the local file: ") + std::strerror(errno));
    }
    const std::string remotePath = ResolvePath(remoteName);
    Session::Outcome outcome = session_->Store(file.get(), static_cast<std::uint64_t>(info.st_size), remotePath);
    if (outcome.code != CURLE_OK && !outcome.serverMayHaveWritten && dataMode_ == FtpDataMode::Passive &&
        IsPassiveSetUpFailure(outcome.code)) {
        dataMode_ = FtpDataMode::Active;
        session_->SetDataMode(dataMode_);
        std::rewind(file.get());
        outcome = session_->Store(file.get(), static_cast<std::uint64_t>(info.st_size), remotePath);
    }
    if (outcome.code == CURLE_OK || outcome.transferCompleted) {
        lastReply_.clear();
        return kFtpSuccess;
    }
    if (outcome.serverMayHaveWritten) {
        // The server had opened the file and the transfer did not complete: whatever arrived
        // stands under the final name. With every byte out, only the server's word was lost.
        const auto size = static_cast<std::uint64_t>(info.st_size);
        const std::optional<bool> whole =
            // A stop removes what it cut short, as it would any other copy.
            outcome.everyByteSent && !stop_.stop_requested() ? RemoteCopyIsWhole(file.get(), size, remotePath)
                                                             : std::optional<bool>(false);
        if (whole == true) {
            lastReply_.clear();
            return kFtpSuccess;
        }
        if (!whole) {
            partialCopy_ = FtpPartialCopy::Unchecked;
        } else {
            const Session::Outcome removed =
                session_->Command("DELE " + remotePath, false, kCleanUpTimeoutMilliseconds);
            partialCopy_ = removed.code == CURLE_OK ? FtpPartialCopy::Removed : FtpPartialCopy::Left;
        }
    }
    return Fail(NameResultFromCurl(outcome.code), outcome.reply);
}

std::optional<bool> FtpClient::RemoteCopyIsWhole(std::FILE* local, std::uint64_t size, const std::string& remotePath) {
    // Read back into an unnamed temporary file: a copy may be as large as the photo.
    FileHandle copy(std::tmpfile());
    if (!copy) return std::nullopt;
    const Session::Outcome read = session_->Retrieve(remotePath, copy.get(), nullptr, nullptr);
    if (read.code != CURLE_OK) return std::nullopt;
    std::rewind(copy.get());
    std::rewind(local);
    std::array<char, 65536> mine{};
    std::array<char, 65536> theirs{};
    std::uint64_t compared = 0;
    for (;;) {
        const std::size_t got = std::fread(mine.data(), 1, mine.size(), local);
        const std::size_t gotBack = std::fread(theirs.data(), 1, got == 0 ? 1 : got, copy.get());
        if (got == 0) return gotBack == 0 && compared == size;
        if (gotBack != got || std::memcmp(mine.data(), theirs.data(), got) != 0) return false;
        compared += got;
    }
}

FtpResult FtpClient::GetFile(const std::string& remoteName, const std::string& localPath) {
    if (!session_ || remoteName.empty() || localPath.empty()) return Fail(E_FAIL, "Not connected, or no name.");
    if (!IsSendableFtpName(remoteName)) return Fail(E_FAIL, kUnsendableFtpNameReason);
    if (localPath.find('\0') != std::string::npos) return Fail(ftp_error::kFileNotFound, "Cannot create the local file.");
    // "x": created here or not at all, so an existing file is never overwritten.
    FileHandle file(std::fopen(localPath.c_str(), "wbx"));
    if (!file) {
        const int error = errno;
        if (error == EEXIST) return Fail(ftp_error::kFileExists, "The local file exists.");
        return Fail(ftp_error::kFileNotFound, std::string("Cannot create the local file: ") + std::strerror(error));
    }
    Session::Outcome outcome = session_->Retrieve(ResolvePath(remoteName), file.get(), nullptr, nullptr);
    if (outcome.code != CURLE_OK && dataMode_ == FtpDataMode::Passive && IsPassiveSetUpFailure(outcome.code)) {
        dataMode_ = FtpDataMode::Active;
        session_->SetDataMode(dataMode_);
        std::rewind(file.get());
        outcome = session_->Retrieve(ResolvePath(remoteName), file.get(), nullptr, nullptr);
    }
    const bool closed = std::fclose(file.release()) == 0;
    if (outcome.code == CURLE_OK && !closed) outcome = {CURLE_WRITE_ERROR, "Cannot write the local file.", false};
    if (outcome.code != CURLE_OK) {
        std::remove(localPath.c_str());
        return Fail(NameResultFromCurl(outcome.code), outcome.reply);
    }
    lastReply_.clear();
    return kFtpSuccess;
}

FtpResult FtpClient::ListWith(const char* command, std::string& listing) {
    std::string folder = currentFolder_;
    if (folder.back() != '/') folder += '/';
    Session::Outcome outcome = session_->Retrieve(folder, nullptr, command, &listing);
    if (outcome.code != CURLE_OK && dataMode_ == FtpDataMode::Passive && IsPassiveSetUpFailure(outcome.code)) {
        dataMode_ = FtpDataMode::Active;
        session_->SetDataMode(dataMode_);
        listing.clear();
        outcome = session_->Retrieve(folder, nullptr, command, &listing);
    }
    if (outcome.code != CURLE_OK) return Fail(ResultFromCurl(outcome.code), outcome.reply);
    return kFtpSuccess;
}

namespace {

// One line of a machine listing: "type=dir;size=0;modify=...; name". False for the folder
// itself and its parent, and for a line without facts.
bool ParseMachineListing(const std::string& line, std::string& name, bool& folder) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    name = line.substr(space + 1);
    std::string facts = line.substr(0, space);
    std::transform(facts.begin(), facts.end(), facts.begin(), [](unsigned char c) { return std::tolower(c); });
    if (facts.find("type=cdir;") != std::string::npos || facts.find("type=pdir;") != std::string::npos) return false;
    folder = facts.find("type=dir;") != std::string::npos;
    return !name.empty();
}

// One line of a Unix-style listing, for servers without MLSD: "drwxr-xr-x 2 u g 4096 Jan 1
// 12:00 name"; the name is what follows the eighth field.
bool ParseUnixListing(const std::string& line, std::string& name, bool& folder) {
    if (line.empty() || line.rfind("total ", 0) == 0) return false;
    std::size_t position = 0;
    for (int field = 0; field < 8; ++field) {
        position = line.find_first_not_of(' ', position);
        if (position == std::string::npos) return false;
        position = line.find(' ', position);
        if (position == std::string::npos) return false;
    }
    position = line.find_first_not_of(' ', position);
    if (position == std::string::npos) return false;
    name = line.substr(position);
    if (line[0] == 'l') name = name.substr(0, name.find(" -> "));
    folder = line[0] == 'd';
    return name != "." && name != "..";
}

}  // namespace

FtpResult FtpClient::List(StringList& files, StringList& folders) {
    if (!session_) return Fail(E_FAIL, "Not connected.");
    std::string listing;
    bool machine = true;
    FtpResult result = ListWith("MLSD", listing);
    if (result == ftp_error::kExtendedError) {
        machine = false;
        listing.clear();
        result = ListWith(nullptr, listing);
    }
    if (result != kFtpSuccess) return result;
    StringList lines;
    Tokenize(listing, lines, TokenizeMode::Lines);
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string name;
        bool folder = false;
        if (!(machine ? ParseMachineListing(line, name, folder) : ParseUnixListing(line, name, folder))) continue;
        (folder ? folders : files).push_back(name);
    }
    lastReply_.clear();
    return kFtpSuccess;
}

FtpResult FtpClient::DeleteFiles(const StringList& names) {
    for (const std::string& name : names) DeleteFile(name);
    return kFtpSuccess;
}

void FtpClient::SplitRemotePath(const std::string& path, StringList& parts) {
    if (path.empty()) return;
    if (path.find('/') != std::string::npos) {
        Tokenize(path, parts, TokenizeMode::Slashes);
    } else if (path.find('\\') != std::string::npos) {
        Tokenize(path, parts, TokenizeMode::Backslashes);
    } else {
        parts.push_back(path);
    }
}

bool IsSendableFtpName(std::string_view name) { return !HoldsControlCharacter(name); }

}  // namespace kelvara
