#include "platform/qt/Messages.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kelvara::test {
namespace {

// Counts its own destruction, so a test sees whether a dropped message freed what it carried.
struct CountingPayload final : MessagePayload {
    explicit CountingPayload(std::atomic<int>& destroyed) : destroyed(destroyed) {}
    ~CountingPayload() override { ++destroyed; }
    std::atomic<int>& destroyed;
};

struct Received {
    MessageId id;
    WPARAM wParam;
    std::string text;
    QThread* thread;
};

void DeliverPending() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MessagesTest, MessagesPostedFromAWorkerArriveOnTheUiThreadInOrder) {
    std::vector<Received> received;
    MessageTarget target([&](Message& message) {
        received.push_back({message.id, message.wParam, message.Text(0), QThread::currentThread()});
    });
    const WindowHandle handle = target.Handle();
    constexpr int kCount = 200;
    std::atomic<int> refused = 0;
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            auto payload = std::make_unique<MessagePayload>(StringList{"file " + std::to_string(i)});
            if (!PostMessage(handle, WM_USER + 1, static_cast<WPARAM>(i), 0, std::move(payload))) ++refused;
        }
    });
    worker.join();
    EXPECT_TRUE(received.empty()) << "nothing may run before the event loop does";

    DeliverPending();

    EXPECT_EQ(refused, 0);
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const Received& message = received[static_cast<std::size_t>(i)];
        EXPECT_EQ(message.id, WM_USER + 1);
        EXPECT_EQ(message.wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(message.text, "file " + std::to_string(i));
        EXPECT_EQ(message.thread, QCoreApplication::instance()->thread());
    }
}

TEST(MessagesTest, PostingToAWindowThatIsGoneFailsAndFreesThePayload) {
    std::atomic<int> destroyed = 0;
    WindowHandle gone;
    {
        MessageTarget target([](Message&) {});
        gone = target.Handle();
        EXPECT_TRUE(IsWindow(gone));
    }
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0, std::make_unique<CountingPayload>(destroyed)));
    EXPECT_FALSE(PostMessage(kNoWindow, WM_USER, 0, 0, std::make_unique<CountingPayload>(destroyed)));
    EXPECT_EQ(destroyed, 2);

    // A handle is never given out again, so the stale one cannot reach a newer window.
    int delivered = 0;
    MessageTarget newer([&](Message&) { ++delivered; });
    EXPECT_NE(newer.Handle(), gone);
    EXPECT_FALSE(PostMessage(gone, WM_USER));
    DeliverPending();
    EXPECT_EQ(delivered, 0);
}

TEST(MessagesTest, MessagesStillQueuedWhenTheWindowGoesAreDroppedAndFreed) {
    std::atomic<int> destroyed = 0;
    int delivered = 0;
    {
        MessageTarget target([&](Message&) { ++delivered; });
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(PostMessage(target.Handle(), WM_USER, 0, 0, std::make_unique<CountingPayload>(destroyed)));
        }
    }
    DeliverPending();
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(destroyed, 3);
}

TEST(MessagesTest, AHandlerMayDestroyItsOwnWindow) {
    std::atomic<int> destroyed = 0;
    int delivered = 0;
    std::unique_ptr<MessageTarget> target;
    target = std::make_unique<MessageTarget>([&](Message& message) {
        ++delivered;
        message.payload.reset();
        target.reset();  // the window closes in response to its first message
    });
    const WindowHandle handle = target->Handle();
    for (int i = 0; i < 3; ++i) PostMessage(handle, WM_USER, 0, 0, std::make_unique<CountingPayload>(destroyed));

    DeliverPending();

    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(destroyed, 3);
    EXPECT_FALSE(IsWindow(handle));
}

TEST(MessagesTest, TheReceiverCanKeepThePayload) {
    std::unique_ptr<MessagePayload> kept;
    MessageTarget target([&](Message& message) { kept = std::move(message.payload); });
    PostMessage(target.Handle(), WM_USER, 0, 0, std::make_unique<MessagePayload>(StringList{"a", "b"}));
    DeliverPending();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->texts, (StringList{"a", "b"}));
}

TEST(MessagesTest, TextOfAMissingPayloadOrIndexIsEmpty) {
    Message message;
    EXPECT_EQ(message.Text(0), "");
    message.payload = std::make_unique<MessagePayload>(StringList{"only"});
    EXPECT_EQ(message.Text(0), "only");
    EXPECT_EQ(message.Text(1), "");
}

}  // namespace
}  // namespace kelvara::test
