#include "platform/qt/Channel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

// Qt hands a posted event to the receiving thread under its own futex-based lock, which
// ThreadSanitizer cannot see; the event itself marks the hand-off for it, so the message a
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

using channel_detail::Envelope;

namespace {

QEvent::Type MessageEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class MessageEvent final : public QEvent {
public:
    explicit MessageEvent(std::unique_ptr<Envelope> envelope)
        : QEvent(MessageEventType()), envelope(std::move(envelope)) {
        KELVARA_HANDOFF_RELEASE(this);
    }
    // Delivered or dropped, the event ends on the receiving thread.
    ~MessageEvent() override { KELVARA_HANDOFF_ACQUIRE(this); }
    std::unique_ptr<Envelope> envelope;
};

}  // namespace

// Lives on the receiving thread; Qt queues the posted events on it and drops (deletes) the
// ones still queued when it is destroyed.
class channel_detail::Mailbox final : public QObject {
public:
    using Handler = std::function<void(Envelope&)>;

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
        handler_(*static_cast<MessageEvent*>(event)->envelope);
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

Inbox::Inbox() : mailbox_(new channel_detail::Mailbox([this](Envelope& envelope) { Dispatch(envelope); })) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    handle_ = registry.next++;
    registry.windows.emplace(handle_, mailbox_);
}

Inbox::~Inbox() {
    {
        WindowRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        registry.windows.erase(handle_);
    }
    // Once unregistered nothing new can be posted to the mailbox; deleting it drops what is
    // queued. From inside one of this inbox's handlers it must outlive the running call.
    if (mailbox_->Dispatching() || QThread::currentThread() != mailbox_->thread()) {
        mailbox_->Detach();
        mailbox_->deleteLater();
    } else {
        delete mailbox_;
    }
}

void Inbox::Dispatch(Envelope& envelope) {
    const auto found = handlers_.find(envelope.identity);
    if (found == handlers_.end()) return;
    // A handler may name others (or destroy the inbox): call a copy of it.
    auto handler = found->second;
    handler(envelope);
}

void channel_detail::RefuseSecondHandler(const std::type_info& message) {
    int status = 0;
    char* readable = abi::__cxa_demangle(message.name(), nullptr, nullptr, &status);
    const std::string name = status == 0 && readable != nullptr ? readable : message.name();
    std::free(readable);
    throw std::logic_error("an inbox already has a handler for " + name);
}

bool channel_detail::PostEnvelope(WindowHandle window, std::unique_ptr<Envelope> envelope) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.windows.find(window);
    if (found == registry.windows.end()) return false;
    // Posting under the lock keeps the mailbox alive until the event is queued on it.
    QCoreApplication::postEvent(found->second, new MessageEvent(std::move(envelope)));
    return true;
}

bool IsWindow(WindowHandle window) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    return registry.windows.count(window) != 0;
}

}  // namespace kelvara
