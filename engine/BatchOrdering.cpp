/*
 * NamingSequence keeps all its state under one mutex: Begin hands each file a stop token, Name
 * makes a numbered file wait until every earlier file has decided, and Decide moves the settled
 * mark forward, counting the named files. RequestStop cancels every file from one past the last
 * named onward. OrderedWrites takes a lock per path and remembers the latest file index that wrote
 * it.
 */
#include "engine/BatchOrdering.h"

#include <algorithm>

namespace kelvara {

NamingSequence::NamingSequence(std::size_t fileCount, bool numbered)
    : numbered_(numbered), decisions_(fileCount, Decision::Undecided), stops_(fileCount) {}

std::stop_token NamingSequence::Begin(std::size_t index) {
    const std::lock_guard lock(mutex_);
    std::stop_source& stop = stops_[index].emplace();
    if (LeftAtStop(index)) stop.request_stop();
    return stop.get_token();
}

std::optional<int> NamingSequence::Name(std::size_t index) {
    std::unique_lock lock(mutex_);
    // For example, if file 0 was named and file 1 passed, settled_ is 2 and namedBefore_ is 1, so
    // file 2 gets number 1.
    if (numbered_) decided_.wait(lock, [&] { return settled_ == index || LeftAtStop(index); });
    if (LeftAtStop(index)) {
        Decide(index, Decision::Stopped);
        return std::nullopt;
    }
    const int number = numbered_ ? namedBefore_ : 0;
    Decide(index, Decision::Named);
    namedEnd_ = std::max(namedEnd_, index + 1);
    return number;
}

void NamingSequence::Pass(std::size_t index) {
    const std::lock_guard lock(mutex_);
    Decide(index, Decision::Passed);
}

void NamingSequence::Stop(std::size_t index) {
    const std::lock_guard lock(mutex_);
    Decide(index, Decision::Stopped);
}

void NamingSequence::RequestStop() {
    const std::lock_guard lock(mutex_);
    if (stopFrom_) return;
    // A file before the last one named is finished whatever it is doing: leaving it would
    // leave a gap in the list.
    stopFrom_ = namedEnd_;
    for (std::size_t i = namedEnd_; i < stops_.size(); ++i) {
        if (stops_[i]) stops_[i]->request_stop();
    }
    decided_.notify_all();
}

void NamingSequence::Decide(std::size_t index, Decision decision) {
    decisions_[index] = decision;
    // Dropping the stop source means a later RequestStop can no longer cancel a file that has
    // already decided.
    stops_[index].reset();
    // Decisions can arrive out of order, so the settled mark only moves past an unbroken run of
    // decided files and stops at the first undecided one.
    while (settled_ < decisions_.size() && decisions_[settled_] != Decision::Undecided) {
        if (decisions_[settled_] == Decision::Named) ++namedBefore_;
        ++settled_;
    }
    decided_.notify_all();
}

OrderedWrites::Outcome OrderedWrites::Write(const std::string& path, std::size_t index,
                                            const std::function<bool()>& write) {
    PathState* state = nullptr;
    {
        const std::lock_guard lock(mutex_);
        // The unique_ptr keeps each PathState at a fixed address while the map grows. The map lock
        // is released before the write, so only writes to the same path wait for each other.
        std::unique_ptr<PathState>& entry = paths_[path];
        if (entry == nullptr) entry = std::make_unique<PathState>();
        state = entry.get();
    }
    const std::lock_guard lock(state->mutex);
    // For example, if file 5 has written the path and file 3 arrives, file 3 is superseded. A
    // failed write leaves latest unchanged, so an earlier file may still write.
    if (state->latest && *state->latest > index) return Outcome::Superseded;
    if (!write()) return Outcome::Failed;
    state->latest = index;
    return Outcome::Written;
}

}  // namespace kelvara
