// Process-wide state and the tests: every test must leave it as it found it, so the tests of a
// binary pass in any order (--gtest_shuffle) and not only one to a process, as ctest runs them.
//
// Two kinds of state are listed, each by the library that owns it (tests/support/state/),
// and the test binary's listener (ProcessStateListener) looks at both around every test:
//  - watched state, which only a test sets (the environment, the working folder, an
//    installed service or resource, a registry override): a test that leaves it changed
//    fails, by name, and the state is put back for the next test;
//  - reset state, which the code under test changes as it runs, as the program does (the
//    menus' draw style, the forms' switches and hooks, the watermark settings): put back
//    after every test without a word.
// Tests use guards for what they set themselves: ScopedEnvironment, ScopedValue and
// ScopedLocale (TestSupport.h), ScopedResource (ScopedResource.h), the RAII objects of the
// code (ScopedServices, FakeServices, FakeHtmlViews).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing {
class TestEventListener;
}

namespace kelvara::test {

namespace detail {

// Takes the state as it is now and returns a check that tells (and undoes) a difference.
using StateCapture = std::function<std::function<std::optional<std::string>()>()>;

bool AddWatchedState(std::string name, StateCapture capture);
bool AddResetState(StateCapture capture);

}  // namespace detail

// Lists a piece of state a test must leave unchanged. `read` takes it, `restore` puts a taken
// value back (empty when nothing can), `describe` writes one for the failure message. Call it
// from a static initialiser: `const bool watched = WatchProcessState<int>(...);`.
template <typename T>
bool WatchProcessState(std::string name, std::function<T()> read, std::function<void(const T&)> restore,
                       std::function<std::string(const T&)> describe) {
    return detail::AddWatchedState(std::move(name), [read, restore, describe] {
        return [before = read(), read, restore, describe]() -> std::optional<std::string> {
            const T after = read();
            if (after == before) return std::nullopt;
            if (restore) restore(before);
            return "it was " + describe(before) + ", the test left " + describe(after) +
                   (restore ? "; it has been put back" : "; it cannot be put back from here");
        };
    });
}

// Lists a value that is put back after every test, whatever the test did with it.
template <typename T>
bool ResetAfterEachTest(T& value) {
    return detail::AddResetState([&value] {
        return [before = value, &value]() -> std::optional<std::string> {
            value = before;
            return std::nullopt;
        };
    });
}

// The same for state reached through functions.
template <typename T>
bool ResetAfterEachTest(std::function<T()> read, std::function<void(const T&)> restore) {
    return detail::AddResetState([read, restore] {
        return [before = read(), restore]() -> std::optional<std::string> {
            restore(before);
            return std::nullopt;
        };
    });
}

// "none", or the object's address: how a watched pointer is written in a failure message.
std::string DescribeAddress(const void* pointer);

// Runs `step` after every test, in the order listed, before any listed state is checked or
// put back: for what must settle first (a worker a test left running is joined, so that it
// writes nothing after the state it shares has been put back).
bool SettleAfterEachTest(std::function<void()> step);

// The listener that checks and puts back the listed state around every test; TestMain
// appends it to the binary's listeners.
std::unique_ptr<testing::TestEventListener> ProcessStateListener();

}  // namespace kelvara::test
