// The website templates: plain folders, each named after its template, holding a page
// pattern "index.htm" and the files the site needs beside it (style sheets, scripts). They
// are looked for in several folders, the program's own first, so a user can add templates
// without touching the installed ones.
#pragma once

#include <string>

#include "platform/Text.h"

namespace kelvara {

// The name of the template's page pattern, also the name of a site's first page.
inline constexpr const char* kTemplatePageName = "index.htm";

// The folders searched for templates, in this order: "templates" in the program's folder,
// $XDG_DATA_HOME/kelvara/templates (~/.local/share when the variable is unset or not an
// absolute path), then "kelvara/templates" in each absolute entry of $XDG_DATA_DIRS
// (/usr/local/share:/usr/share when unset or empty). Folders that do not exist are listed
// too; they simply hold no template.
StringList TemplateSearchFolders();

// The template names: the subfolders of the search folders, sorted by case-folded name (ties
// by bytes). A name found in an earlier folder hides the same name in later ones.
StringList ListTemplateNames(const StringList& searchFolders);

// The folder of the template `name` (compared byte for byte) in the first search folder
// that holds it; "" when none does or when the name is no plain folder name.
std::string FindTemplateFolder(const StringList& searchFolders, const std::string& name);

// Whether a text can name a template: not empty, no '/' or NUL, not "." or "..".
bool IsPlainFolderName(const std::string& name);

}  // namespace kelvara
