// What keeps a batch run on several threads looking like a run through its files in order:
// names (and rename numbers) taken in input order, later files winning where two write the
// same path, and the files' reports handed on in input order. Each is safe to use from every
// thread of a run; with one thread nothing ever waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kelvara {

// Files take their output names so that a run stopped at any moment has done the first files
// of its list and none after them, as one thread going through the list would have. A stop
// request leaves every file after the last one named (its stop token is set, whatever it is
// doing, and it takes no name); the files before that one finish. When the names carry rename
// numbers, a file's number is the count of named files before it, so it waits for every
// earlier file to decide: named, passed (it takes no name: not an image, unreadable) or left
// at a stop. Each decides soon: once it has been read, or has failed, or at a stop request,
// which cancels its reading.
class NamingSequence {
public:
    NamingSequence(std::size_t fileCount, bool numbered);

    // Begins file `index`: the stop token its work watches, set already when a stop request
    // came before and leaves the file.
    std::stop_token Begin(std::size_t index);
    // File `index` takes an output name: its number (0 when the names are not numbered), or
    // nothing when a stop request leaves the file.
    std::optional<int> Name(std::size_t index);
    // File `index` takes no output name.
    void Pass(std::size_t index);
    // File `index` saw its stop token set before it was named.
    void Stop(std::size_t index);
    // The run's stop request; later ones change nothing.
    void RequestStop();

private:
    enum class Decision : signed char { Undecided, Passed, Named, Stopped };

    // Both under the lock.
    bool LeftAtStop(std::size_t index) const { return stopFrom_ && index >= *stopFrom_; }
    void Decide(std::size_t index, Decision decision);

    const bool numbered_;
    std::mutex mutex_;
    std::condition_variable decided_;
    std::vector<Decision> decisions_;
    std::vector<std::optional<std::stop_source>> stops_;  // of the files begun and undecided
    std::size_t settled_ = 0;               // every file before it has decided
    int namedBefore_ = 0;                   // named files before `settled_`
    std::size_t namedEnd_ = 0;              // one past the last file named
    std::optional<std::size_t> stopFrom_;   // the first file a stop request leaves
};

// Decides once for its file: Pass when it goes without a decision (an error before its name).
class NamingDecision {
public:
    NamingDecision(NamingSequence& sequence, std::size_t index) : sequence_(sequence), index_(index) {}
    ~NamingDecision() {
        if (!decided_) sequence_.Pass(index_);
    }
    NamingDecision(const NamingDecision&) = delete;
    NamingDecision& operator=(const NamingDecision&) = delete;

    std::optional<int> Name() {
        decided_ = true;
        return sequence_.Name(index_);
    }
    void Stop() {
        decided_ = true;
        sequence_.Stop(index_);
    }

private:
    NamingSequence& sequence_;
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
