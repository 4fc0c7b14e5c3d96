/*
 * Builds the ordered list of folders that may hold templates, lists the template names found in
 * them, and resolves one name to its folder. TemplateSearchFolders only builds paths and reads no
 * disk. ListTemplateNames and FindTemplateFolder walk the same list front to back, so a name is
 * listed from, and found in, the first folder that holds it.
 */
#include "publishing/TemplateCatalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "utilities/FolderScanner.h"
#include "utilities/ProgramLocation.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr const char* kTemplatesFolder = "templates";
constexpr const char* kDataSubfolder = "kelvara/templates";

// The variable's value when it is set and not empty.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

// Refusing "..", "/" and NUL keeps JoinPath(folder, name) inside the search folder; a NUL inside a
// std::string would cut the path short at c_str().
bool IsPlainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

StringList TemplateSearchFolders() {
    StringList folders;
    std::string program = GetAppPath(false);
    if (!program.empty()) {
        folders.push_back(program + kTemplatesFolder);
        // An installed program (PREFIX/bin) finds PREFIX/share, wherever PREFIX is.
        folders.push_back(program + "../share/" + kDataSubfolder);
    }

    std::string dataHome = Environment("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored; when HOME is not absolute either, no per-user
    // folder is added.
    if (!IsAbsolute(dataHome)) {
        const std::string home = Environment("HOME");
        dataHome = IsAbsolute(home) ? JoinPath(home, ".local/share") : std::string();
    }
    if (!dataHome.empty()) folders.push_back(JoinPath(dataHome, kDataSubfolder));

    std::string dataDirs = Environment("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // The <= lets the text after the last ':' be read, so start ends at size()+1. For example,
    // "/opt/share/::/usr/share" gives "/opt/share" (the trailing slash is trimmed, though "/"
    // alone is kept), then two empty entries that IsAbsolute skips, then "/usr/share".
    while (start <= dataDirs.size()) {
        std::size_t end = dataDirs.find(':', start);
        if (end == std::string::npos) end = dataDirs.size();
        std::string folder = dataDirs.substr(start, end - start);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (IsAbsolute(folder)) folders.push_back(JoinPath(folder, kDataSubfolder));
        start = end + 1;
    }
    return folders;
}

StringList ListTemplateNames(const StringList& searchFolders) {
    StringList names;
    for (std::string folder : searchFolders) {
        FolderScanner scanner;
        scanner.SetRoot(folder, false);
        StringList children;
        scanner.GetChildNames(children);
        for (const std::string& name : children) {
            // Names equal byte for byte appear once; names that differ only in case both stay.
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    std::stable_sort(names.begin(), names.end(), LessFoldedThenBytes);
    return names;
}

std::string FindTemplateFolder(const StringList& searchFolders, const std::string& name) {
    if (!IsPlainFolderName(name)) return "";
    for (const std::string& folder : searchFolders) {
        const std::string candidate = JoinPath(folder, name);
        if (IsFolder(candidate)) return candidate;
    }
    return "";
}

}  // namespace kelvara
