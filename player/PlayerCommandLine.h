// The player's command line. The screen-saver switches are those desktop settings pass ("/s" run,
// "/c" configure, "/p" preview, with "-" for "/", any letter case and an optional ":number" or
// following window number); the options of our own are for the installer and for checks.
#pragma once

#include <string>
#include <vector>

#include "player/PlayerPackage.h"

namespace kelvara {

enum class PlayerRequest {
    None,         // no arguments
    ScreenSaver,  // /s
    Configure,    // /c
    Preview,      // /p
    Install,      // --install: install the screen saver without asking
    Info,         // --info: print the mode and the photo count (refused as a start is)
    Screenshot,   // --screenshot OUT.png: render the first frame and exit
    Invalid,
};

struct PlayerCommandLine {
    PlayerRequest request = PlayerRequest::None;
    std::string screenshotPath;
    std::string error;  // for Invalid
};

PlayerCommandLine ParsePlayerCommandLine(const std::vector<std::string>& arguments);

enum class PlayerAction {
    SlideShow,
    ScreenSaver,
    ConfigureNote,  // tell that there is nothing to configure
    ExitAtOnce,     // the desktop's preview pane: we draw no preview
    OfferInstall,
    Install,
    Info,
    Screenshot,
    Usage,
};

// What to do for a request, given the package's mode and the name the program was started
// under: without arguments a ".scr" file is the screen saver and any other name the copy that
// offers to install it; a slide show shows its photos whatever the screen-saver switches say.
PlayerAction ChoosePlayerAction(PlayerRequest request, PlayerMode mode, const std::string& programName);

// "/path/saver_01-02-2026.scr" gives "saver_01-02-2026.scr".
std::string ProgramFileName(const std::string& argumentZero);

}  // namespace kelvara
