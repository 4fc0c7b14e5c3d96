/*
 * Records each message shown, then answers from the queue in order.
 */
#include "player/FakePlayerMessages.h"

namespace kelvara {

PlayerButton FakePlayerMessages::Show(const PlayerMessage& message) {
    shown.push_back(message);
    if (!answers.empty()) {
        const PlayerButton answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Empty queue: Yes when offered, else OK.
    return (message.buttons & kYesButton) != 0 ? kYesButton : kOkButton;
}

}  // namespace kelvara
