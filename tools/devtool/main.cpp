// kelvara-devtool: developer commands over the image library and the engine.
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"
#include "tools/devtool/DevtoolCommands.h"

namespace kelvara::devtool {
namespace {

// Each entry pairs the name matched exactly against the first argument with the usage text shown
// for it and the function that runs it; the table's order is the order of the usage listing.
constexpr std::array kCommands = {
    Command{"convert", "IN OUT", RunConvert},
    Command{"info", "IN", RunInfo},
    Command{"batch", "--input DIR --output DIR [--thumbs DIR] [options]", RunBatch},
    Command{"screenshot", "[--root DIR] [--screen WxH[@SCALE]] NAME OUT.png | --list", RunScreenshot},
    Command{"icon", "ID SIZE OUT.png", RunIcon},
    Command{"upload",
            "--site HOST[:PORT][/DIR] --user USER --mode website --output DIR --website NAME\n"
            "      | --site ... --user ... --mode images --local DIR [--remote DIR] [--web-photos NAME]\n"
            "        [--thumbnails NAME] [--hires NAME]   (password from KELVARA_FTP_PASSWORD)",
            RunUpload},
    Command{"website", "--output DIR --thumbs DIR --template NAME [--title TEXT] [--per-page N]", RunWebsite},
    Command{"zip", "ARCHIVE FOLDER [--level N] NAME...", RunZip},
    Command{"package", "--kind zip|screensaver|slideshow --output DIR [--date MM-DD-YYYY]", RunPackage},
    Command{"turn", "IN OUT left|right   (a JPEG's quarter turn into OUT; IN is not changed)", RunTurn},
};

// Lists every command on standard error and returns kExitUsage, so callers can hand its result
// straight back as the exit status.
int PrintUsage() {
    std::fputs("usage:\n", stderr);
    for (const Command& command : kCommands) std::fprintf(stderr, "  kelvara-devtool %s %s\n", command.name, command.usage);
    return kExitUsage;
}

}  // namespace

// One line a message: the names in it may hold line breaks or a terminal's escape bytes.
void ReportError(const std::string& message) {
    std::fprintf(stderr, "kelvara-devtool: %s\n", EscapeControlCharacters(message).c_str());
}

}  // namespace kelvara::devtool

int main(int argc, char** argv) {
    using namespace kelvara::devtool;
    // Without a command name there is nothing to run.
    if (argc < 2) return PrintUsage();
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) != 0) continue;
        // The command gets only its own arguments: "kelvara-devtool zip a.zip dir x" passes
        // {"a.zip", "dir", "x"}.
        const int result = command.run(Arguments(argv + 2, argv + argc));
        // A command that returns kExitUsage gets the whole usage listing printed here, so commands
        // do not print it themselves; the exit status stays kExitUsage.
        return result == kExitUsage ? PrintUsage() : result;
    }
    // An unknown command name is a usage error too.
    return PrintUsage();
}
