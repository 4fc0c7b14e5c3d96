// Installing a screen saver for the current user: a copy of the program under the user's data
// folder and a desktop entry that starts it full screen. No desktop setting is changed; the
// user picks the saver from the applications menu or names it in their desktop's settings.
#pragma once

#include <string>

namespace kelvara {

struct InstalledScreenSaver {
    std::string programPath;       // DATA/kelvara/screensavers/NAME.scr
    std::string desktopEntryPath;  // DATA/applications/kelvara-screensaver-NAME.desktop
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty without a home.
std::string UserDataFolder();

// Where the program started as `programName` ("saver_01-02-2026.exe") is installed, without
// touching the disk. False with `error` set for a name that cannot be installed.
bool PlanScreenSaverInstall(const std::string& programName, const std::string& dataFolder,
                            InstalledScreenSaver& plan, std::string& error);

// The desktop entry that starts the installed program at `programPath` as a screen saver.
std::string ScreenSaverDesktopEntry(const std::string& programPath, const std::string& title);

// Copies `sourceFile` (the running program's own file) as planned and writes its desktop
// entry; each file is written completely beside its target and renamed over it.
bool InstallScreenSaver(const std::string& sourceFile, const InstalledScreenSaver& plan, std::string& error);

}  // namespace kelvara
