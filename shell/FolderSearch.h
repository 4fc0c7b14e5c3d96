// The search of "Search Folder...": the files and folders below a folder whose names contain a
// text, found one by one for a window to list while the search goes on.
//
// A folder tree can be anything: huge, deep, full of links, partly unreadable. The search
// never follows a link to a folder (it lists the link, not what it leads to), skips folders it
// cannot read and counts them, stops at a depth and at numbers of results and of folders read,
// and tests its stop token at every entry, so Stop ends it at once. It holds one open folder
// per level it is inside and nothing else but the path it is at.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace kelvara {

struct FolderSearchRequest {
    std::string folder;        // where to look; a trailing separator is allowed
    std::string nameContains;  // compared without ASCII case; "" finds every entry
    bool subfolders = true;    // look into the folders below, not only in `folder` itself
};

struct FolderSearchLimits {
    std::size_t maxFound = 5000;
    std::size_t maxFolders = 200000;  // folders read before the search gives up
    int maxDepth = 64;                // levels below `folder` that are entered
};

enum class FolderSearchEnd {
    Finished,
    Stopped,         // the stop token was set
    TooManyFound,    // maxFound results were reported
    TooManyFolders,  // maxFolders folders were read
    NotReadable,     // `folder` itself could not be read
};

struct FolderSearchResult {
    FolderSearchEnd end = FolderSearchEnd::Finished;
    std::size_t found = 0;
    std::size_t foldersRead = 0;
    std::size_t foldersSkipped = 0;   // below `folder`, could not be read
    std::size_t foldersTooDeep = 0;   // below maxDepth, not entered
};

struct FoundEntry {
    std::string path;     // the full path of the file or folder
    bool folder = false;  // a folder (never one reached through a link)
};

// Opens a folder below the one open as `parent` for reading; the descriptor, or -1 with errno
// set. The real one refuses links (O_NOFOLLOW); tests stand in folders that cannot be read.
using OpenChildFolder = int (*)(int parent, const char* name);
int OpenChildFolderNoFollow(int parent, const char* name);

// Walks the tree and calls `found` for each match, on the calling thread, in the order the
// folders list their entries. `found` may be called again only after it has returned.
FolderSearchResult SearchFolderTree(const FolderSearchRequest& request, const FolderSearchLimits& limits,
                                    std::stop_token stop, const std::function<void(const FoundEntry&)>& found,
                                    OpenChildFolder openChild = OpenChildFolderNoFollow);

// The line under the results that says how a search ended: "12 found in 34 folders." with
// what stopped it or what was left out.
std::string FolderSearchSummary(const FolderSearchResult& result, const FolderSearchLimits& limits);

}  // namespace kelvara
