/*
 * Carries a photo turn's messages from the worker to the view. Two private message numbers each
 * carry a payload that holds the turn's number and either one step or the outcome. The Post
 * functions wrap a step or outcome in its payload and post it. Deliver, on the view's side,
 * matches the message number, checks the payload type and turn number, and calls the handler that
 * was set.
 */
#include "shell/PhotoTurnReceiver.h"

#include <memory>
#include <utility>

namespace kelvara {
namespace {

// Messages of the turning worker to its view.
constexpr MessageId kTurnStepMessage = WM_USER + 350;
// The two numbers must differ from every other WM_USER-based message the view receives, or Deliver
// would take that message for a turn's.
constexpr MessageId kTurnEndedMessage = WM_USER + 351;

struct TurnStepPayload : MessagePayload {
    TurnStepPayload(std::uint64_t turn, const PhotoTurnStep& step) : turn(turn), step(step) {}
    std::uint64_t turn;
    PhotoTurnStep step;
};

struct TurnEndedPayload : MessagePayload {
    TurnEndedPayload(std::uint64_t turn, PhotoTurnOutcome outcome) : turn(turn), outcome(std::move(outcome)) {}
    std::uint64_t turn;
    PhotoTurnOutcome outcome;
};

// Calls handler with the member named by member, but only when the payload really is of type
// Payload, belongs to turn `turn`, and a handler is set. Otherwise the message is silently
// dropped.
template <class Payload, class Handler, class Member>
void CallFor(const Message& message, std::uint64_t turn, const Handler& handler, Member member) {
    const auto* payload = dynamic_cast<const Payload*>(message.payload.get());
    if (payload != nullptr && payload->turn == turn && handler) handler(payload->*member);
}

}  // namespace

bool PhotoTurnReceiver::Deliver(const Message& message, std::uint64_t turn) const {
    switch (message.id) {
        // True is returned even when CallFor drops the message for another turn, so the caller
        // treats it as handled and does not pass it on.
        case kTurnStepMessage: CallFor<TurnStepPayload>(message, turn, photoDone, &TurnStepPayload::step); return true;
        case kTurnEndedMessage:
            CallFor<TurnEndedPayload>(message, turn, ended, &TurnEndedPayload::outcome);
            return true;
        default: return false;
    }
}

// The step is copied into the payload. Its shared thumbnail pointer is shared, not duplicated.
bool PostPhotoTurnStep(WindowHandle view, std::uint64_t turn, const PhotoTurnStep& step) {
    return PostMessage(view, kTurnStepMessage, 0, 0, std::make_unique<TurnStepPayload>(turn, step));
}

bool PostPhotoTurnEnded(WindowHandle view, std::uint64_t turn, PhotoTurnOutcome outcome) {
    return PostMessage(view, kTurnEndedMessage, 0, 0, std::make_unique<TurnEndedPayload>(turn, std::move(outcome)));
}

}  // namespace kelvara
