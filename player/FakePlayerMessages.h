// A recording fake of the player's message service, for tests: installed for its lifetime, it
// records each box and answers from a queue without showing anything, so no test blocks.
#pragma once

#include <deque>
#include <vector>

#include "player/PlayerMessages.h"

namespace kelvara {

class FakePlayerMessages : public PlayerMessageService {
public:
    FakePlayerMessages() : scope_(*this) {}

    PlayerButton Show(const PlayerMessage& message) override;

    // Answers given in order; when none is queued, Yes for a question, OK otherwise.
    std::deque<PlayerButton> answers;
    std::vector<PlayerMessage> shown;

private:
    ScopedPlayerMessages scope_;
};

}  // namespace kelvara
