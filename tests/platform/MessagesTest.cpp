// The channel's transport under load and across lifetimes: many messages from a worker keep
// their order and arrive on the inbox's thread; an inbox that has gone takes nothing, frees
// what was posted to it, and its handle is never given to a newer one.
#include "platform/qt/Channel.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvara::test {
namespace {

struct WM_TEST_FILE {
    int index = 0;
    std::string name;
};

// Counts its own destruction, so a test sees whether a dropped message freed what it carried.
struct Counted {
    explicit Counted(std::atomic<int>& destroyed) : destroyed(&destroyed) {}
    Counted(Counted&& other) noexcept : destroyed(std::exchange(other.destroyed, nullptr)) {}
    ~Counted() {
        if (destroyed != nullptr) ++*destroyed;
    }
    std::atomic<int>* destroyed;
};
struct WM_TEST_COUNTED {
    Counted counted;
};

void DeliverPending() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MessagesTest, ManyMessagesFromAWorkerArriveOnTheUiThreadInOrder) {
    struct Received {
        int index;
        std::string name;
        QThread* thread;
    };
    std::vector<Received> received;
    Inbox inbox;
    inbox.On<WM_TEST_FILE>([&](WM_TEST_FILE& file) {
        received.push_back({file.index, std::move(file.name), QThread::currentThread()});
    });
    const WindowHandle handle = inbox.Handle();
    constexpr int kCount = 200;
    std::atomic<int> refused = 0;
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            if (!Post(handle, WM_TEST_FILE{i, "file " + std::to_string(i)})) ++refused;
        }
    });
    worker.join();
    EXPECT_TRUE(received.empty()) << "nothing may run before the event loop does";

    DeliverPending();

    EXPECT_EQ(refused, 0);
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const Received& message = received[static_cast<std::size_t>(i)];
        EXPECT_EQ(message.index, i);
        EXPECT_EQ(message.name, "file " + std::to_string(i));
        EXPECT_EQ(message.thread, QCoreApplication::instance()->thread());
    }
}

TEST(MessagesTest, PostingToAnInboxThatIsGoneFailsFreesTheMessageAndNeverReachesANewerOne) {
    std::atomic<int> destroyed = 0;
    WindowHandle gone;
    {
        Inbox inbox;
        gone = inbox.Handle();
        EXPECT_NE(gone, kNoWindow);
        EXPECT_TRUE(IsWindow(gone));
    }
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(Post(gone, WM_TEST_COUNTED{Counted(destroyed)}));
    EXPECT_FALSE(Post(kNoWindow, WM_TEST_COUNTED{Counted(destroyed)}));
    EXPECT_EQ(destroyed, 2);

    // A handle is never given out again, so the stale one cannot reach a newer inbox.
    int delivered = 0;
    Inbox newer;
    newer.On<WM_TEST_FILE>([&](WM_TEST_FILE&) { ++delivered; });
    EXPECT_NE(newer.Handle(), gone);
    EXPECT_FALSE(Post(gone, WM_TEST_FILE{}));
    DeliverPending();
    EXPECT_EQ(delivered, 0);
}

TEST(MessagesTest, MessagesStillQueuedWhenTheInboxGoesAreDroppedAndFreed) {
    std::atomic<int> destroyed = 0;
    int delivered = 0;
    {
        Inbox inbox;
        inbox.On<WM_TEST_COUNTED>([&](WM_TEST_COUNTED&) { ++delivered; });
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Post(inbox.Handle(), WM_TEST_COUNTED{Counted(destroyed)}));
    }
    DeliverPending();
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(destroyed, 3);
}

// A worker posts while the inbox goes on the user-interface thread: each message is taken
// before, or refused or dropped after, and every one is freed.
TEST(MessagesTest, AnInboxMayGoWhileAWorkerStillPosts) {
    std::atomic<int> destroyed = 0;
    std::atomic<int> attempts = 0;
    std::atomic<int> accepted = 0;
    std::atomic<int> refused = 0;
    int delivered = 0;
    auto inbox = std::make_unique<Inbox>();
    inbox->On<WM_TEST_COUNTED>([&](WM_TEST_COUNTED&) { ++delivered; });
    const WindowHandle handle = inbox->Handle();
    std::thread worker([&] {
        while (refused < 20) {
            ++attempts;
            if (Post(handle, WM_TEST_COUNTED{Counted(destroyed)})) {
                ++accepted;
            } else {
                ++refused;
            }
        }
    });
    while (accepted < 100) QCoreApplication::processEvents();
    inbox.reset();
    worker.join();
    DeliverPending();

    EXPECT_GT(delivered, 0);
    EXPECT_LE(delivered, static_cast<int>(accepted));
    EXPECT_EQ(destroyed, static_cast<int>(attempts));
}

}  // namespace
}  // namespace kelvara::test
