/*
 * Keeps three registries, filled by static initialisers, and a gtest listener that uses them
 * around every test. At test start the listener calls each watched and reset capture and keeps the
 * checks and restorers they return. At test end it runs the settle steps first, then the checks,
 * then the restorers. A check that finds a difference becomes a failure of that test, after
 * putting the state back itself when it can. The registries are function-local statics, so
 * registering from another file's static initialiser finds them already built, whatever the order
 * of initialisation.
 */
#include "tests/support/ProcessState.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kelvara::test {
namespace {

struct WatchedState {
    std::string name;
    detail::StateCapture capture;
};

std::vector<WatchedState>& Watched() {
    static std::vector<WatchedState> watched;
    return watched;
}

std::vector<std::function<void()>>& Settle() {
    static std::vector<std::function<void()>> settle;
    return settle;
}

std::vector<detail::StateCapture>& Reset() {
    static std::vector<detail::StateCapture> reset;
    return reset;
}

class Listener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        checks_.clear();
        // Each capture reads the state now and returns the check that compares against this value
        // at test end.
        for (const WatchedState& state : Watched()) checks_.push_back({state.name, state.capture()});
        restorers_.clear();
        for (const detail::StateCapture& capture : Reset()) restorers_.push_back(capture());
    }

    // Runs before the result is printed (listeners end in reverse order), so a failure added
    // here counts for the test that left the state.
    void OnTestEnd(const ::testing::TestInfo&) override {
        // Settle steps come first, so a worker a test left running has stopped writing before any
        // state is compared or put back.
        for (const auto& step : Settle()) step();
        for (const auto& [name, check] : checks_) {
            // A check that reports a difference has already restored the value when it had a
            // restore function; only the message is added here.
            if (const std::optional<std::string> difference = check()) {
                ADD_FAILURE() << "The test left " << name << " changed: " << *difference
                              << ". Use a guard (tests/support) for what a test sets.";
            }
        }
        // Restorers always return nullopt, so their result is ignored; they run after the checks,
        // so a reset value is never mistaken for a watched change.
        for (const auto& restore : restorers_) restore();
        checks_.clear();
        restorers_.clear();
    }

private:
    std::vector<std::pair<std::string, std::function<std::optional<std::string>()>>> checks_;
    std::vector<std::function<std::optional<std::string>()>> restorers_;
};

}  // namespace

namespace detail {

bool AddWatchedState(std::string name, StateCapture capture) {
    Watched().push_back({std::move(name), std::move(capture)});
    // Returns true only so the call can initialise a static bool.
    return true;
}

bool AddResetState(StateCapture capture) {
    Reset().push_back(std::move(capture));
    return true;
}

}  // namespace detail

bool SettleAfterEachTest(std::function<void()> step) {
    Settle().push_back(std::move(step));
    return true;
}

std::string DescribeAddress(const void* pointer) {
    // The address is written as a decimal integer through uintptr_t.
    return pointer == nullptr ? std::string("none") : "the object at " + std::to_string(reinterpret_cast<std::uintptr_t>(pointer));
}

std::unique_ptr<testing::TestEventListener> ProcessStateListener() { return std::make_unique<Listener>(); }

}  // namespace kelvara::test
