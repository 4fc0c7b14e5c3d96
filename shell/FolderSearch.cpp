/*
 * Walks a folder tree depth first without recursion and reports each file, link or folder whose
 * name contains a text, ignoring case. OpenLevels holds one open listing per level, with the
 * length of its path. A single path string grows on entering a folder and is cut back on leaving
 * it. SearchFolderTree reads one entry per loop turn, so the stop token and the limits are checked
 * between entries. FolderSearchSummary turns the counts it returns into the line under the
 * results.
 */
#include "shell/FolderSearch.h"

#include "platform/Path.h"
#include "platform/Text.h"
#include "utilities/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara {
namespace {

enum class EntryKind { Folder, File, Other };

// One folder the search is inside: its open listing and the length of its path.
struct Level {
    // Owned by OpenLevels, which closes it.
    DIR* listing;
    // The length the shared path string is cut back to when the walk returns to this level.
    std::size_t pathLength;
};

// Closes every listing still open when the search ends, however it ends.
class OpenLevels {
public:
    ~OpenLevels() {
        for (const Level& level : levels_) closedir(level.listing);
    }
    bool Empty() const { return levels_.empty(); }
    // The root is depth 0. Only valid while a level is open.
    std::size_t Depth() const { return levels_.size() - 1; }
    Level& Innermost() { return levels_.back(); }
    void Enter(DIR* listing, std::size_t pathLength) { levels_.push_back({listing, pathLength}); }
    void Leave() {
        closedir(levels_.back().listing);
        levels_.pop_back();
    }

private:
    std::vector<Level> levels_;
};

// Folders are entered, files and links (a link is never followed, whatever it leads to) are
// names to match; devices, pipes and sockets are left out.
EntryKind KindOf(DIR* listing, const dirent& entry) {
    unsigned char type = entry.d_type;
    // Some file systems leave d_type unset, so fstatat, without following links, reads the type. A
    // failed stat, or any type but folder, file or link, gives Other, which the search skips
    // without counting.
    if (type == DT_UNKNOWN) {
        struct stat info{};
        if (fstatat(dirfd(listing), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
        if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
        type = S_ISREG(info.st_mode) || S_ISLNK(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) return EntryKind::Folder;
    if (type == DT_REG || type == DT_LNK) return EntryKind::File;
    return EntryKind::Other;
}

// The caller has already lowered foldedText, so only the name's characters are folded during the
// comparison.
bool NameContains(std::string_view name, std::string_view foldedText) {
    if (foldedText.empty()) return true;
    return std::search(name.begin(), name.end(), foldedText.begin(), foldedText.end(),
                       [](char a, char b) { return FoldChar(a) == b; }) != name.end();
}

// fdopendir takes over the descriptor when it succeeds. When it fails, the descriptor is closed
// here. A negative descriptor (a failed open) gives nullptr.
DIR* OpenListing(int descriptor) {
    if (descriptor < 0) return nullptr;
    DIR* listing = fdopendir(descriptor);
    if (listing == nullptr) close(descriptor);
    return listing;
}

}  // namespace

int OpenChildFolderNoFollow(int parent, const char* name) {
    // O_NOFOLLOW makes the open fail on a link, even when the entry was listed as a folder and has
    // since been replaced by a link.
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

FolderSearchResult SearchFolderTree(const FolderSearchRequest& request, const FolderSearchLimits& limits,
                                    std::stop_token stop, const std::function<void(const FoundEntry&)>& found,
                                    OpenChildFolder openChild) {
    FolderSearchResult result;
    // Trailing separators are dropped so that each entry path gets exactly one separator.
    std::string path = WithoutTrailingSeparators(request.folder);
    const std::string foldedText = ToLower(request.nameContains);
    OpenLevels levels;
    // The folder asked for may itself be a link: the person chose it.
    DIR* root = path.empty() ? nullptr : OpenListing(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root == nullptr) {
        result.end = FolderSearchEnd::NotReadable;
        return result;
    }
    // The root is the first folder read and counts against maxFolders.
    levels.Enter(root, path.size());
    result.foldersRead = 1;

    // Each turn reads one entry of the innermost folder. At the end of its listing the folder is
    // left, and the path is cut back to the parent's length.
    while (!levels.Empty()) {
        if (stop.stop_requested()) {
            result.end = FolderSearchEnd::Stopped;
            break;
        }
        Level& level = levels.Innermost();
        const dirent* entry = readdir(level.listing);
        if (entry == nullptr) {
            levels.Leave();
            if (!levels.Empty()) path.resize(levels.Innermost().pathLength);
            continue;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const EntryKind kind = KindOf(level.listing, *entry);
        if (kind == EntryKind::Other) continue;
        std::string entryPath = path;
        // The check stops a root path that ends in a separator from getting a second one.
        if (entryPath.back() != kPathSeparator) entryPath += kPathSeparator;
        entryPath.append(name);

        // A folder is reported before the walk decides whether to enter it, so a matching folder
        // that is too deep is still listed.
        if (NameContains(name, foldedText)) {
            found(FoundEntry{entryPath, kind == EntryKind::Folder});
            // Counted after the report, so exactly maxFound entries reach `found`: with maxFound
            // 5000, the 5000th match ends the search.
            if (++result.found >= limits.maxFound) {
                result.end = FolderSearchEnd::TooManyFound;
                break;
            }
        }
        if (kind != EntryKind::Folder || !request.subfolders) continue;
        // Depth() is the level of the folder being read, and its child would be one level deeper.
        // With maxDepth 1, the root's subfolders (depth 1) are entered, and their own subfolders
        // are counted as too deep.
        if (static_cast<int>(levels.Depth()) + 1 > limits.maxDepth) {
            ++result.foldersTooDeep;
            continue;
        }
        // Checked only when there is a folder to enter. With maxFolders 3 and 3 already read, the
        // next subfolder ends the search, while a tree of exactly 3 folders ends as Finished.
        if (result.foldersRead >= limits.maxFolders) {
            result.end = FolderSearchEnd::TooManyFolders;
            break;
        }
        // Opened by name under the parent's descriptor. A folder that cannot be opened is counted
        // as skipped, and the walk goes on.
        DIR* child = OpenListing(openChild(dirfd(level.listing), entry->d_name));
        if (child == nullptr) {
            ++result.foldersSkipped;
            continue;
        }
        ++result.foldersRead;
        // entryPath already holds the child's full path, and its length becomes the new level's
        // cut-back point.
        path = entryPath;
        levels.Enter(child, path.size());
    }
    return result;
}

// NotReadable returns at once, without notes on skipped or too-deep folders. Every other end gets
// those notes added after its sentence.
std::string FolderSearchSummary(const FolderSearchResult& result, const FolderSearchLimits& limits) {
    const std::string folders = CountText(static_cast<std::int64_t>(result.foldersRead), "folder", "folders");
    const std::string found = result.found == 0 ? std::string("Nothing found") : Format("%zu found", result.found);
    std::string text;
    switch (result.end) {
        case FolderSearchEnd::Finished: text = Format("%s in %s.", found.c_str(), folders.c_str()); break;
        case FolderSearchEnd::Stopped: text = Format("Stopped: %s in %s.", found.c_str(), folders.c_str()); break;
        case FolderSearchEnd::TooManyFound:
            // This text gives only the limit, not the number of folders read.
            text = Format("The first %zu found are listed; type more of the name to find fewer.", limits.maxFound);
            break;
        case FolderSearchEnd::TooManyFolders:
            text = Format("Stopped after %s: %s. Search a smaller folder.", folders.c_str(), found.c_str());
            break;
        case FolderSearchEnd::NotReadable: return "The folder could not be read.";
    }
    if (result.foldersSkipped > 0) {
        text += Format(" %s could not be read.",
                       CountText(static_cast<std::int64_t>(result.foldersSkipped), "folder", "folders").c_str());
    }
    if (result.foldersTooDeep > 0) {
        // CountText gets the singular and the plural phrase, and the verb is chosen to agree: a
        // count of 1 gives "was", and 2 gives "were".
        text += Format(" %s too deep and %s not searched.",
                       CountText(static_cast<std::int64_t>(result.foldersTooDeep), "folder lies", "folders lie").c_str(),
                       result.foldersTooDeep == 1 ? "was" : "were");
    }
    return text;
}

}  // namespace kelvara
