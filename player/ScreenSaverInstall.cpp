/*
 * Plans and performs a per-user screen saver install. PlanScreenSaverInstall derives both target
 * paths from the program's name and the data folder, without touching the disk. InstallScreenSaver
 * then reads the running program whole, creates any missing folders, and writes the program copy
 * before the desktop entry, each through AtomicFile with a fixed mode. The entry is therefore
 * written only once the program it starts has been written. Errors come back as text with control
 * characters escaped.
 */
#include "player/ScreenSaverInstall.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Text.h"
#include "utilities/RegularFile.h"

namespace kelvara {

namespace {

std::string CutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    // A leading dot is not an extension: ".hidden" stays whole, while "saver.v2.exe" becomes
    // "saver.v2".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A desktop file id keeps to letters, digits, "-", "_" and ".".
std::string DesktopFileIdPart(const std::string& name) {
    std::string part;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        // Every other byte, including each byte of a multi-byte UTF-8 character, becomes one "-":
        // "my saver" becomes "my-saver".
        part += plain ? c : '-';
    }
    return part;
}

// One argument of an Exec line, always quoted; inside the quotes ", `, $ and \ take a
// backslash, and a % is doubled so it is no field code.
std::string QuotedExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        // Traced: my$dir becomes "my\$dir", and 50% becomes "50%%".
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

// A desktop entry value of the string kinds: backslashes escaped (control characters are
// refused before anything gets here).
std::string EscapedValue(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        // This runs on the already quoted Exec argument, so the backslashes it added are doubled
        // again. Traced: my$dir becomes "my\$dir" and is then written as "my\\$dir".
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Without a slash, rfind gives npos and the whole string comes back. The planned paths always hold
// slashes.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Without a slash, npos + 1 wraps to 0, so the whole string is returned.
std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Makes `folder` and the folders above it that are missing.
bool MakeFolders(const std::string& folder, std::string& error) {
    // Each prefix that ends before a slash is checked, and then the whole folder. "/a/b" checks
    // "/a" and then "/a/b"; the root itself is never made.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        struct stat status{};
        if (::stat(part.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
        // A mkdir failing with EEXIST is passed over, whatever now stands at that path.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot create the folder " + EscapeControlCharacters(part) + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Writes the whole file beside its target and renames it over it, with exactly `mode`.
bool WriteReplacing(const std::string& path, const std::string& bytes, mode_t mode, std::string& error) {
    AtomicFile file;
    AtomicWriteOptions options;
    // The mode is handed to AtomicFile as fixedMode rather than left to its defaults.
    options.fixedMode = mode;
    if (!file.Open(path, options) || !file.Write(bytes) || !file.Commit()) {
        error = "cannot write " + EscapeControlCharacters(path) + ": " + file.Reason();
        return false;
    }
    return true;
}

bool ReadWhole(const std::string& path, std::string& bytes, std::string& error) {
    RegularFile file(path);
    if (!file.IsOpen()) {
        error = "cannot read " + EscapeControlCharacters(path) + ": " + std::strerror(file.Error());
        return false;
    }
    // The buffer is sized from the file's size as opened. A read of zero bytes before it is full
    // counts as a failure.
    bytes.assign(static_cast<std::size_t>(file.Size()), '\0');
    std::uint64_t done = 0;
    while (done < bytes.size()) {
        // done is also the read offset, so a retry after EINTR resumes at the right place.
        const ssize_t got = ::pread(file.Descriptor(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = "cannot read " + EscapeControlCharacters(path) + ": " + (got < 0 ? std::strerror(errno) : "it ended early");
            return false;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

std::string UserDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored and falls through to HOME.
    if (dataHome != nullptr && dataHome[0] == '/') return dataHome;
    const char* home = std::getenv("HOME");
    // The empty result makes PlanScreenSaverInstall refuse with "no home folder to install into".
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.local/share";
}

bool PlanScreenSaverInstall(const std::string& programName, const std::string& dataFolder,
                            InstalledScreenSaver& plan, std::string& error) {
    // Traced: "saver_01-02-2026.exe" gives the base "saver_01-02-2026".
    const std::string base = CutExtension(programName);
    if (dataFolder.empty()) {
        error = "no home folder to install into";
        return false;
    }
    // "." and ".." would name folders and a slash would leave the screensavers folder, so these
    // names are refused. The data folder is checked for control characters as well.
    if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos ||
        HoldsControlCharacter(base) || HoldsControlCharacter(dataFolder)) {
        error = "cannot install a program named " + EscapeControlCharacters(programName);
        return false;
    }
    // For example, the folder /home/u/.local/share with saver.exe gives
    // .../kelvara/screensavers/saver.scr and .../applications/kelvara-screensaver-saver.desktop.
    plan.programPath = dataFolder + "/kelvara/screensavers/" + base + ".scr";
    plan.desktopEntryPath = dataFolder + "/applications/kelvara-screensaver-" + DesktopFileIdPart(base) + ".desktop";
    return true;
}

std::string ScreenSaverDesktopEntry(const std::string& programPath, const std::string& title) {
    // Exec starts the quoted copy with /s, the screen saver argument. Name and Exec go through
    // EscapedValue; the other lines are fixed text.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + EscapedValue(title) + "\n"
           "Comment=Shows photos full screen until a key is pressed or the mouse moves\n"
           "Exec=" + EscapedValue(QuotedExecArgument(programPath)) + " /s\n"
           "Icon=preferences-desktop-screensaver\n"
           "Terminal=false\n"
           "Categories=Graphics;Viewer;\n";
}

bool InstallScreenSaver(const std::string& sourceFile, const InstalledScreenSaver& plan, std::string& error) {
    std::string program;
    if (!ReadWhole(sourceFile, program, error)) return false;
    // Both folders are made before either file is written.
    for (const std::string* path : {&plan.programPath, &plan.desktopEntryPath})
        if (!MakeFolders(FolderOf(*path), error)) return false;
    // The title comes from the installed name without .scr: saver.scr gives "Photo Screen Saver
    // saver".
    const std::string title = "Photo Screen Saver " + CutExtension(FileNameOf(plan.programPath));
    // The copy is made executable (0755) and the entry readable by all (0644). The entry is
    // written only when the copy succeeded.
    return WriteReplacing(plan.programPath, program, 0755, error) &&
           WriteReplacing(plan.desktopEntryPath, ScreenSaverDesktopEntry(plan.programPath, title), 0644, error);
}

}  // namespace kelvara
