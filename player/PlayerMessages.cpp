#include "player/PlayerMessages.h"

namespace kelvara {

namespace {

class DesktopPlayerMessages : public PlayerMessageService {
public:
    QMessageBox::StandardButton Show(const PlayerMessage& message) override {
        return static_cast<QMessageBox::StandardButton>(BuildPlayerMessageBox(message)->exec());
    }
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

std::unique_ptr<QMessageBox> BuildPlayerMessageBox(const PlayerMessage& message) {
    auto box = std::make_unique<QMessageBox>(message.icon, message.caption, message.text, message.buttons);
    box->setTextFormat(Qt::PlainText);
    // Qt shows details as plain text whatever they hold.
    if (!message.details.isEmpty()) box->setDetailedText(message.details);
    return box;
}

QMessageBox::StandardButton ShowPlayerMessage(const PlayerMessage& message) { return PlayerMessages().Show(message); }

QMessageBox::StandardButton ShowPlayerMessage(QMessageBox::Icon icon, const QString& text,
                                              QMessageBox::StandardButtons buttons) {
    return ShowPlayerMessage(PlayerMessage{icon, text, buttons, {}});
}

}  // namespace kelvara
