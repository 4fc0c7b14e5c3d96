// Window messages between threads.
//
// A window is known by a WindowHandle, an integer that is never reused within the process, so
// a message for a window that has gone can never reach a newer one. A receiver owns a
// MessageTarget: creating it registers a handler and yields the handle, destroying it
// unregisters. PostMessage may be called from any thread; the handler runs later on the thread
// that created the target (the user-interface thread), from its Qt event loop, in the order
// the messages were posted.
//
// What the desktop platform passed as heap pointers in wParam (strings the receiver had to
// delete) travels here as an owned MessagePayload, so a message that is dropped - posted to a
// window that has gone, or still queued when its window goes - frees what it carries.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kelvara {

using WindowHandle = std::uint64_t;
inline constexpr WindowHandle kNoWindow = 0;

using MessageId = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

// First number free for a program's private messages.
inline constexpr MessageId WM_USER = 0x0400;

// The owned part of a message: texts, or a derived class carrying an object (a loaded
// thumbnail item, say). The receiver may take it over by moving Message::payload.
struct MessagePayload {
    MessagePayload() = default;
    explicit MessagePayload(StringList texts) : texts(std::move(texts)) {}
    virtual ~MessagePayload() = default;

    StringList texts;
};

struct Message {
    MessageId id = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::unique_ptr<MessagePayload> payload;  // may be null

    // The payload's text at index, or "" when there is no such text.
    const std::string& Text(std::size_t index) const;
};

// A registered receiver of posted messages. Create and destroy it on the thread that is to
// run the handler; that thread needs a running Qt event loop for messages to arrive.
// Destroying it (also from inside its own handler) drops every message still queued for it.
class MessageTarget {
public:
    using Handler = std::function<void(Message&)>;

    explicit MessageTarget(Handler handler);
    ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    WindowHandle Handle() const { return handle_; }

private:
    class Mailbox;
    Mailbox* mailbox_;
    WindowHandle handle_;
};

// Queues a message for the window. False, with the payload freed, when the handle is
// kNoWindow or its target has been destroyed.
bool PostMessage(WindowHandle window, MessageId message, WPARAM wParam = 0, LPARAM lParam = 0,
                 std::unique_ptr<MessagePayload> payload = nullptr);

// True while the window's target exists.
bool IsWindow(WindowHandle window);

}  // namespace kelvara
