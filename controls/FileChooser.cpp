/*
 * Wraps the platform file dialog with remembered state. Each call first lets non-empty arguments
 * replace the stored filter and folder, and each accepted choice stores the chosen file's folder
 * for the next call. The save dialog loops until a name is accepted, since declining the overwrite
 * question opens it again.
 */
#include "controls/FileChooser.h"

#include "platform/ui/Services.h"
#include "utilities/StringHelpers.h"
#include "utilities/ui/ShellHelpers.h"

#include <sys/stat.h>

namespace kelvara {

FileChooser g_watermarkFileChooser;
FileChooser g_packageFileChooser;

namespace {

// Any stat failure, not only a missing file, counts as absent, so no overwrite question is asked
// then.
bool Exists(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

FileChooser::FileChooser(std::string filter, std::string folder) : filter_(std::move(filter)), folder_(std::move(folder)) {}

std::string FileChooser::FolderOf(const std::string& path) {
    std::string folder = path;
    CutAtLastBackslash(folder);
    return folder;
}

void FileChooser::Remember(const std::string& filter, const std::string& folder) {
    // Empty arguments keep the stored values, so callers pass "" to reuse the last filter or
    // folder.
    if (!filter.empty()) filter_ = filter;
    if (!folder.empty()) folder_ = folder;
}

std::string FileChooser::Browse(const std::string& filter, const std::string& defaultExtension,
                                const std::string& folder) {
    Remember(filter, folder);
    for (;;) {
        std::string path = ShowFileDialog(filter_, false, true, folder_);
        if (path.empty()) return {};
        // Stored before the overwrite question, so a reopened dialog starts in the folder just
        // chosen.
        folder_ = FolderOf(path);
        AddExtensionIfMissing(path, defaultExtension);
        // Asked on the name that will be written, after the extension is added.
        if (!Exists(path) ||
            ShowMessageBox(nullptr, FileNameOf(path) + " already exists.\nDo you want to replace it?",
                           MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
            return path;
        }
    }
}

std::string FileChooser::BrowseOpen(const std::string& filter, const std::string& folder) {
    Remember(filter, folder);
    std::string path = ShowFileDialog(filter_, false, false, folder_);
    if (!path.empty()) folder_ = FolderOf(path);
    return path;
}

}  // namespace kelvara
