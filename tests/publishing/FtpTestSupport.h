// Shared by the FTP tests: a server user, a port where nothing listens, and tree comparison.
#pragma once

#include <map>
#include <string>

#include "tests/publishing/FtpTestServer.h"

namespace kelvara::test {

// A password with the characters that break a URL holding credentials.
inline const FtpTestUser kFtpUser{"kelvara", "p@ss:w/rd#1%"};

// A server for kFtpUser that cuts the first STOR reaching 200000 bytes (`cut`: the session
// or the whole server), so a file larger than that breaks off in the middle.
FtpTestServerOptions CuttingServer(FtpTestServerOptions::Cut cut);

// A port on 127.0.0.1 that refuses connections (bound once, then closed).
int RefusedPort();

// Every regular file below `folder` by its path relative to it, with its bytes.
std::map<std::string, std::string> ReadTree(const std::string& folder);

}  // namespace kelvara::test
