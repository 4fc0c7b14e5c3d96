// zip ARCHIVE FOLDER [--level N] NAME...: the package builder's ZIP archive of named files of
// FOLDER, through the same call; prints the path written.
#include <charconv>
#include <cstdio>

#include "platform/Text.h"
#include "publishing/ZipArchive.h"
#include "tools/devtool/DevtoolCommands.h"

namespace kelvara::devtool {

int RunZip(const Arguments& arguments) {
    if (arguments.size() < 2) return kExitUsage;
    ZipRequest request;
    request.archive = arguments[0];
    request.folder = arguments[1];
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        if (arguments[i] != "--level") {
            request.names.push_back(arguments[i]);
            continue;
        }
        if (++i == arguments.size()) return kExitUsage;
        const std::string& text = arguments[i];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), request.level);
        if (error != std::errc() || end != text.data() + text.size()) return kExitUsage;
    }
    const ZipOutcome outcome = CreateZipArchive(request);
    if (!outcome.ok) {
        ReportError(outcome.error);
        return kExitFailure;
    }
    std::printf("%s\n", EscapeControlCharacters(outcome.archive).c_str());
    return kExitSuccess;
}

}  // namespace kelvara::devtool
