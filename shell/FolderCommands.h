// The folder tree's commands that change or hand on a folder: "New Folder...", renaming a
// folder by editing its label, and "Search Folder...". "|" (My Computer) names no folder, so
// each of them does nothing there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Text.h"
#include "platform/qt/Channel.h"

namespace kelvara {

inline constexpr const char* kNewFolderName = "New Folder";

// "New Folder", else "New Folder (2)", "New Folder (3)", ...: the first that no entry of
// `existingNames` equals ignoring case.
std::string NextNewFolderName(const StringList& existingNames);

// Creates the next new folder in `folder` (a trailing separator allowed); its full path, or ""
// when nothing was created.
std::string CreateNewFolder(const std::string& folder);

enum class RenameResult {
    Renamed,
    Unchanged,   // an empty label (edit cancelled) or the same name: nothing to do
    BadName,     // holds a separator, or is "." or ".."
    NameTaken,   // an entry of that name exists; it is left as it was
    Failed,      // the file system refused (permissions, the folder has gone, ...)
};

// Renames the folder `folderPath` (no trailing separator) to `newName` in the same parent.
// Never replaces anything: Linux rename() would silently take the place of an empty folder of
// that name, so the rename is atomic with RENAME_NOREPLACE, or a check just before it where the
// file system does not offer that flag.
RenameResult RenameFolder(const std::string& folderPath, const std::string& newName);

// What the tree's workers post once a folder change has been tried; `change` names it among
// the tree's changes under way (each is awaited, none replaces another).
struct WM_TREE_FOLDER_MADE {
    std::uint64_t change = 0;
    std::string path;  // the new folder, "" when none was made
};
struct WM_TREE_FOLDER_RENAMED {
    std::uint64_t change = 0;
    RenameResult result = RenameResult::Failed;
};

// Messages of "Search Folder...": the worker posts the folder to the tree as
// WM_SEARCH_FOLDER_STEP, the tree reposts it to itself as WM_SEARCH_FOLDER_RUN and opens the
// search there, after the popup menu has gone.
struct WM_SEARCH_FOLDER_STEP {
    std::string folder;
};
struct WM_SEARCH_FOLDER_RUN {
    std::string folder;
};

// Starts the search worker for `folder`; false, with nothing started, for "|" or "".
bool StartFolderSearch(WindowHandle tree, const std::string& folder);

}  // namespace kelvara
