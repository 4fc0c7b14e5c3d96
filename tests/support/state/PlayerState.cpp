// Process-wide state of the player: its installed message service.
#include "tests/support/ProcessState.h"

#include "player/PlayerMessages.h"

#include <memory>
#include <vector>

namespace kelvara::test {
namespace {

// A scope that sets the service back is kept for the rest of the run, since its end would undo
// that.
void RestorePlayerMessages(PlayerMessageService* const& service) {
    static std::vector<std::unique_ptr<ScopedPlayerMessages>> kept;
    kept.push_back(std::make_unique<ScopedPlayerMessages>(*service));
}

const bool watched[] = {
    WatchProcessState<PlayerMessageService*>("the player's message service", [] { return &PlayerMessages(); },
                                             RestorePlayerMessages, DescribeAddress),
};

}  // namespace
}  // namespace kelvara::test
