// The player's message boxes go through one small service, so that tests can record them
// instead of showing them. The player has its own: it links the resource container and the X11
// client library only, not the program's window layer and its services.
#pragma once

#include <memory>
#include <string>

namespace kelvara {

// The caption of a box that only a screen saver shows (the offer to install it, the note that
// it has no settings); a refusal carries the caption of its package's kind.
inline constexpr const char* kPlayerMessageCaption = "Screen Saver";

enum class PlayerIcon { Information, Question, Critical };

// A box's buttons, as flags; one of them is the answer.
enum PlayerButton : unsigned { kNoButton = 0, kOkButton = 1, kYesButton = 2, kNoAnswerButton = 4 };
using PlayerButtons = unsigned;

// A box's content. Its texts are plain text, drawn as written: they name the package's file,
// which anybody may have named, and the reasons its photos failed.
struct PlayerMessage {
    PlayerIcon icon = PlayerIcon::Information;
    std::string text;
    PlayerButtons buttons = kOkButton;
    // A longer list behind the box's "Show Details..." button; none when empty.
    std::string details;
    std::string caption = kPlayerMessageCaption;
};

class PlayerMessageService {
public:
    virtual ~PlayerMessageService() = default;
    // Shows the box; the button pressed.
    virtual PlayerButton Show(const PlayerMessage& message) = 0;
};

// The service in use: the desktop's boxes (X11MessageBox.h) until something is installed.
PlayerMessageService& PlayerMessages();

// Installs a service for the lifetime of the object.
class ScopedPlayerMessages {
public:
    explicit ScopedPlayerMessages(PlayerMessageService& service);
    ~ScopedPlayerMessages();
    ScopedPlayerMessages(const ScopedPlayerMessages&) = delete;
    ScopedPlayerMessages& operator=(const ScopedPlayerMessages&) = delete;

private:
    PlayerMessageService* previous_;
};

// A box through the service in use; the button pressed.
PlayerButton ShowPlayerMessage(const PlayerMessage& message);
PlayerButton ShowPlayerMessage(PlayerIcon icon, const std::string& text, PlayerButtons buttons = kOkButton);

}  // namespace kelvara
