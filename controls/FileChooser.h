// FileChooser: the file dialog for one purpose, remembering the filter and the folder of the
// last choice for the next time (for one run of the program; nothing is stored).
#pragma once

#include <string>

class QWidget;

namespace kelvara {

class FileChooser {
public:
    // filter in the "Desc|*.a;*.b||" form; empty means none.
    FileChooser(std::string filter = {}, std::string folder = {});

    // Save dialog. Empty arguments keep what is remembered. The default extension is
    // appended unless the path holds it anywhere (ignoring case); when the final path names
    // an existing file, the user is asked before it is chosen, and a "no" opens the dialog
    // again. "" on cancel, the remembered folder unchanged.
    std::string Browse(const std::string& filter, const std::string& defaultExtension, const std::string& folder);
    // Open dialog; the path as chosen, "" on cancel.
    std::string BrowseOpen(const std::string& filter, const std::string& folder);

    // The path up to, not including, its last separator; the whole path when it has none.
    static std::string FolderOf(const std::string& path);

    const std::string& Filter() const { return filter_; }
    const std::string& Folder() const { return folder_; }

private:
    void Remember(const std::string& filter, const std::string& folder);

    std::string filter_;
    std::string folder_;
};

// The choosers of the watermark image and of the package file. Plain data: they hold texts only.
extern FileChooser g_watermarkFileChooser;
extern FileChooser g_packageFileChooser;

}  // namespace kelvara
