// The user's help: a short HTML page installed with the program (resources/help), shown by
// the desktop's browser as a local file, so it needs no network and no program of ours.
#pragma once

#include <string>

class QWidget;

namespace kelvara {

// The help page of the program whose folder is `programFolder` (with its trailing
// separator): "help/index.html" beside it, where a build puts it, else
// "../share/kelvara/help/index.html", where an installation puts it. "" when neither is a
// readable file.
std::string FindHelpPage(const std::string& programFolder);
// FindHelpPage of the running program.
std::string HelpPagePath();

// Opens the page through the launcher as a local file URL; a box says when there is none
// ("") or the desktop could not open it.
void OpenHelpPage(QWidget* owner, const std::string& path);
// The running program's page.
void OpenHelpPage(QWidget* owner);

}  // namespace kelvara
