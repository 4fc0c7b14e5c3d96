/*
 * Turns the full subfolder paths from a FolderLister into names, keeping the lister's order, and
 * hands the stop token on to the lister.
 */
#include "shell/FolderListing.h"

#include <utility>

#include "utilities/StringHelpers.h"

namespace kelvara {

StringList ListSubfolderNames(const std::string& folder, const FolderLister& lister, std::stop_token stop) {
    StringList names = lister(folder, std::move(stop));
    for (std::string& name : names) GetFileNamePart(name);
    return names;
}

}  // namespace kelvara
