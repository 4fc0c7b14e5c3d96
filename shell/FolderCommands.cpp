/*
 * Carries out the folder tree's New Folder and rename commands on the file system, and starts the
 * search worker. CreateNewFolder lists the folder once, lets NextNewFolderName pick a free name
 * and retries mkdir while other programs take names first. RenameFolder checks the name, builds
 * the target in the same parent and maps the errno of RenameWithoutReplacing to a RenameResult.
 */
#include "shell/FolderCommands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/Path.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara {
namespace {

// Every entry counts, files too: a folder cannot take the name of a file either.
StringList EntryNames(const std::string& folder) {
    StringList names;
    // The unique_ptr runs closedir on every return. A folder that cannot be opened gives an empty
    // list, and "." and ".." stay in the list.
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (directory == nullptr) return names;
    while (const dirent* entry = ::readdir(directory.get())) names.emplace_back(entry->d_name);
    return names;
}

// Trims trailing separators but keeps a lone root separator, then adds exactly one. With '/' as
// the separator, "/home/ann//" gives "/home/ann/" and the root gives itself.
std::string FolderPrefix(std::string folder) {
    while (folder.size() > 1 && folder.back() == kPathSeparator) folder.pop_back();
    return folder == kPathSeparatorText ? folder : folder + kPathSeparator;
}

bool IsUsableName(const std::string& name) {
    // A NUL is refused because c_str() would end the name there, and a shorter name would be used.
    return name != "." && name != ".." && name.find(kPathSeparator) == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool Exists(const std::string& path) {
    struct stat status{};
    // lstat does not follow a link, so a link of that name counts as taken even when its target
    // has gone.
    return ::lstat(path.c_str(), &status) == 0;
}

// The file systems that refuse the flag (some network and FUSE ones) get a test just before
// the rename; the gap between the two is the best they allow.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Gives 0 or the errno of the failure. EINVAL or ENOSYS means the flag is not supported, and
    // the code falls through to the check. Any other error, EEXIST included, is final.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (Exists(to)) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string NextNewFolderName(const StringList& existingNames) {
    // Names are compared ignoring case. With "new folder" and "New Folder (2)" listed, the loop
    // tries "New Folder", then "New Folder (2)", and returns "New Folder (3)".
    const auto taken = [&](const std::string& name) {
        return std::any_of(existingNames.begin(), existingNames.end(),
                           [&](const std::string& existing) { return EqualsNoCase(existing, name); });
    };
    std::string name = kNewFolderName;
    for (int number = 2; taken(name); ++number) name = std::string(kNewFolderName) + " (" + std::to_string(number) + ")";
    return name;
}

std::string CreateNewFolder(const std::string& folder) {
    if (folder.empty() || folder == kMyComputerText) return "";
    const std::string prefix = FolderPrefix(folder);
    StringList names = EntryNames(folder);
    // Another program may take the name between the listing and the creation: try the next.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = NextNewFolderName(names);
        const std::string path = prefix + name;
        if (::mkdir(path.c_str(), 0777) == 0) return path;
        if (errno != EEXIST) return "";
        names.push_back(name);
    }
    return "";
}

RenameResult RenameFolder(const std::string& folderPath, const std::string& newName) {
    if (newName.empty()) return RenameResult::Unchanged;
    if (!IsUsableName(newName)) return RenameResult::BadName;
    const std::size_t cut = folderPath.rfind(kPathSeparator);
    // A path with no separator has no parent to rename within.
    if (folderPath.empty() || folderPath == kMyComputerText || cut == std::string::npos) return RenameResult::Failed;
    // cut + 1 keeps the separator, so "/a/b" with "c" gives "/a/c".
    const std::string target = folderPath.substr(0, cut + 1) + newName;
    // The comparison is exact, so a change of case alone still renames.
    if (target == folderPath) return RenameResult::Unchanged;
    const int error = RenameWithoutReplacing(folderPath, target);
    if (error == 0) return RenameResult::Renamed;
    // The rename can give ENOTEMPTY when a nonempty folder already holds the target name, so it is
    // reported as taken.
    return error == EEXIST || error == ENOTEMPTY ? RenameResult::NameTaken : RenameResult::Failed;
}

bool StartFolderSearch(WindowHandle tree, const std::string& folder) {
    if (folder.empty() || folder == kMyComputerText) return false;
    // The worker only posts the folder to the tree, which carries the request on. The result says
    // only whether the worker started.
    const WorkerId worker = ProgramWorkers().Start([tree, folder](std::stop_token) {
        Post(tree, WM_SEARCH_FOLDER_STEP{folder});
    }, AtExit::Abandon);
    return worker != kNoWorker;
}

}  // namespace kelvara
