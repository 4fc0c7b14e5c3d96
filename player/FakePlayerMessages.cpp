#include "player/FakePlayerMessages.h"

namespace kelvara {

QMessageBox::StandardButton FakePlayerMessages::Show(const PlayerMessage& message) {
    shown.push_back(message);
    if (!answers.empty()) {
        const QMessageBox::StandardButton answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return message.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
}

}  // namespace kelvara
