#include "platform/qt/Channel.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kelvara::test {
namespace {

struct WM_TEST_STEP {
    int index = 0;
    std::string text;
};
struct WM_TEST_DONE {
    std::unique_ptr<std::string> result;  // move-only, as a decoded picture is
};
// Same members as WM_TEST_STEP: still a message of its own.
struct WM_TEST_OTHER_STEP {
    int index = 0;
    std::string text;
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

struct WM_TEST_FILE {
    int index = 0;
    std::string name;
};

void DeliverPending() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ChannelTest, EachMessageTypeIsAnIdentityOfItsOwn) {
    EXPECT_NE(MessageIdentityOf<WM_TEST_STEP>, MessageIdentityOf<WM_TEST_OTHER_STEP>);
    EXPECT_EQ(MessageIdentityOf<WM_TEST_STEP>, MessageIdentityOf<const WM_TEST_STEP&>);
}

TEST(ChannelTest, MessagesFromAWorkerReachTheirOwnHandlerOnTheUiThreadInOrder) {
    std::vector<std::string> received;
    std::unique_ptr<std::string> result;
    Inbox inbox;
    inbox.On<WM_TEST_STEP>([&](WM_TEST_STEP& step) {
             EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
             received.push_back("step " + std::to_string(step.index) + " " + step.text);
         })
        .On<WM_TEST_OTHER_STEP>([&](WM_TEST_OTHER_STEP& step) { received.push_back("other " + step.text); })
        .On<WM_TEST_DONE>([&](WM_TEST_DONE& done) { result = std::move(done.result); });
    const WindowHandle handle = inbox.Handle();
    std::thread worker([handle] {
        for (int i = 0; i < 3; ++i) Post(handle, WM_TEST_STEP{i, "a"});
        Post(handle, WM_TEST_OTHER_STEP{9, "b"});
        Post(handle, WM_TEST_DONE{std::make_unique<std::string>("whole")});
    });
    worker.join();
    EXPECT_TRUE(received.empty()) << "nothing may run before the event loop does";

    DeliverPending();

    EXPECT_EQ(received, (std::vector<std::string>{"step 0 a", "step 1 a", "step 2 a", "other b"}));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, "whole");
}

TEST(ChannelTest, WhatNoHandlerTakesAndWhatAGoneInboxWouldTakeIsDroppedAndFreed) {
    std::atomic<int> destroyed = 0;
    int delivered = 0;
    WindowHandle gone;
    {
        Inbox inbox;
        inbox.On<WM_TEST_STEP>([&](WM_TEST_STEP&) { ++delivered; });
        gone = inbox.Handle();
        EXPECT_TRUE(Post(gone, WM_TEST_COUNTED{Counted(destroyed)}));  // queued, never taken
        DeliverPending();
        EXPECT_EQ(destroyed, 1) << "a message without a handler is dropped on arrival";
        EXPECT_TRUE(Post(gone, WM_TEST_COUNTED{Counted(destroyed)}));  // still queued when it goes
    }
    DeliverPending();
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(Post(gone, WM_TEST_COUNTED{Counted(destroyed)}));
    EXPECT_FALSE(Post(kNoWindow, WM_TEST_COUNTED{Counted(destroyed)}));
    EXPECT_EQ(destroyed, 4);
    EXPECT_FALSE(Post(gone, WM_TEST_STEP{}));
    DeliverPending();
    EXPECT_EQ(delivered, 0);
}

// A second handler for one type would silently take the messages of the first; it is refused,
// the first stays, and the message reaches it alone. Handlers of other types are still named.
TEST(ChannelTest, ASecondHandlerForOneTypeIsRefusedAndTheFirstKeepsItsMessages) {
    std::vector<std::string> received;
    Inbox inbox;
    inbox.On<WM_TEST_STEP>([&](WM_TEST_STEP& step) { received.push_back("first " + step.text); });
    try {
        inbox.On<WM_TEST_STEP>([&](WM_TEST_STEP& step) { received.push_back("second " + step.text); });
        ADD_FAILURE() << "a second handler for one type was accepted";
    } catch (const std::logic_error& refusal) {
        EXPECT_NE(std::string(refusal.what()).find("WM_TEST_STEP"), std::string::npos) << refusal.what();
    }
    // Refused also when the second one is named inside a handler, and from a chain.
    inbox.On<WM_TEST_OTHER_STEP>([&](WM_TEST_OTHER_STEP& step) {
        received.push_back("other " + step.text);
        EXPECT_THROW(inbox.On<WM_TEST_OTHER_STEP>([](WM_TEST_OTHER_STEP&) {}), std::logic_error);
    });
    EXPECT_THROW(inbox.On<WM_TEST_FILE>([](WM_TEST_FILE&) {}).On<WM_TEST_FILE>([](WM_TEST_FILE&) {}), std::logic_error);

    Post(inbox.Handle(), WM_TEST_STEP{1, "a"});
    Post(inbox.Handle(), WM_TEST_OTHER_STEP{2, "b"});
    Post(inbox.Handle(), WM_TEST_OTHER_STEP{3, "c"});
    DeliverPending();
    EXPECT_EQ(received, (std::vector<std::string>{"first a", "other b", "other c"}));
}

TEST(ChannelTest, AHandlerMayCloseItsOwnInbox) {
    std::atomic<int> destroyed = 0;
    int delivered = 0;
    auto inbox = std::make_unique<Inbox>();
    inbox->On<WM_TEST_COUNTED>([&](WM_TEST_COUNTED&) {
        ++delivered;
        inbox.reset();  // the window closes in answer to its first message
    });
    const WindowHandle handle = inbox->Handle();
    for (int i = 0; i < 3; ++i) Post(handle, WM_TEST_COUNTED{Counted(destroyed)});

    DeliverPending();

    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(destroyed, 3);
    EXPECT_FALSE(IsWindow(handle));
}

TEST(ChannelTest, ManyMessagesFromAWorkerArriveOnTheUiThreadInOrder) {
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

// A handle is never given out again, so a stale one cannot reach a newer inbox.
TEST(ChannelTest, AHandleOfAnInboxThatIsGoneNeverReachesANewerOne) {
    WindowHandle gone;
    {
        Inbox inbox;
        gone = inbox.Handle();
        EXPECT_NE(gone, kNoWindow);
        EXPECT_TRUE(IsWindow(gone));
    }
    EXPECT_FALSE(IsWindow(gone));
    int delivered = 0;
    Inbox newer;
    newer.On<WM_TEST_FILE>([&](WM_TEST_FILE&) { ++delivered; });
    EXPECT_NE(newer.Handle(), gone);
    EXPECT_FALSE(Post(gone, WM_TEST_FILE{}));
    DeliverPending();
    EXPECT_EQ(delivered, 0);
}

TEST(ChannelTest, MessagesStillQueuedWhenTheInboxGoesAreDroppedAndFreed) {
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
TEST(ChannelTest, AnInboxMayGoWhileAWorkerStillPosts) {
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
    // The inbox goes while the worker posts on, once it has taken some of the messages.
    while (delivered == 0) QCoreApplication::processEvents();
    inbox.reset();
    worker.join();
    DeliverPending();

    EXPECT_LE(delivered, static_cast<int>(accepted));
    EXPECT_EQ(destroyed, static_cast<int>(attempts));
}

}  // namespace
}  // namespace kelvara::test
