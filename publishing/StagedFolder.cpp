/*
 * Builds a folder's content under a temporary name beside the target, then moves it in. Create
 * makes a fresh temporary folder and the caller fills it. MoveIntoPlace first plans every move,
 * checking the target and each entry, then makes them. A target that does not exist is taken by
 * renaming the whole staged folder in one step. For an existing target, each file is renamed in
 * and subfolders are merged, so files of the target that were not staged stay. The destructor
 * removes whatever of the staged folder remains.
 */
#include "publishing/StagedFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/TemporaryNames.h"
#include "platform/Text.h"

namespace kelvara {
namespace {

struct Move {
    std::string from;
    std::string to;
    bool wholeFolder = false;  // a folder the target lacks, renamed in one step
};

std::string Reason(int error) { return std::strerror(error); }

std::string Child(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// The names in a folder, sorted, without "." and "..".
bool ListFolder(const std::string& folder, std::vector<std::string>& names, std::string& error) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        error = Format("cannot read the folder \"%s\": %s", folder.c_str(), Reason(errno).c_str());
        return false;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    // Sorting makes the moves go in a fixed order by name.
    std::sort(names.begin(), names.end());
    return true;
}

// The moves that put the staged folder's content into the target, checked before any is made.
bool PlanMoves(const std::string& staged, const std::string& target, std::vector<Move>& moves, std::string& error) {
    // stat follows symbolic links, so a link to a folder counts as an existing folder.
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            error = Format("cannot create the folder \"%s\": %s", target.c_str(), Reason(errno).c_str());
            return false;
        }
        // When the target is missing, the whole staged folder, or staged subfolder, becomes one
        // move, and its entries are not listed.
        moves.push_back({staged, target, true});
        return true;
    }
    if (!S_ISDIR(status.st_mode)) {
        // An existing non-folder is refused with EEXIST's message.
        error = Format("cannot create the folder \"%s\": %s", target.c_str(), Reason(EEXIST).c_str());
        return false;
    }
    // Creating entries needs both write and search permission on the target.
    if (::access(target.c_str(), W_OK | X_OK) != 0) {
        error = Format("cannot write into the folder \"%s\": %s", target.c_str(), Reason(errno).c_str());
        return false;
    }
    std::vector<std::string> names;
    if (!ListFolder(staged, names, error)) return false;
    for (const std::string& name : names) {
        const std::string from = Child(staged, name), to = Child(target, name);
        struct stat entry {};
        // lstat, so a symbolic link in the staged folder is moved as the link itself.
        if (::lstat(from.c_str(), &entry) != 0) {
            error = Format("cannot read \"%s\": %s", from.c_str(), Reason(errno).c_str());
            return false;
        }
        // A staged subfolder recurses: it becomes one folder move if the target lacks it,
        // otherwise file moves inside it.
        if (S_ISDIR(entry.st_mode)) {
            if (!PlanMoves(from, to, moves, error)) return false;
            continue;
        }
        struct stat existing {};
        // A file may not replace a folder. This is refused while planning, before any move is
        // made.
        if (::lstat(to.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
            error = Format("cannot write \"%s\": %s", to.c_str(), Reason(EISDIR).c_str());
            return false;
        }
        moves.push_back({from, to, false});
    }
    return true;
}

bool MakeMove(const Move& move, std::string& error) {
    // A folder goes only where none has appeared meanwhile; a file replaces the one of its name.
    const int moved = move.wholeFolder
                          ? ::renameat2(AT_FDCWD, move.from.c_str(), AT_FDCWD, move.to.c_str(), RENAME_NOREPLACE)
                          : ::rename(move.from.c_str(), move.to.c_str());
    if (moved == 0) return true;
    error = Format("cannot write \"%s\": %s", move.to.c_str(), Reason(errno).c_str());
    return false;
}

}  // namespace

StagedFolder::~StagedFolder() {
    // Empty when Create never succeeded, or when the whole staged folder was renamed into place.
    if (staged_.empty()) return;
    std::error_code ignored;
    // Errors are ignored; this also clears subfolders left behind after their files were moved
    // out.
    std::filesystem::remove_all(staged_, ignored);
}

bool StagedFolder::Create(const std::string& target, std::string& error) {
    target_ = target;
    const std::string::size_type slash = target.rfind('/');
    // "a/b" gives parent "a", "/b" gives "/" (slash at 0, raised to length 1), and "b" gives ".".
    const std::string parent = slash == std::string::npos ? std::string(".") : target.substr(0, std::max<std::size_t>(slash, 1));
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    RemoveAbandonedTemporariesBeforeWriting(parent);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For the root, the parent becomes "" so Child gives "/name" and not "//name".
        const std::string path = Child(parent == "/" ? "" : parent, TemporaryNameFor(base));
        if (::mkdir(path.c_str(), 0777) == 0) {
            staged_ = path;
            return true;
        }
        // Only a name already taken (EEXIST) leads to another try, up to 100 names. The message
        // then reports errno from the last mkdir.
        if (errno != EEXIST) break;
    }
    error = Format("cannot create the folder \"%s\": %s", target.c_str(), Reason(errno).c_str());
    return false;
}

bool StagedFolder::MoveIntoPlace(std::string& error) {
    std::vector<Move> moves;
    if (!PlanMoves(staged_, target_, moves, error)) return false;
    for (const Move& move : moves) {
        if (!MakeMove(move, error)) return false;
    }
    // The staged path is forgotten only when the single planned move renamed the staged folder
    // itself. Otherwise the destructor removes what remains of it.
    if (!moves.empty() && moves.front().wholeFolder && moves.front().from == staged_) staged_.clear();
    return true;
}

}  // namespace kelvara
