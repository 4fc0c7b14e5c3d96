// What the folder tree shows and how a typed path finds its node, without the tree widget:
// the special roots, the subfolder listing, the path of a node and the match of a path to a
// root. The widget keeps the nodes; everything it asks of the disk is here.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "platform/Text.h"
#include "shell/MountTable.h"

namespace kelvara {

// The number each tree node stores. 3, 4 and 5 are never stored but count as drives.
enum class ExpNodeKind : std::int32_t {
    Desktop = 0,
    MyComputer = 1,
    Drive = 2,
    Folder = 6,
    MyDocuments = 7,
    Placeholder = 9,
};

inline constexpr const char* kDesktopLabel = "Desktop";
inline constexpr const char* kMyDocumentsLabel = "My Documents";
inline constexpr const char* kMyComputerLabel = "My Computer";
// A folder's child until its subfolders are read: what an opened folder shows while it is read.
inline constexpr const char* kPlaceholderLabel = "Reading\u2026";

// The two folders behind the fixed nodes, without a trailing separator.
struct TreeRoots {
    std::string desktop;
    std::string myDocuments;
};

// $HOME, or the password database's home folder when it is unset.
std::string HomeFolder();
// The user's desktop folder as xdg-user-dir names it: XDG_DESKTOP_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), else from the environment, else
// $HOME; $HOME when the folder named does not exist.
std::string DesktopFolder();
TreeRoots CurrentTreeRoots();

// The full path of every subfolder of `folder`, sorted by case-folded name. Names starting
// with a dot are hidden; links to folders count as folders. "|" and folders that cannot be
// read give nothing; a stop ends the reading early with what was read so far.
StringList ListSubfolders(const std::string& folder, std::stop_token stop = {});

// The folder path of a node: its root folder, then the labels below it, ending with a
// separator ("/home/anna/Photos/2004/"). `root` is the Desktop's, My Documents' or the
// drive's folder (a drive's label is its mount point).
std::string NodeFolderPath(const std::string& root, const StringList& labelsBelowRoot);

// Where a typed path leads in the tree.
struct TreePathMatch {
    enum class Root { None, Desktop, MyDocuments, MyComputer };
    Root root = Root::None;
    // For Root::MyComputer: the mount point of the drive node the walk starts from; empty for
    // "|", which is the My Computer node itself.
    std::string drive;
    // The folder labels below the root node, in order. With none, the root (or drive) node
    // itself is the match; how deep the others lead, the tree finds out as it reads them.
    StringList components;
};

// My Documents and the Desktop match when their folder is a byte prefix of the path ending at
// a folder boundary; of both, the longer folder wins (My Documents on a tie, as the tree tests
// it first). Any other absolute path starts at the drive with the longest such mount point.
// Only the path's text is looked at, never the disk, so the user-interface thread may call it.
TreePathMatch MatchTreePath(const std::string& path, const TreeRoots& roots, const std::vector<DriveNode>& drives);

// The folder a match's root stands for: the Desktop's, My Documents' or the drive's.
std::string MatchRootFolder(const TreePathMatch& match, const TreeRoots& roots);

}  // namespace kelvara
