#include "tests/publishing/FtpTestServer.h"

#include <stdexcept>

namespace kelvara::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::vector<std::string> ServerArguments(const std::string& root, const FtpTestServerOptions& options) {
    std::vector<std::string> arguments = {kPython, FtpTestServerScript(), "--root", root};
    for (const FtpTestUser& user : options.users) {
        arguments.push_back("--user");
        arguments.push_back(user.name + ":" + user.password + ":" + user.permissions);
    }
    if (options.noPassive) arguments.push_back("--no-passive");
    if (options.noMachineListing) arguments.push_back("--no-mlsd");
    if (options.ipv6) arguments.push_back("--ipv6");
    if (options.holdFinalReply > 0) {
        arguments.push_back("--hold-final-reply");
        arguments.push_back(std::to_string(options.holdFinalReply));
    }
    if (options.cut != FtpTestServerOptions::Cut::None) {
        arguments.push_back(options.cut == FtpTestServerOptions::Cut::DropSession ? "--drop-after" : "--die-after");
        arguments.push_back(std::to_string(options.cutAfterBytes));
    }
    if (options.throttle > 0) {
        arguments.push_back("--throttle");
        arguments.push_back(std::to_string(options.throttle));
    }
    return arguments;
}

}  // namespace

// Beside this file in the source tree. Not from __FILE__: a compiler cache may turn that into
// a path relative to the build folder, which the tests do not run in.
std::string FtpTestServerScript() { return std::string(KELVARA_SOURCE_DIR) + "/tests/publishing/ftp_test_server.py"; }

FtpTestServer::FtpTestServer(const std::string& root, const FtpTestServerOptions& options)
    : server_(std::make_unique<ChildProcess>(ServerArguments(root, options))), ipv6_(options.ipv6) {
    if (!server_->Started()) throw std::runtime_error(std::string("cannot start ") + kPython);
    const std::string first = NextEvent();
    if (first.rfind("port ", 0) != 0) {
        Stop();
        throw std::runtime_error("the FTP test server did not start (python3-pyftpdlib missing?)");
    }
    port_ = std::stoi(first.substr(5));
}

FtpTestServer::~FtpTestServer() { Stop(); }

std::string FtpTestServer::Site(const std::string& folder) const {
    return (ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_) + folder;
}

std::string FtpTestServer::NextEvent() { return server_ ? server_->ReadLine() : std::string(); }

std::vector<std::string> FtpTestServer::Stop() {
    if (!server_) return {};
    std::vector<std::string> events = server_->Finish();
    server_.reset();
    return events;
}

}  // namespace kelvara::test
