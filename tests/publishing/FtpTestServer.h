// A pyftpdlib server on 127.0.0.1 (or ::1) for one test (tests/publishing/ftp_test_server.py),
// run with /usr/bin/python3. Construction waits until it listens; a missing interpreter or
// library throws, so the test fails instead of being skipped. The server ends when this
// object closes its standard input; one that does not answer within the test deadline
// (ChildProcess.h) is killed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace kelvara::test {

struct FtpTestUser {
    std::string name;
    std::string password;
    std::string permissions = "elradfmw";  // pyftpdlib's letters
};

struct FtpTestServerOptions {
    std::vector<FtpTestUser> users;
    bool noPassive = false;  // PASV and EPSV refused: only active mode works
    int throttle = 0;        // bytes a second the server reads from a data connection
    bool noMachineListing = false;  // MLSD refused: listings come from LIST
    // Milliseconds the server waits between a stored file's arrival ("arrived PATH") and its
    // final reply; 0 for none.
    int holdFinalReply = 0;
    // The first stored file that reaches `cutAfterBytes` bytes is cut there: the session is
    // closed ("dropped PATH") or the whole server ends ("died PATH"), what arrived left
    // under the file's name.
    enum class Cut { None, DropSession, EndServer };
    Cut cut = Cut::None;
    int cutAfterBytes = 0;
    bool ipv6 = false;  // listens on ::1
};

class FtpTestServer {
public:
    FtpTestServer(const std::string& root, const FtpTestServerOptions& options);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:PORT" (or "[::1]:PORT") followed by `folder` (which starts with a separator,
    // or is empty).
    std::string Site(const std::string& folder = "") const;

    // The next line the server reports ("login USER", "storing PATH", "arrived PATH",
    // "received PATH", "incomplete PATH", "dropped PATH", "died PATH"); blocks until it comes. Empty once the server has
    // ended.
    std::string NextEvent();
    // Ends the server and returns every line it reported that NextEvent did not take.
    std::vector<std::string> Stop();

private:
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
    bool ipv6_ = false;
};

// The script's path in the source tree.
std::string FtpTestServerScript();

}  // namespace kelvara::test
