// How the player tells why it shows nothing. Its line always goes to standard error; a person
// who started it from a file manager or a desktop menu has no terminal to read that on, so
// the same reason then also comes in a small window.
#pragma once

#include <string>

#include "player/PhotoSequence.h"
#include "player/PlayerCommandLine.h"
#include "player/PlayerMessages.h"

namespace kelvara {

// Where the reason can reach the person who started the player.
struct PlayerSurroundings {
    // Standard error is a terminal (isatty), which a person reads. A file manager or a
    // desktop menu hands the player a pipe, a log, the desktop's journal or /dev/null, which
    // nobody looks at; a script's redirection to a file counts the same, and its person still
    // learns why in the window.
    bool errorsOnTerminal = false;
    // A window would be seen: see DisplayShowsWindows.
    bool windowsSeen = false;
};

// Read from the process: its standard error and environment.
PlayerSurroundings DetectPlayerSurroundings();

// Whether a window could be put before anybody: the player draws on an X11 display (a Wayland
// desktop's through its X11 layer), named by DISPLAY (null for a variable that is not set).
// Without one no box can appear.
bool DisplayShowsWindows(const char* display);

// Whether a refusal of this request is also shown in a window. Only what a person starts from
// the desktop says so (no argument, /s, /c): --info, --screenshot and --install serve scripts
// and checks, which read standard error. A bad argument (exit 2) keeps its usage on standard
// error too: a file manager starts the player without arguments and the desktop's screen
// saver settings pass only /s, /c and /p, so only a command line passes anything else.
bool RefusalShownInWindow(PlayerRequest request, const PlayerSurroundings& surroundings);

// A reason for showing nothing: its line for standard error (after "kelvara-player: ") and its
// window.
struct PlayerRefusal {
    std::string line;
    PlayerMessage window;
};

// The package's resources or its marker cannot be read; `detail` names the file and the fault.
// Its kind is then unknown: the box is captioned "Photo Package".
PlayerRefusal UnreadablePackageRefusal(const std::string& detail);

// The package numbers photos, and none of them can be shown. The window gives the first
// photo's reason (most often every photo fails for the same one) and, for more photos, its
// details name those left out with their reasons, the first kNamedLeftOutPhotos, then a count.
// The box carries the kind's caption ("Slide Show", "Screen Saver").
PlayerRefusal NoPhotoShownRefusal(PlayerMode mode, const PhotoSequence& photos);

}  // namespace kelvara
