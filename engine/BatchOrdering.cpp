#include "engine/BatchOrdering.h"

namespace kelvara {

RenameSequence::RenameSequence(std::size_t fileCount) : decisions_(fileCount, -1), numbers_(fileCount, 0) {}

int RenameSequence::Name(std::size_t index, bool waitForEarlier) {
    Decide(index, true);
    if (!waitForEarlier) return -1;
    std::unique_lock lock(mutex_);
    decided_.wait(lock, [&] { return settled_ > index; });
    return numbers_[index];
}

void RenameSequence::Pass(std::size_t index) { Decide(index, false); }

void RenameSequence::Decide(std::size_t index, bool named) {
    {
        const std::lock_guard lock(mutex_);
        decisions_[index] = named ? 1 : 0;
        while (settled_ < decisions_.size() && decisions_[settled_] >= 0) {
            numbers_[settled_] = namedBefore_;
            if (decisions_[settled_] == 1) ++namedBefore_;
            ++settled_;
        }
    }
    decided_.notify_all();
}

OrderedWrites::Outcome OrderedWrites::Write(const std::string& path, std::size_t index,
                                            const std::function<bool()>& write) {
    PathState* state = nullptr;
    {
        const std::lock_guard lock(mutex_);
        std::unique_ptr<PathState>& entry = paths_[path];
        if (entry == nullptr) entry = std::make_unique<PathState>();
        state = entry.get();
    }
    const std::lock_guard lock(state->mutex);
    if (state->latest && *state->latest > index) return Outcome::Superseded;
    if (!write()) return Outcome::Failed;
    state->latest = index;
    return Outcome::Written;
}

}  // namespace kelvara
