// A folder source for the tree that stands in for a slow or hung mount: a listing reads the
// disk at once, but a listing of a held folder then blocks, whatever its stop token says, until
// the test lets it answer (with what it read when it started) or opens the source. Finding the
// root folders (held with the home folder), making a folder in a held folder and renaming a
// held folder block first and ask the disk once let go. It counts the listings of each folder.
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "shell/ExpView.h"
#include "shell/FolderCommands.h"
#include "shell/FolderListing.h"
#include "shell/FolderTree.h"
#include "tests/shell/ShellTestSupport.h"
#include "utilities/StringHelpers.h"

namespace kelvara::test {

class SlowFolderSource {
public:
    SlowFolderSource() = default;
    // A listing still blocked answers, so its worker can end.
    ~SlowFolderSource() { Open(); }
    SlowFolderSource(const SlowFolderSource&) = delete;
    SlowFolderSource& operator=(const SlowFolderSource&) = delete;

    // The lister keeps the source's state alive for as long as a worker holds it.
    FolderLister Lister() const {
        return [state = state_](const std::string& folder, std::stop_token stop) { return state->List(folder, stop); };
    }

    // Everything the tree asks of the disk, through the source.
    TreeFolderSource Source() const {
        TreeFolderSource source(Lister());
        source.roots = [state = state_] {
            state->Pass(HomeFolder());
            return CurrentTreeRoots();
        };
        source.makeFolder = [state = state_](const std::string& folder) {
            state->Pass(folder);
            return CreateNewFolder(folder);
        };
        source.rename = [state = state_](const std::string& folder, const std::string& newName) {
            state->Pass(folder);
            return RenameFolder(folder, newName);
        };
        return source;
    }

    // Listings of `folder` and of every folder below it wait until they are let go.
    void Hold(const std::string& folder) {
        std::lock_guard lock(state_->mutex);
        state_->held = WithoutTrailingSeparators(folder);
    }
    // Lets the oldest waiting listings answer.
    void Allow(int count) {
        std::lock_guard lock(state_->mutex);
        for (const int ticket : state_->waiting) {
            if (count == 0) break;
            if (state_->released.insert(ticket).second) --count;
        }
        state_->changed.notify_all();
    }
    // Lets the waiting listing that started last answer.
    void AllowNewest() {
        std::lock_guard lock(state_->mutex);
        for (auto ticket = state_->waiting.rbegin(); ticket != state_->waiting.rend(); ++ticket) {
            if (state_->released.insert(*ticket).second) break;
        }
        state_->changed.notify_all();
    }
    // Holds nothing any more: every waiting listing answers.
    void Open() {
        std::lock_guard lock(state_->mutex);
        state_->held.clear();
        state_->changed.notify_all();
    }

    // How many listings wait and have not been let go.
    int Waiting() const {
        std::lock_guard lock(state_->mutex);
        return static_cast<int>(std::count_if(state_->waiting.begin(), state_->waiting.end(),
                                              [&](int ticket) { return state_->released.count(ticket) == 0; }));
    }
    // How many listings of the folder have started.
    int Listings(const std::string& folder) const {
        std::lock_guard lock(state_->mutex);
        const auto found = state_->listings.find(WithoutTrailingSeparators(folder));
        return found == state_->listings.end() ? 0 : found->second;
    }
    // How many listings and other requests have answered.
    int Answered() const {
        std::lock_guard lock(state_->mutex);
        return state_->answered;
    }

private:
    struct State {
        StringList List(const std::string& path, std::stop_token stop) {
            StringList names = ListSubfolders(WithoutTrailingSeparators(path), stop);
            {
                std::lock_guard lock(mutex);
                ++listings[WithoutTrailingSeparators(path)];
            }
            Pass(path);
            return names;
        }
        // Returns once `path` is not held, or its request has been let go.
        void Pass(const std::string& path) {
            const std::string folder = WithoutTrailingSeparators(path);
            std::unique_lock lock(mutex);
            if (IsHeld(folder)) {
                const int ticket = ++lastTicket;
                waiting.push_back(ticket);
                changed.wait(lock, [&] { return !IsHeld(folder) || released.count(ticket) != 0; });
                waiting.erase(std::find(waiting.begin(), waiting.end(), ticket));
            }
            ++answered;
        }
        bool IsHeld(const std::string& folder) const {
            return !held.empty() && folder.compare(0, held.size(), held) == 0 &&
                   (folder.size() == held.size() || folder[held.size()] == '/');
        }

        mutable std::mutex mutex;
        std::condition_variable changed;
        std::string held;
        std::vector<int> waiting;  // tickets of the blocked listings, oldest first
        std::set<int> released;
        int lastTicket = 0;
        int answered = 0;
        std::map<std::string, int> listings;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Runs the event loop until `done` holds, looking again every millisecond: the source changes
// on workers, which post nothing when they block or answer.
inline bool DeliverUntilSeen(const std::function<bool()>& done) {
    QTimer poll;
    poll.start(1);
    return DeliverUntil(done);
}

}  // namespace kelvara::test
