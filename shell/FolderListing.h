// Reading a folder of the tree on a worker: the subfolder names, sorted as the tree shows
// them. The tree runs each listing as a LatestRequest and merges the names as they arrive, so
// a folder of many thousands of subfolders, or one on a mount that answers slowly or not at
// all, never holds up the window.
#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "platform/Text.h"

namespace kelvara {

// Lists the full path of every subfolder of a folder, sorted as ListSubfolders (FolderTree.h)
// sorts them; called on the worker. The stop token is set once the tree no longer wants the
// answer.
using FolderLister = std::function<StringList(const std::string& folder, std::stop_token stop)>;

// The names (not the paths) of `folder`'s subfolders, in the lister's order; called on the
// worker. A folder that cannot be read gives none.
StringList ListSubfolderNames(const std::string& folder, const FolderLister& lister, std::stop_token stop);

}  // namespace kelvara
