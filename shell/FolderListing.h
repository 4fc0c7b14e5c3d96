// Reading a folder of the tree on a worker: the subfolder names, sorted as the tree shows
// them, posted in batches to the tree's inbox. The tree takes them as they arrive, so a folder
// of many thousands of subfolders, or one on a mount that answers slowly or not at all, never
// holds up the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "platform/Text.h"
#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara {

// Lists the full path of every subfolder of a folder, sorted as ListSubfolders (FolderTree.h)
// sorts them; called on the worker. The stop token is set once the tree no longer wants the
// answer.
using FolderLister = std::function<StringList(const std::string& folder, std::stop_token stop)>;

// One batch of a folder's subfolder names, in the listing's sorted order. `request` names the
// listing, so the tree drops a batch of a listing it gave up; `last` ends it (a folder without
// subfolders, or one that cannot be read, sends one empty last batch).
struct WM_TREE_FOLDERS_LISTED {
    std::uint64_t request = 0;
    StringList names;
    bool last = false;
};

inline constexpr std::size_t kTreeListingBatch = 1000;

// Starts a worker through ProgramWorkers() that lists `folder` with `lister` and posts the
// names, in the lister's order, to `inbox` in batches of
// kTreeListingBatch. It ends early, posting nothing more, when stopped or when the inbox has
// gone. kNoWorker when the program is shutting down.
WorkerId StartFolderListing(WindowHandle inbox, std::uint64_t request, std::string folder, FolderLister lister);

}  // namespace kelvara
