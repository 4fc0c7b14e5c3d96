/*
 * Locates the help page and hands it to the desktop as a local file URL. FindHelpPage tries the
 * folder beside the program first, then the installed share folder. A message box tells the user
 * when neither exists or the launcher refuses the file. The no-argument OpenHelpPage chains
 * HelpPagePath into the path overload.
 */
#include "utilities/ui/HelpPage.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/Services.h"
#include "utilities/ProgramLocation.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {
namespace {

constexpr char kNoHelpText[] =
    "The help page was not found. It belongs in the folder \"help\" beside the program, or in "
    "share/kelvara/help where the program is installed.";

bool IsReadableFile(const std::string& path) {
    struct stat info {};
    // stat rejects anything that is not a regular file, such as a folder named index.html. access
    // then checks that the file can actually be read.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::string FindHelpPage(const std::string& programFolder) {
    // Without this, an empty folder would test "help/index.html" relative to the current folder
    // instead of the program's.
    if (programFolder.empty()) return {};
    // The order matters: a build's page beside the program wins over an installed copy.
    for (const std::string& candidate :
         {programFolder + "help/index.html", programFolder + "../share/kelvara/help/index.html"}) {
        if (IsReadableFile(candidate)) return candidate;
    }
    return {};
}

std::string HelpPagePath() { return FindHelpPage(GetModulePath(false)); }

void OpenHelpPage(QWidget* owner, const std::string& path) {
    if (path.empty()) {
        ShowMessageBox(owner, kNoHelpText, MB_OK | MB_ICONINFORMATION);
    } else if (!Services().launcher->Open(LocalFileUrl(path))) {
        ShowMessageBox(owner, "The help page " + path + " could not be opened: no program of the desktop shows it.",
                       MB_OK | MB_ICONEXCLAMATION);
    }
}

void OpenHelpPage(QWidget* owner) { OpenHelpPage(owner, HelpPagePath()); }

}  // namespace kelvara
