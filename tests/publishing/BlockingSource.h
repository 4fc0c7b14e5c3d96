// A folder source that does not answer until the test lets it: it stands for a mount that
// hangs. It notes the threads it was asked on, so a test can tell that the window's thread
// never waited on it; it gives up after a minute, so a fault ends the test instead of hanging.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvara::test {

class BlockingSource {
public:
    // A source that answers `answer` once Answer() is called.
    template <class Result, class... Arguments>
    std::function<Result(Arguments...)> Source(Result answer) {
        return [state = state_, opened = opened_, answer](Arguments...) {
            {
                std::lock_guard lock(state->mutex);
                state->askedOn.push_back(std::this_thread::get_id());
            }
            opened.wait_for(std::chrono::minutes(1));
            return answer;
        };
    }

    void Answer() {
        if (!answered_) gate_->set_value();
        answered_ = true;
    }

    std::size_t TimesAsked() const {
        std::lock_guard lock(state_->mutex);
        return state_->askedOn.size();
    }
    // Whether the source was ever asked on the calling thread.
    bool AskedOnThisThread() const {
        std::lock_guard lock(state_->mutex);
        for (const std::thread::id id : state_->askedOn) {
            if (id == std::this_thread::get_id()) return true;
        }
        return false;
    }

    ~BlockingSource() { Answer(); }

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<std::thread::id> askedOn;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<std::promise<void>> gate_ = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened_ = gate_->get_future().share();
    bool answered_ = false;
};

// Runs the event loop until `done` holds or `milliseconds` have passed; whether it holds.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace kelvara::test
