/*
 * Turns the argument list into a request, and the request into an action. ParsePlayerCommandLine
 * looks only at the first argument, apart from the argument counts of --info, --install and
 * --screenshot. It matches the long options exactly, then the screen-saver switches in any case.
 * ChoosePlayerAction then weighs the package's mode and the program's file name.
 */
#include "player/PlayerCommandLine.h"

#include <cctype>

namespace kelvara {

namespace {

// Only `text` is folded, so `suffix` must be given in lower case: "SAVER.SCR" ends with ".scr",
// but nothing ends with ".SCR".
bool EndsWithFolded(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i]) return false;
    return true;
}

// "/s", "-S", "/c:1234" and the like: the switch letter in lower case, or 0.
char ScreenSaverSwitch(const std::string& argument) {
    // "/s" and "-S" pass, and so does "/c:1234"; "/s5" fails the next check, and "/x" gives 0,
    // which the caller treats as unknown.
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return 0;
    if (argument.size() > 2 && argument[2] != ':') return 0;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1])));
    return letter == 's' || letter == 'c' || letter == 'p' ? letter : 0;
}

PlayerCommandLine Invalid(std::string error) {
    PlayerCommandLine commandLine;
    commandLine.request = PlayerRequest::Invalid;
    commandLine.error = std::move(error);
    return commandLine;
}

}  // namespace

PlayerCommandLine ParsePlayerCommandLine(const std::vector<std::string>& arguments) {
    PlayerCommandLine commandLine;
    // With no arguments the request stays None, and ChoosePlayerAction decides by the program
    // name.
    if (arguments.empty()) return commandLine;
    const std::string& first = arguments[0];
    // Anything after these options is refused, while a switch may be followed by the desktop's
    // window number, which is never read.
    if (first == "--info" || first == "--install") {
        if (arguments.size() > 1) return Invalid("unexpected argument " + arguments[1]);
        commandLine.request = first == "--info" ? PlayerRequest::Info : PlayerRequest::Install;
        return commandLine;
    }
    if (first == "--screenshot") {
        // It needs exactly one argument after the option, and an empty path counts as none.
        if (arguments.size() != 2 || arguments[1].empty()) return Invalid("--screenshot needs one output file");
        commandLine.request = PlayerRequest::Screenshot;
        commandLine.screenshotPath = arguments[1];
        return commandLine;
    }
    // The desktop hands the window number after /c and /p; it is not ours to use.
    switch (ScreenSaverSwitch(first)) {
    case 's': commandLine.request = PlayerRequest::ScreenSaver; return commandLine;
    case 'c': commandLine.request = PlayerRequest::Configure; return commandLine;
    case 'p': commandLine.request = PlayerRequest::Preview; return commandLine;
    default: return Invalid("unknown argument " + first);
    }
}

// These five requests act the same in either mode. The slide-show check comes next, so in a
// slide-show package /s, /c and no arguments all start the slide show.
PlayerAction ChoosePlayerAction(PlayerRequest request, PlayerMode mode, const std::string& programName) {
    switch (request) {
    case PlayerRequest::Info: return PlayerAction::Info;
    case PlayerRequest::Screenshot: return PlayerAction::Screenshot;
    case PlayerRequest::Install: return PlayerAction::Install;
    case PlayerRequest::Preview: return PlayerAction::ExitAtOnce;
    case PlayerRequest::Invalid: return PlayerAction::Usage;
    default: break;
    }
    if (mode == PlayerMode::SlideShow) return PlayerAction::SlideShow;
    switch (request) {
    case PlayerRequest::ScreenSaver: return PlayerAction::ScreenSaver;
    case PlayerRequest::Configure: return PlayerAction::ConfigureNote;
    // Only None reaches here: "saver.SCR" runs as the screen saver, while "kelvara-player" offers
    // to install itself.
    default: return EndsWithFolded(programName, ".scr") ? PlayerAction::ScreenSaver : PlayerAction::OfferInstall;
    }
}

// Only '/' separates folders; a name without one is returned whole, and a trailing slash gives an
// empty name.
std::string ProgramFileName(const std::string& argumentZero) {
    const auto slash = argumentZero.rfind('/');
    return slash == std::string::npos ? argumentZero : argumentZero.substr(slash + 1);
}

}  // namespace kelvara
