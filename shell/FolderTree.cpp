/*
 * Answers the folder tree's questions about the disk and about a typed path. It finds the Desktop
 * and home folders behind the fixed roots from the environment, the password database and
 * user-dirs.dirs, and lists a folder's visible subfolders, sorted, in a way a worker can stop. It
 * also matches a path's text to a root node plus the labels below it; NodeFolderPath and
 * MatchRootFolder turn a node or a match back into a folder path.
 */
#include "shell/FolderTree.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Path.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// stat follows links, so a link to a folder counts as one; a missing or unreadable path gives
// false.
bool IsFolder(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One value line of user-dirs.dirs, as the shell that xdg-user-dir sources it with reads it:
// XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path in quotes.
std::optional<std::string> ReadUserDirsValue(const std::string& file, const std::string& name,
                                             const std::string& home) {
    std::ifstream input(file);
    std::optional<std::string> value;
    std::string line;
    while (std::getline(input, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // The name must be followed at once by '=': XDG_DESKTOP_DIR_OLD= and XDG_DESKTOP_DIR = do
        // not match.
        if (line.compare(start, name.size() + 1, name + "=") != 0) continue;
        std::string text = line.substr(start + name.size() + 1);
        if (text.size() >= 2 && text.front() == '"') {
            const std::size_t close = text.find('"', 1);
            // An unclosed quote makes the line count as not set, so an earlier value stands.
            if (close == std::string::npos) continue;
            text = text.substr(1, close - 1);
        }
        if (text == "$HOME") {
            text = home;
        } else if (text.starts_with("$HOME/")) {
            // substr(5) keeps the slash: with home /home/anna, "$HOME/Desktop" becomes
            // /home/anna/Desktop.
            text = home + text.substr(5);
        }
        value = text;  // the last assignment wins, as in the shell
    }
    return value;
}

bool IsListedEntry(const std::string& folder, const dirent& entry) {
    if (entry.d_name[0] == '.') return false;
    if (entry.d_type == DT_DIR) return true;
    // Only links and file systems that give no type need a look at the entry itself.
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) return IsFolder(folder + kPathSeparator + entry.d_name);
    return false;
}

// Whether `root` is a byte prefix of `path` ending at a folder boundary.
bool IsFolderPrefix(const std::string& root, const std::string& path) {
    if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
    // With root /home/anna, both /home/anna and /home/anna/x match but /home/annabel does not; a
    // root of "/" ends in a separator and so matches any absolute path.
    return path.size() == root.size() || root.back() == kPathSeparator || path[root.size()] == kPathSeparator;
}

StringList SplitComponents(const std::string& path, std::size_t from) {
    StringList parts;
    std::size_t start = from;
    while (start < path.size()) {
        std::size_t end = path.find(kPathSeparator, start);
        if (end == std::string::npos) end = path.size();
        // Empty pieces from doubled or trailing separators are skipped: "/Photos//2004/" from 0
        // gives Photos and 2004.
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (home.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) home = entry->pw_dir;
    }
    // With neither source, the home folder is "/".
    return home.empty() ? std::string(kPathSeparatorText) : WithoutTrailingSeparators(home);
}

std::string DesktopFolder() {
    const std::string home = HomeFolder();
    std::string configHome = Environment("XDG_CONFIG_HOME");
    if (configHome.empty()) configHome = home + "/.config";
    std::optional<std::string> desktop = ReadUserDirsValue(configHome + "/user-dirs.dirs", "XDG_DESKTOP_DIR", home);
    // Environment gives "" when unset, so desktop always holds a value here and the next line may
    // dereference it.
    if (!desktop) desktop = Environment("XDG_DESKTOP_DIR");
    // A relative value, one the $HOME rewrite did not make absolute, is refused like a missing
    // folder.
    if (desktop->empty() || desktop->front() != kPathSeparator || !IsFolder(*desktop)) return home;
    return WithoutTrailingSeparators(*desktop);
}

// My Documents is the home folder; the Desktop is the same folder when DesktopFolder falls back.
TreeRoots CurrentTreeRoots() { return {DesktopFolder(), HomeFolder()}; }

StringList ListSubfolders(const std::string& folder, std::stop_token stop) {
    StringList subfolders;
    if (folder.empty() || folder == kMyComputerText) return subfolders;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (directory == nullptr) return subfolders;
    const std::string base = WithoutTrailingSeparators(folder);
    // At "/" the prefix stays "/", so entries read /usr, not //usr.
    const std::string prefix = base == kPathSeparatorText ? base : base + kPathSeparator;
    while (const dirent* entry = ::readdir(directory.get())) {
        // Checked before each entry, so a stop keeps what was read so far, sorted like a full
        // listing.
        if (stop.stop_requested()) break;
        if (IsListedEntry(base, *entry)) subfolders.push_back(prefix + entry->d_name);
    }
    std::sort(subfolders.begin(), subfolders.end(), LessFoldedThenBytes);
    return subfolders;
}

std::string NodeFolderPath(const std::string& root, const StringList& labelsBelowRoot) {
    std::string path = root;
    // An empty root gives "/" then the labels; the result always ends with a separator.
    if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
    for (const std::string& label : labelsBelowRoot) path += label + kPathSeparator;
    return path;
}

TreePathMatch MatchTreePath(const std::string& path, const TreeRoots& roots, const std::vector<DriveNode>& drives) {
    TreePathMatch match;
    if (path == kMyComputerText) {
        match.root = TreePathMatch::Root::MyComputer;
        return match;
    }
    if (path.empty() || path.front() != kPathSeparator) return match;

    const std::string documents = WithoutTrailingSeparators(roots.myDocuments);
    const std::string desktop = WithoutTrailingSeparators(roots.desktop);
    const bool inDocuments = IsFolderPrefix(documents, path);
    const bool onDesktop = IsFolderPrefix(desktop, path);
    std::size_t rootLength = 0;
    // Both match when the Desktop lies inside home: with home /home/anna and desktop
    // /home/anna/Desktop, /home/anna/Desktop/x goes to the Desktop and /home/anna/Pics to My
    // Documents; equal lengths pick My Documents.
    if (inDocuments && (!onDesktop || documents.size() >= desktop.size())) {
        match.root = TreePathMatch::Root::MyDocuments;
        rootLength = documents.size();
    } else if (onDesktop) {
        match.root = TreePathMatch::Root::Desktop;
        rootLength = desktop.size();
    } else {
        match.root = TreePathMatch::Root::MyComputer;
        // Starts from "/", which matches every absolute path, and keeps the longest matching mount
        // point: with drives / and /mnt/usb, /mnt/usb/pics picks /mnt/usb.
        match.drive.assign(1, kPathSeparator);
        for (const DriveNode& drive : drives) {
            if (IsFolderPrefix(drive.mountPoint, path) && drive.mountPoint.size() > match.drive.size()) {
                match.drive = drive.mountPoint;
            }
        }
        rootLength = match.drive.size();
    }
    // Components start after the root's text: with rootLength 8 for /mnt/usb, /mnt/usb/pics gives
    // pics.
    match.components = SplitComponents(path, rootLength);
    return match;
}

std::string MatchRootFolder(const TreePathMatch& match, const TreeRoots& roots) {
    switch (match.root) {
        case TreePathMatch::Root::Desktop: return WithoutTrailingSeparators(roots.desktop);
        case TreePathMatch::Root::MyDocuments: return WithoutTrailingSeparators(roots.myDocuments);
        case TreePathMatch::Root::MyComputer: return match.drive;
        case TreePathMatch::Root::None: break;
    }
    return "";
}

}  // namespace kelvara
