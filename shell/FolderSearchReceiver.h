// The messages of "Search Folder..." and their typed edges. The search worker posts what it
// finds and how it ended to the search window; the tree posts the folder to search to itself
// (it opens the window after its popup menu has gone). Each receiver names one handler per
// message, and Deliver decodes a posted message into that call: no handler reads a message
// number, a parameter or a payload's type.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/Messages.h"
#include "shell/FolderSearch.h"

namespace kelvara {

// The search window's side. `search` is the number of the search the window waits for: a
// message of an earlier one is taken and dropped.
struct FolderSearchReceiver {
    std::function<void(const std::vector<FoundEntry>& entries)> found;
    std::function<void(const FolderSearchResult& result)> ended;

    // Calls the handler of a message of search `search`; false when the message is none of
    // the search's. A message of another search, or whose handler is left empty, is taken and
    // dropped.
    bool Deliver(const Message& message, std::uint64_t search) const;
};

// The worker's side; false when the window has gone (the payload is freed).
bool PostFoundEntries(WindowHandle window, std::uint64_t search, std::vector<FoundEntry> entries);
bool PostSearchEnded(WindowHandle window, std::uint64_t search, const FolderSearchResult& result);

// The tree's side: the folder a search is asked for, handed on once (`requested`, from the
// menu command's worker) and then opened (`opened`, the tree's own repost).
struct FolderSearchRequestReceiver {
    std::function<void(const std::string& folder)> requested;
    std::function<void(const std::string& folder)> opened;

    // Calls the handler of the message; false when it is none of these two. A message without
    // a folder is taken and dropped.
    bool Deliver(const Message& message) const;
};

bool PostSearchRequested(WindowHandle tree, const std::string& folder);
bool PostSearchOpened(WindowHandle tree, const std::string& folder);

}  // namespace kelvara
