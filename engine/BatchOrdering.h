// What keeps a batch run on several threads looking like a run through its files in order:
// the rename numbers of the input order, later files winning where two write the same path,
// and the files' reports handed on in input order. Each is safe to use from every thread of
// a run; with one thread nothing ever waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvara {

// Files are numbered by the count of earlier files that took an output name, so file i's
// number waits for the files before it to have decided (each decides soon: once it has been
// read, or has failed, or was left at a stop).
class RenameSequence {
public:
    explicit RenameSequence(std::size_t fileCount);

    // File `index` takes an output name; its number, once every earlier file has decided.
    // `waitForEarlier` false gives -1 at once (numbers unused: the run does not rename).
    int Name(std::size_t index, bool waitForEarlier);
    // File `index` takes no output name.
    void Pass(std::size_t index);

private:
    void Decide(std::size_t index, bool named);

    std::mutex mutex_;
    std::condition_variable decided_;
    std::vector<signed char> decisions_;  // -1 undecided, 0 passed, 1 named
    std::vector<int> numbers_;            // for the files before `settled_`: named files before each
    std::size_t settled_ = 0;             // every file before it has decided
    int namedBefore_ = 0;                 // named files before `settled_`
};

// Decides once for its file: Pass when it goes without having been named.
class RenameDecision {
public:
    RenameDecision(RenameSequence& sequence, std::size_t index) : sequence_(sequence), index_(index) {}
    ~RenameDecision() {
        if (!decided_) sequence_.Pass(index_);
    }
    RenameDecision(const RenameDecision&) = delete;
    RenameDecision& operator=(const RenameDecision&) = delete;

    int Name(bool waitForEarlier) {
        decided_ = true;
        return sequence_.Name(index_, waitForEarlier);
    }

private:
    RenameSequence& sequence_;
    std::size_t index_;
    bool decided_ = false;
};

// Writes to one path in input order: when two files of a run write the same path (two inputs
// with one stem share a thumbnail name), the later file's content stays, as when the files are
// done one after the other. Writes to different paths run side by side.
class OrderedWrites {
public:
    enum class Outcome { Written, Failed, Superseded };

    // Runs `write` for file `index` unless a later file has already written the path
    // (Superseded: the one-after-the-other run would have written it and then lost it).
    Outcome Write(const std::string& path, std::size_t index, const std::function<bool()>& write);

private:
    struct PathState {
        std::mutex mutex;
        std::optional<std::size_t> latest;  // the latest file that has written the path
    };

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<PathState>> paths_;
};

// Hands the results of files finished in any order on in input order: a result waits until
// the results of every file before it have been handed on. `handOn` runs under the buffer's
// lock, one result at a time.
template <typename Result>
class OrderedResults {
public:
    OrderedResults(std::size_t count, std::function<void(std::size_t index, Result&)> handOn)
        : pending_(count), handOn_(std::move(handOn)) {}

    void Deliver(std::size_t index, Result result) {
        const std::lock_guard lock(mutex_);
        pending_[index] = std::move(result);
        while (next_ < pending_.size() && pending_[next_].has_value()) {
            handOn_(next_, *pending_[next_]);
            pending_[next_].reset();
            ++next_;
        }
    }

    // How many results have been handed on.
    std::size_t HandedOn() {
        const std::lock_guard lock(mutex_);
        return next_;
    }

private:
    std::mutex mutex_;
    std::vector<std::optional<Result>> pending_;
    std::size_t next_ = 0;
    std::function<void(std::size_t, Result&)> handOn_;
};

}  // namespace kelvara
