// website: a photo website from an output folder and its thumbnails, through the program's
// own generation (template search, pairing, the publishing rule, pages). Prints the path of
// every page written, then "shown N without-thumbnail M left-out K"; each image left out is
// named on standard error with the reason, as is the reason of a failure.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "platform/Text.h"
#include "publishing/TemplateCatalog.h"
#include "publishing/WebsiteGenerator.h"
#include "tools/devtool/DevtoolCommands.h"

namespace kelvara::devtool {
namespace {

bool IsWebsiteOption(const std::string& name) {
    return name == "--output" || name == "--thumbs" || name == "--template" || name == "--title" ||
           name == "--per-page";
}

}  // namespace

int RunWebsite(const Arguments& arguments) {
    std::map<std::string, std::string> options;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        if (!IsWebsiteOption(arguments[i]) || i + 1 >= arguments.size() ||
            !options.emplace(arguments[i], arguments[i + 1]).second) {
            return kExitUsage;
        }
    }
    if (options.count("--output") == 0 || options.count("--thumbs") == 0 || options.count("--template") == 0) {
        ReportError("--output, --thumbs and --template are required");
        return kExitUsage;
    }
    std::int32_t perPage = kDefaultImagesPerPage;
    if (const auto found = options.find("--per-page"); found != options.end()) {
        const std::string& text = found->second;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), perPage);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            ReportError("bad value for --per-page: \"" + text + "\"");
            return kExitUsage;
        }
    }
    const auto title = options.find("--title");
    const WebsiteResult result =
        CreateWebsite(options["--output"], options["--thumbs"], options["--template"], perPage,
                      title != options.end() ? title->second : std::string(kDefaultWebsiteTitle),
                      TemplateSearchFolders());
    if (!result.created) {
        ReportError(result.error);
        return kExitFailure;
    }
    for (const std::string& page : result.pages) std::printf("%s\n", EscapeControlCharacters(page).c_str());
    for (const LeftOutPhoto& photo : result.leftOut) ReportError("left out " + photo.path + ": " + photo.reason);
    std::printf("shown %d without-thumbnail %d left-out %zu\n", result.imagesShown, result.imagesWithoutThumbnail,
                result.leftOut.size());
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace kelvara::devtool
