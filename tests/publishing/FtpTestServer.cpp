#include "tests/publishing/FtpTestServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

extern char** environ;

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
    if (options.holdFinalReply > 0) {
        arguments.push_back("--hold-final-reply");
        arguments.push_back(std::to_string(options.holdFinalReply));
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

FtpTestServer::FtpTestServer(const std::string& root, const FtpTestServerOptions& options) {
    std::array<int, 2> toServer{};
    std::array<int, 2> fromServer{};
    if (pipe2(toServer.data(), O_CLOEXEC) != 0 || pipe2(fromServer.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
    // The server's own log goes to the test's standard error, where ctest shows it on failure.
    const std::vector<std::string> arguments = ServerArguments(root, options);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toServer[0]);
    close(fromServer[1]);
    input_ = toServer[1];
    output_ = fdopen(fromServer[0], "r");
    if (spawned != 0) {
        pid_ = -1;
        Stop();
        throw std::runtime_error(std::string("cannot start ") + kPython);
    }
    const std::string first = NextEvent();
    if (first.rfind("port ", 0) != 0) {
        Stop();
        throw std::runtime_error("the FTP test server did not start (python3-pyftpdlib missing?)");
    }
    port_ = std::stoi(first.substr(5));
}

FtpTestServer::~FtpTestServer() { Stop(); }

std::string FtpTestServer::Site(const std::string& folder) const {
    return "127.0.0.1:" + std::to_string(port_) + folder;
}

std::string FtpTestServer::NextEvent() {
    if (output_ == nullptr) return {};
    char* line = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = getline(&line, &capacity, output_);
    std::string event = length > 0 ? std::string(line, static_cast<std::size_t>(length)) : std::string();
    std::free(line);
    if (!event.empty() && event.back() == '\n') event.pop_back();
    return event;
}

std::vector<std::string> FtpTestServer::Stop() {
    std::vector<std::string> events;
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (output_ != nullptr) {
        for (std::string event = NextEvent(); !event.empty(); event = NextEvent()) events.push_back(event);
        std::fclose(output_);
        output_ = nullptr;
    }
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    return events;
}

}  // namespace kelvara::test
