#include "shell/FolderListing.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/qt/Channel.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

void ListAndPost(WindowHandle inbox, std::uint64_t request, const std::string& folder, const FolderLister& lister,
                 std::stop_token stop) {
    StringList names = lister(folder, stop);
    for (std::string& name : names) GetFileNamePart(name);
    std::size_t from = 0;
    do {
        if (stop.stop_requested()) return;
        const std::size_t to = std::min(names.size(), from + kTreeListingBatch);
        WM_TREE_FOLDERS_LISTED batch{request,
                                     StringList(std::make_move_iterator(names.begin() + static_cast<std::ptrdiff_t>(from)),
                                                std::make_move_iterator(names.begin() + static_cast<std::ptrdiff_t>(to))),
                                     to == names.size()};
        if (!Post(inbox, std::move(batch))) return;
        from = to;
    } while (from < names.size());
}

}  // namespace

WorkerId StartFolderListing(WindowHandle inbox, std::uint64_t request, std::string folder, FolderLister lister) {
    return ProgramWorkers().Start([inbox, request, folder = std::move(folder), lister = std::move(lister)](std::stop_token stop) {
        ListAndPost(inbox, request, folder, lister, std::move(stop));
    }, AtExit::Abandon);
}

}  // namespace kelvara
