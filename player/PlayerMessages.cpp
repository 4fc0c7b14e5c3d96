/*
 * Every message box goes through PlayerMessages(). It returns the last installed service, or
 * otherwise a desktop service built on first use that shows X11 boxes. ScopedPlayerMessages keeps
 * the service it replaced and puts it back on destruction, so nested installs unwind in reverse
 * order.
 */
#include "player/PlayerMessages.h"

#include "player/X11MessageBox.h"

namespace kelvara {

namespace {

class DesktopPlayerMessages : public PlayerMessageService {
public:
    PlayerButton Show(const PlayerMessage& message) override { return ShowX11MessageBox(message); }
};

PlayerMessageService* g_installed = nullptr;

}  // namespace

PlayerMessageService& PlayerMessages() {
    static DesktopPlayerMessages desktop;
    return g_installed != nullptr ? *g_installed : desktop;
}

ScopedPlayerMessages::ScopedPlayerMessages(PlayerMessageService& service) : previous_(g_installed) {
    g_installed = &service;
}

ScopedPlayerMessages::~ScopedPlayerMessages() { g_installed = previous_; }

PlayerButton ShowPlayerMessage(const PlayerMessage& message) { return PlayerMessages().Show(message); }

PlayerButton ShowPlayerMessage(PlayerIcon icon, const std::string& text, PlayerButtons buttons) {
    return ShowPlayerMessage(PlayerMessage{icon, text, buttons, {}});
}

}  // namespace kelvara
