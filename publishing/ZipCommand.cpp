/*
 * Turns a ZIP command line into a ZipRequest and runs it. ParseZipCommandLine sorts the tokens
 * into options, the archive and file names, and refuses an archive name that is too long.
 * ZipCommand prints the archive path before writing begins, and prints the failure text when the
 * write fails.
 */
#include "publishing/ZipCommand.h"

#include <cstdio>

#include "utilities/StringHelpers.h"

namespace kelvara {

std::optional<ZipRequest> ParseZipCommandLine(const std::string& commandLine, std::string& error) {
    error.clear();
    StringList tokens;
    Tokenize(commandLine, tokens, TokenizeMode::LinesAndCommas);
    ZipRequest request;
    bool haveArchive = false;
    for (const std::string& token : tokens) {
        // Every digit anywhere in the token sets the level, so "-9o5" ends at level 5. Any other
        // character is ignored.
        if (token.size() > 1 && token.front() == '-') {
            for (char option : token) {
                if (option >= '0' && option <= '9') request.level = option - '0';
            }
        } else if (token == "-") {
            continue;
        } else if (!haveArchive) {
            request.archive = token;
            haveArchive = true;
        } else if (token.front() != '/') {
            request.names.push_back(token);
        }
    }
    if (!haveArchive) return std::nullopt;
    if (request.archive.size() > kMaxZipCommandArchiveName) {
        error = "archive name longer than " + std::to_string(kMaxZipCommandArchiveName) + " characters";
        return std::nullopt;
    }
    return request;
}

int ZipCommand(const std::string& commandLine) {
    std::string error;
    const std::optional<ZipRequest> request = ParseZipCommandLine(commandLine, error);
    if (!request) {
        // An empty error means the line named no archive, so nothing is printed and 0 is returned.
        if (error.empty()) return 0;
        std::printf("%s\n", error.c_str());
        return 1;
    }
    std::printf("creating %s\n", ZipArchivePath(request->archive).c_str());
    const ZipOutcome outcome = CreateZipArchive(*request);
    if (outcome.ok) return 0;
    std::printf("%s\n", outcome.error.c_str());
    return 1;
}

}  // namespace kelvara
