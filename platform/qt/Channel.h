// The one way for work to reach a window.
//
// A message is a type: a struct named as its message, whose members are what it carries, e.g.
//
//     struct WM_BATCH_FILE_FAILED { std::string input; std::string reason; };
//
// Its identity is the type itself (MessageIdentityOf<M>, the address of a variable of its
// own), so no number is chosen by hand and two messages can never share an identity. A window
// owns an Inbox and names one typed handler per message it takes (a second handler for a type
// is refused, so two components can never silently share one inbox); Post may be called from any
// thread, and the handler runs later on the thread that made the inbox, from its Qt event
// loop, in the order the messages were posted. A message posted to an inbox that has gone, or
// still queued when it goes, is dropped with everything it carries; a message the inbox has no
// handler for is dropped on arrival.
//
// An inbox is known by a WindowHandle, a number never given out twice within the process, so
// a message for an inbox that has gone can never reach a newer one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace kelvara {

using WindowHandle = std::uint64_t;
inline constexpr WindowHandle kNoWindow = 0;

using MessageIdentity = const void*;

namespace channel_detail {

// Writable, so no linker folds two types' variables into one.
template <class M>
inline char kIdentity = 0;

// What travels: the message by value, with its identity beside it.
struct Envelope {
    explicit Envelope(MessageIdentity identity) : identity(identity) {}
    virtual ~Envelope() = default;
    const MessageIdentity identity;
};

template <class M>
struct Carried final : Envelope {
    explicit Carried(M message);
    M message;
};

// Queues the envelope for the inbox's thread; false, with the envelope freed, when the handle
// is kNoWindow or its inbox has gone.
bool PostEnvelope(WindowHandle window, std::unique_ptr<Envelope> envelope);

// Throws std::logic_error naming the message type whose handler was named twice.
[[noreturn]] void RefuseSecondHandler(const std::type_info& message);

// A message type as it is declared: not const, not a reference. The handler is found by the
// type's identity and the envelope cast back to the type it was named for, so a handler named
// for `const WM_X` would be handed an envelope that holds a `WM_X`.
template <class M>
inline constexpr bool kPlainMessageType = std::is_class_v<M> && std::is_same_v<M, std::remove_cvref_t<M>>;

// The inbox's registration and event queue (Channel.cpp).
class Mailbox;

}  // namespace channel_detail

// The identity of message type M: the address of a variable that exists once per type, so
// distinct types never share one. (Under AddressSanitizer the compiler will not compare such
// addresses in a constant expression, so the checks are made at run time.)
template <class M>
inline constexpr MessageIdentity MessageIdentityOf = &channel_detail::kIdentity<std::remove_cvref_t<M>>;

template <class M>
channel_detail::Carried<M>::Carried(M message)
    : Envelope(MessageIdentityOf<M>), message(std::move(message)) {}

// Queues message for the window's inbox. False, with the message dropped, when the handle is
// kNoWindow or its inbox has gone.
template <class M>
bool Post(WindowHandle window, M message) {
    static_assert(channel_detail::kPlainMessageType<M>, "a message is a struct of its own, posted by value");
    return channel_detail::PostEnvelope(window, std::make_unique<channel_detail::Carried<M>>(std::move(message)));
}

// True while the window's inbox exists.
bool IsWindow(WindowHandle window);

// A window's receiving end. Make it, name its handlers and destroy it on the thread that is to
// run them (the user-interface thread, which needs a running Qt event loop for messages to
// arrive). Destroying it (also from inside one of its own handlers) drops every message still
// queued.
class Inbox {
public:
    Inbox();
    ~Inbox();
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    WindowHandle Handle() const { return handle_; }

    // Names the handler of message type M (the type itself, never a const or reference form);
    // the handler may take the message by reference and move what it carries. An inbox has
    // one handler a type: naming a second one throws std::logic_error, in every build, so a
    // component that would take over another's messages fails at once instead of silently.
    template <class M, class Handler>
    Inbox& On(Handler handler) {
        static_assert(channel_detail::kPlainMessageType<M>,
                      "a handler is named for the message type itself, not a const or reference form");
        static_assert(std::is_invocable_v<Handler&, M&>, "the handler takes the message it is named for");
        std::function<void(channel_detail::Envelope&)> typed =
            [handler = std::move(handler)](channel_detail::Envelope& envelope) mutable {
                handler(static_cast<channel_detail::Carried<M>&>(envelope).message);
            };
        if (!handlers_.try_emplace(MessageIdentityOf<M>, std::move(typed)).second) {
            channel_detail::RefuseSecondHandler(typeid(M));
        }
        return *this;
    }

private:
    void Dispatch(channel_detail::Envelope& envelope);

    std::unordered_map<MessageIdentity, std::function<void(channel_detail::Envelope&)>> handlers_;
    channel_detail::Mailbox* mailbox_;
    WindowHandle handle_;
};

}  // namespace kelvara
