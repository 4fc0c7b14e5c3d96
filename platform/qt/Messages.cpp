#include "platform/qt/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <unordered_map>

// Qt hands a posted event to the receiving thread under its own futex-based lock, which
// ThreadSanitizer cannot see; the event itself marks the hand-off for it, so the payload a
// worker filled is not reported as racing with the handler that reads it.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define KELVARA_HANDOFF_RELEASE(address) __tsan_release(address)
#define KELVARA_HANDOFF_ACQUIRE(address) __tsan_acquire(address)
#else
#define KELVARA_HANDOFF_RELEASE(address) ((void)(address))
#define KELVARA_HANDOFF_ACQUIRE(address) ((void)(address))
#endif

namespace kelvara {

namespace {

QEvent::Type MessageEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class MessageEvent final : public QEvent {
public:
    explicit MessageEvent(Message message) : QEvent(MessageEventType()), message(std::move(message)) {
        KELVARA_HANDOFF_RELEASE(this);
    }
    // Delivered or dropped, the event ends on the receiving thread.
    ~MessageEvent() override { KELVARA_HANDOFF_ACQUIRE(this); }
    Message message;
};

}  // namespace

const std::string& Message::Text(std::size_t index) const {
    static const std::string empty;
    if (payload == nullptr || index >= payload->texts.size()) return empty;
    return payload->texts[index];
}

// Lives on the receiving thread; Qt queues the posted events on it and drops (deletes) the
// ones still queued when it is destroyed.
class MessageTarget::Mailbox final : public QObject {
public:
    explicit Mailbox(Handler handler) : handler_(std::move(handler)) {}

    bool Dispatching() const { return dispatchDepth_ > 0; }
    // Stops delivery without destroying the handler, which may be running right now.
    void Detach() { detached_ = true; }

    bool event(QEvent* event) override {
        KELVARA_HANDOFF_ACQUIRE(event);
        if (event->type() != MessageEventType()) return QObject::event(event);
        if (detached_) return true;
        struct DepthGuard {
            int& depth;
            ~DepthGuard() { --depth; }
        } guard{++dispatchDepth_};
        handler_(static_cast<MessageEvent*>(event)->message);
        return true;
    }

private:
    Handler handler_;
    int dispatchDepth_ = 0;
    std::atomic<bool> detached_ = false;
};

namespace {

struct WindowRegistry {
    std::mutex mutex;
    std::unordered_map<WindowHandle, QObject*> windows;
    WindowHandle next = 1;
};

// Never destroyed: workers may still post while static objects are being torn down.
WindowRegistry& Registry() {
    static auto* registry = new WindowRegistry;
    return *registry;
}

}  // namespace

MessageTarget::MessageTarget(Handler handler) : mailbox_(new Mailbox(std::move(handler))) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    handle_ = registry.next++;
    registry.windows.emplace(handle_, mailbox_);
}

MessageTarget::~MessageTarget() {
    {
        WindowRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        registry.windows.erase(handle_);
    }
    // Once unregistered nothing new can be posted to the mailbox; deleting it drops what is
    // queued. From inside its own handler it must outlive the running call.
    if (mailbox_->Dispatching() || QThread::currentThread() != mailbox_->thread()) {
        mailbox_->Detach();
        mailbox_->deleteLater();
    } else {
        delete mailbox_;
    }
}

bool PostMessage(WindowHandle window, MessageId message, WPARAM wParam, LPARAM lParam,
                 std::unique_ptr<MessagePayload> payload) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.windows.find(window);
    if (found == registry.windows.end()) return false;
    // Posting under the lock keeps the mailbox alive until the event is queued on it.
    QCoreApplication::postEvent(found->second,
                                new MessageEvent(Message{message, wParam, lParam, std::move(payload)}));
    return true;
}

bool IsWindow(WindowHandle window) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    return registry.windows.count(window) != 0;
}

}  // namespace kelvara
