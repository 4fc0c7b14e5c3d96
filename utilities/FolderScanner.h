// A listing of one folder: the bare names of its files with their total size and one child
// node per subfolder, optionally the whole tree below it. A scanner is a local object of its
// user (constructed, given a root, queried, destroyed); it never watches the folder.
//
// Linux rules: names are sorted by case-folded name, ties by bytes, so listings are stable.
// Only regular files and links to them count as files; FIFOs, sockets, devices and broken
// links are left out and never opened. A link to a folder becomes a child node but is never
// descended into, so recursive scans cannot loop; a folder already on the scan's way down
// (a bind mount of an ancestor) is not descended into either.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "utilities/ObjectList.h"

namespace kelvara {

class FolderScanner {
public:
    FolderScanner();
    virtual ~FolderScanner();
    FolderScanner(const FolderScanner&) = delete;
    FolderScanner& operator=(const FolderScanner&) = delete;

    // A new empty node; the scan itself does not use it.
    virtual std::unique_ptr<FolderScanner> CreateNode() const;

    // Sets the folder and scans it, unless `path` equals the stored path byte for byte (Linux
    // names are case-sensitive; an empty path on a new scanner does nothing). A trailing
    // separator is removed from the caller's text, which is then trimmed of white space; the
    // root "/" stays "/".
    void SetRoot(std::string& path, bool recursive);
    // Lists the folder again, replacing the earlier listing. A folder that cannot be listed,
    // and the folder tree's "My Computer" text, leave the scanner empty; the result is always
    // true.
    bool Scan(bool recursive);

    // Appends the files whose upper-cased name contains one of the upper-cased entries of
    // `extensions` (split at commas and line ends; an empty list takes every file), as full
    // paths or bare names. With recurse, the files of every child node follow, always as
    // full paths.
    void CollectFiles(StringList& output, const std::string& extensions, bool recurse,
                      bool fullPaths) const;
    void CollectFilePaths(StringList& output, const std::string& extensions, bool recurse) const;
    // Appends the names of the child nodes; the second argument is not used.
    void GetChildNames(StringList& output, std::int32_t unused = 0) const;

    // Byte-order sorts, as the callers that want case-sensitive order expect.
    void SortChildren();
    void SortFileNames();
    // When the name differs ignoring case: take it and rescan the stored path recursively.
    void SetNameAndRescan(const std::string& name);
    // Full path of the readable file with the earliest modification time (the first of
    // equals); "" when none, and `time` is then left as it was.
    std::string FindOldestFile(std::time_t& time) const;
    // The first child whose name equals `name` ignoring case; null when none.
    FolderScanner* FindChild(const std::string& name) const;

    const std::string& Path() const { return path_; }
    const std::string& Name() const { return name_; }
    const ObjectList<FolderScanner>& Children() const { return children_; }
    const StringList& FileNames() const { return fileNames_; }
    std::uint64_t TotalSize() const { return totalSize_; }

private:
    struct FolderIdentity {
        std::uint64_t device;
        std::uint64_t inode;
    };

    void Clear();
    void ScanFolder(bool recursive, std::vector<FolderIdentity>& ancestors);
    FolderScanner* AddChild(const std::string& name, const std::string& fullPath);

    std::string path_;
    std::string name_;
    ObjectList<FolderScanner> children_{true};
    StringList fileNames_;
    std::uint64_t totalSize_ = 0;
};

// Reads a readable regular file's size and its modification and creation times. Creation
// times come from the file system when it records them, else the modification time stands
// in. Times are calendar times (seconds since the epoch); show them with localtime_r. Returns
// false and writes nothing when the file cannot be opened.
bool GetFileTimes(const std::string& path, std::uint64_t& size, std::time_t& modified,
                  std::time_t& created);

}  // namespace kelvara
