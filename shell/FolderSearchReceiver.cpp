/*
 * Packs the search messages into payloads and unpacks posted messages into typed handler calls.
 * Found entries and the end result carry the number of their search, so the window drops anything
 * an earlier search still has queued. The tree's two folder messages carry the folder as the
 * payload's text.
 */
#include "shell/FolderSearchReceiver.h"

#include "shell/FolderCommands.h"

namespace kelvara {
namespace {

// Messages of the search worker to its window.
constexpr MessageId kSearchFoundMessage = WM_USER + 340;
constexpr MessageId kSearchEndedMessage = WM_USER + 341;

// The entries are taken by value and moved in, so a batch is moved from the worker into the
// message rather than copied.
struct SearchFoundPayload : MessagePayload {
    SearchFoundPayload(std::uint64_t search, std::vector<FoundEntry> entries)
        : search(search), entries(std::move(entries)) {}
    std::uint64_t search;
    std::vector<FoundEntry> entries;
};

struct SearchEndedPayload : MessagePayload {
    SearchEndedPayload(std::uint64_t search, const FolderSearchResult& result) : search(search), result(result) {}
    std::uint64_t search;
    FolderSearchResult result;
};

template <class Handler, class... Arguments>
void Call(const Handler& handler, Arguments&&... arguments) {
    // An empty handler is skipped, so a receiver may leave either handler unset.
    if (handler) handler(std::forward<Arguments>(arguments)...);
}

}  // namespace

bool FolderSearchReceiver::Deliver(const Message& message, std::uint64_t search) const {
    switch (message.id) {
        case kSearchFoundMessage: {
            const auto* payload = dynamic_cast<const SearchFoundPayload*>(message.payload.get());
            // A payload of the wrong type, or from another search, is dropped, but the message
            // still counts as delivered.
            if (payload != nullptr && payload->search == search) Call(found, payload->entries);
            return true;
        }
        case kSearchEndedMessage: {
            const auto* payload = dynamic_cast<const SearchEndedPayload*>(message.payload.get());
            if (payload != nullptr && payload->search == search) Call(ended, payload->result);
            return true;
        }
        default: return false;
    }
}

bool PostFoundEntries(WindowHandle window, std::uint64_t search, std::vector<FoundEntry> entries) {
    return PostMessage(window, kSearchFoundMessage, 0, 0,
                       std::make_unique<SearchFoundPayload>(search, std::move(entries)));
}

bool PostSearchEnded(WindowHandle window, std::uint64_t search, const FolderSearchResult& result) {
    return PostMessage(window, kSearchEndedMessage, 0, 0, std::make_unique<SearchEndedPayload>(search, result));
}

bool FolderSearchRequestReceiver::Deliver(const Message& message) const {
    if (message.id != WM_SEARCH_FOLDER_STEP && message.id != WM_SEARCH_FOLDER_RUN) return false;
    const std::string& folder = message.Text(0);
    // A message without a folder is taken but calls nothing.
    if (folder.empty()) return true;
    // STEP goes to `requested` and RUN goes to `opened`.
    Call(message.id == WM_SEARCH_FOLDER_STEP ? requested : opened, folder);
    return true;
}

bool PostSearchRequested(WindowHandle tree, const std::string& folder) {
    // The folder travels as the payload's first text, where Deliver reads it with Text(0).
    return PostMessage(tree, WM_SEARCH_FOLDER_STEP, 0, 0, std::make_unique<MessagePayload>(StringList{folder}));
}

bool PostSearchOpened(WindowHandle tree, const std::string& folder) {
    return PostMessage(tree, WM_SEARCH_FOLDER_RUN, 0, 0, std::make_unique<MessagePayload>(StringList{folder}));
}

}  // namespace kelvara
