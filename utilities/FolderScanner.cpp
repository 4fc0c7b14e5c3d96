/*
 * Builds an in-memory tree of folder listings. SetRoot normalises the path and calls Scan, which
 * starts ScanFolder with an empty stack of folder identities (device and inode). ScanFolder clears
 * the node, reads the entries through the open folder's descriptor, keeps regular files and their
 * total size, sorts, then adds a child per subfolder and descends when allowed. The identity stack
 * is shared by the whole depth-first walk: pushed on entering a folder and popped on leaving it,
 * it always holds the chain from the root to the folder being read. CollectFiles, FindOldestFile
 * and FindChild only read the stored listing.
 */
#include "utilities/FolderScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/Path.h"
#include "utilities/RegularFile.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

// Deleter for the unique_ptr below, so closedir runs on every return path, including the early
// return after a failed fstat.
struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using FolderHandle = std::unique_ptr<DIR, FolderCloser>;

// A subfolder noted while the folder is open; whether to descend is decided then, while that
// entry's status is at hand.
struct SubfolderEntry {
    std::string name;
    bool descend;
};

}  // namespace

FolderScanner::FolderScanner() = default;

FolderScanner::~FolderScanner() = default;

std::unique_ptr<FolderScanner> FolderScanner::CreateNode() const {
    return std::make_unique<FolderScanner>();
}

void FolderScanner::SetRoot(std::string& path, bool recursive) {
    if (path == path_) return;
    if (!path.empty() && path.back() == kPathSeparator) {
        // Callers pass folders as the folder tree reports them, with a trailing separator.
        path.back() = ' ';
        TrimString(path);
        // The root "/" becomes " ", then "", and is put back as "/".
        if (path.empty()) path.assign(1, kPathSeparator);
    }
    path_ = path;
    name_ = path;
    GetFileNamePart(name_);
    Scan(recursive);
}

bool FolderScanner::Scan(bool recursive) {
    // Each scan starts with an empty ancestor chain; the result is true whether or not the folder
    // could be listed.
    std::vector<FolderIdentity> ancestors;
    ScanFolder(recursive, ancestors);
    return true;
}

void FolderScanner::Clear() {
    children_.DeleteAll();
    fileNames_.clear();
    totalSize_ = 0;
}

void FolderScanner::ScanFolder(bool recursive, std::vector<FolderIdentity>& ancestors) {
    // Clearing first means a folder that cannot be opened or examined leaves the node empty, not
    // holding the previous listing.
    Clear();
    if (path_.empty() || path_ == kMyComputerText) return;
    std::vector<SubfolderEntry> subfolders;
    {
        const FolderHandle folder(::opendir(path_.c_str()));
        if (!folder) return;
        const int folderDescriptor = ::dirfd(folder.get());
        struct stat status {};
        // Both early returns happen before the push below, so the closing pop_back only ever runs
        // after a push.
        if (::fstat(folderDescriptor, &status) != 0) return;
        // This folder's own identity goes on the chain before its entries are read, so an entry
        // that leads back to it or to any folder above it is recognised.
        ancestors.push_back(
            {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)});

        while (const dirent* entry = ::readdir(folder.get())) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            // Looking at the entry itself first tells whether it is a link; entries that vanished
            // or cannot be examined are skipped.
            if (::fstatat(folderDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            const bool link = S_ISLNK(status.st_mode);
            // A link is examined again through to its target, so `status` describes the target; a
            // broken link fails here and is left out.
            if (link && ::fstatat(folderDescriptor, entry->d_name, &status, 0) != 0) continue;
            if (S_ISREG(status.st_mode)) {
                fileNames_.push_back(name);
                // Only this folder's own files count toward totalSize_, not its subfolders'.
                totalSize_ += static_cast<std::uint64_t>(status.st_size);
            } else if (S_ISDIR(status.st_mode)) {
                const bool onTheWayDown =
                    std::any_of(ancestors.begin(), ancestors.end(), [&](const FolderIdentity& a) {
                        return a.device == static_cast<std::uint64_t>(status.st_dev) &&
                               a.inode == static_cast<std::uint64_t>(status.st_ino);
                    });
                // Links to folders and folders already on the chain still become child nodes; they
                // are only not descended into.
                subfolders.push_back({name, recursive && !link && !onTheWayDown});
            }
        }
    }  // the folder is closed before descending, so deep trees hold few descriptors

    std::sort(fileNames_.begin(), fileNames_.end(), LessFoldedThenBytes);
    std::sort(subfolders.begin(), subfolders.end(),
              [](const SubfolderEntry& a, const SubfolderEntry& b) {
                  return LessFoldedThenBytes(a.name, b.name);
              });
    // Children are created in sorted order and each is scanned fully before the next, while
    // `ancestors` still holds this folder.
    for (const SubfolderEntry& subfolder : subfolders) {
        FolderScanner* child = AddChild(subfolder.name, JoinPath(path_, subfolder.name));
        // `true` is passed because descend is only set when the scan is recursive.
        if (subfolder.descend) child->ScanFolder(true, ancestors);
    }
    // Balances the push above, so a sibling folder is not compared against this one.
    ancestors.pop_back();
}

FolderScanner* FolderScanner::AddChild(const std::string& name, const std::string& fullPath) {
    // The new node has its path and name but an empty listing until it is scanned.
    auto* child = new FolderScanner;
    children_.Add(child);
    child->path_ = fullPath;
    child->name_ = name;
    return child;
}

void FolderScanner::CollectFiles(StringList& output, const std::string& extensions, bool recurse,
                                 bool fullPaths) const {
    StringList tokens;
    // Entries are matched as substrings of the upper-cased name, anywhere in it: "jpg,png" becomes
    // {"JPG", "PNG"} and takes "Photo.jpg".
    Tokenize(extensions, tokens, TokenizeMode::LinesAndCommas);
    for (std::string& token : tokens) token = ToUpper(token);
    for (const std::string& name : fileNames_) {
        const std::string upperName = ToUpper(name);
        const bool taken =
            tokens.empty() || std::any_of(tokens.begin(), tokens.end(), [&](const std::string& t) {
                return upperName.find(t) != std::string::npos;
            });
        if (taken) output.push_back(fullPaths ? JoinPath(path_, name) : name);
    }
    if (!recurse) return;
    for (const FolderScanner* child : children_.Elements()) {
        // Files of child nodes are always given as full paths, whatever `fullPaths` says.
        child->CollectFiles(output, extensions, true, true);
    }
}

void FolderScanner::CollectFilePaths(StringList& output, const std::string& extensions,
                                     bool recurse) const {
    CollectFiles(output, extensions, recurse, true);
}

void FolderScanner::GetChildNames(StringList& output, std::int32_t /*unused*/) const {
    for (const FolderScanner* child : children_.Elements()) output.push_back(child->name_);
}

void FolderScanner::SortChildren() {
    // Plain string comparison is byte order, unlike the case-folded order the scan produced.
    std::stable_sort(
        children_.Elements().begin(), children_.Elements().end(),
        [](const FolderScanner* a, const FolderScanner* b) { return a->name_ < b->name_; });
}

void FolderScanner::SortFileNames() { std::stable_sort(fileNames_.begin(), fileNames_.end()); }

void FolderScanner::SetNameAndRescan(const std::string& name) {
    // A name that differs only in case changes nothing; otherwise the stored path, not the new
    // name, is scanned again.
    if (EqualsNoCase(name, name_)) return;
    name_ = name;
    Scan(true);
}

std::string FolderScanner::FindOldestFile(std::time_t& time) const {
    std::string oldest;
    std::time_t oldestTime = 0;
    for (const std::string& name : fileNames_) {
        const std::string path = JoinPath(path_, name);
        std::uint64_t size = 0;
        std::time_t modified = 0;
        std::time_t created = 0;
        // GetFileTimes opens the file exactly as CanOpenFile does, so it is the same test.
        if (!GetFileTimes(path, size, modified, created)) continue;
        // The emptiness test accepts the first readable file whatever its time, and the strict
        // comparison keeps the first of equal times.
        if (oldest.empty() || modified < oldestTime) {
            oldest = path;
            oldestTime = modified;
        }
    }
    if (!oldest.empty()) time = oldestTime;
    return oldest;
}

FolderScanner* FolderScanner::FindChild(const std::string& name) const {
    for (FolderScanner* child : children_.Elements()) {
        if (EqualsNoCase(child->name_, name)) return child;
    }
    return nullptr;
}

bool GetFileTimes(const std::string& path, std::uint64_t& size, std::time_t& modified,
                  std::time_t& created) {
    const RegularFile file(path);
    if (!file.IsOpen()) return false;
    size = file.Size();
    modified = file.Status().st_mtime;
    // Creation time falls back to the modification time when statx cannot supply it.
    created = modified;
    struct statx extended {};
    // An empty path with AT_EMPTY_PATH queries the already open descriptor, so the same file is
    // examined; the mask is checked because file systems that do not record birth times leave
    // STATX_BTIME clear.
    if (::statx(file.Descriptor(), "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0) {
        created = static_cast<std::time_t>(extended.stx_btime.tv_sec);
    }
    return true;
}

}  // namespace kelvara
