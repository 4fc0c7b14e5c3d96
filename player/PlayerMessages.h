// The player's message boxes go through one small service, so that tests can record them
// instead of showing them. The player has its own: it links Qt Widgets and the resource
// container only, not the program's window layer and its services.
#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

namespace kelvara {

// The caption of a box that only a screen saver shows (the offer to install it, the note that
// it has no settings); a refusal carries the caption of its package's kind.
inline constexpr const char* kPlayerMessageCaption = "Screen Saver";

// A box's content. Its texts are plain text: they name the package's file, which anybody may
// have named, and the reasons its photos failed.
struct PlayerMessage {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // A longer list behind the box's "Show Details..." button; none when empty.
    QString details;
    QString caption = QString::fromLatin1(kPlayerMessageCaption);
};

class PlayerMessageService {
public:
    virtual ~PlayerMessageService() = default;
    // Shows the box; the button pressed.
    virtual QMessageBox::StandardButton Show(const PlayerMessage& message) = 0;
};

// The service in use: the desktop's boxes until something is installed.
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

// The box the desktop's service shows, under the message's caption; the screenshots render it.
std::unique_ptr<QMessageBox> BuildPlayerMessageBox(const PlayerMessage& message);

// A box through the service in use; the button pressed.
QMessageBox::StandardButton ShowPlayerMessage(const PlayerMessage& message);
QMessageBox::StandardButton ShowPlayerMessage(QMessageBox::Icon icon, const QString& text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok);

}  // namespace kelvara
