#include "engine/BatchOrdering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace kelvara {
namespace {

// Files that decide in the reverse of their order still get the numbers of their order: each
// named file's number is the count of named files before it.
TEST(NamingSequenceTest, NumbersFollowTheListWhateverOrderTheFilesDecideIn) {
    const std::vector<bool> named = {true, false, true, true, false, false, true, true};
    NamingSequence sequence(named.size(), true);
    std::vector<std::optional<int>> numbers(named.size());
    std::vector<std::thread> files;
    for (std::size_t i = named.size(); i-- > 0;) {
        files.emplace_back([&, i] {
            if (named[i]) {
                numbers[i] = sequence.Name(i);
            } else {
                sequence.Pass(i);
            }
        });
    }
    for (std::thread& file : files) file.join();
    EXPECT_EQ(numbers, (std::vector<std::optional<int>>{0, std::nullopt, 1, 2, std::nullopt, std::nullopt, 3, 4}));
}

TEST(NamingSequenceTest, AFileThatGoesWithoutDecidingPassesAndUnnumberedNamesNeverWait) {
    NamingSequence numbered(2, true);
    {
        NamingDecision first(numbered, 0);  // left without a name: an error
    }
    NamingDecision second(numbered, 1);
    EXPECT_EQ(second.Name(), 0);

    NamingSequence unnumbered(3, false);
    EXPECT_EQ(unnumbered.Name(2), 0);  // files 0 and 1 have not decided
    EXPECT_FALSE(unnumbered.Begin(1).stop_requested());
}

// A stop request leaves every file after the last one named and none before it, whatever the
// files are doing, so what a run has done is always the first files of its list.
TEST(NamingSequenceTest, AStopLeavesTheFilesAfterTheLastNamedOne) {
    struct Case {
        const char* name;
        bool numbered;
        std::vector<std::size_t> namedBefore;  // files named before the stop request
        std::vector<bool> left;                // by file: its token set, no name to be had
    };
    const Case cases[] = {
        {"nothing named", false, {}, {true, true, true, true}},
        {"a later file named first", false, {2}, {false, false, false, true}},
        {"numbered, in order", true, {0, 1}, {false, false, true, true}},
        {"every file named", false, {0, 1, 2, 3}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamingSequence sequence(c.left.size(), c.numbered);
        std::vector<std::stop_token> tokens;
        for (std::size_t i = 0; i < c.left.size(); i += 2) tokens.push_back(sequence.Begin(i));  // in flight
        for (const std::size_t i : c.namedBefore) EXPECT_TRUE(sequence.Name(i));
        sequence.RequestStop();
        sequence.RequestStop();  // a second request changes nothing
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            SCOPED_TRACE(i);
            const bool named = std::count(c.namedBefore.begin(), c.namedBefore.end(), i) != 0;
            // Files begun before the request see it at once; files begun later, as they begin.
            const std::stop_token token = i % 2 == 0 ? tokens[i / 2] : sequence.Begin(i);
            if (named) continue;
            EXPECT_EQ(token.stop_requested(), c.left[i]);
            EXPECT_EQ(sequence.Name(i).has_value(), !c.left[i]);
        }
    }
}

// A numbered file waiting for an earlier one that is still being read is left at once by a
// stop request.
TEST(NamingSequenceTest, AStopRequestEndsTheWaitOfANumberedFile) {
    NamingSequence sequence(3, true);
    EXPECT_EQ(sequence.Name(0), 0);
    const std::stop_token reading = sequence.Begin(1);
    std::optional<int> waiting = 7;
    std::thread third([&] { waiting = sequence.Name(2); });
    sequence.RequestStop();
    third.join();
    EXPECT_EQ(waiting, std::nullopt);
    EXPECT_TRUE(reading.stop_requested());
}

TEST(OrderedWritesTest, TheLaterFileWinsWhicheverWritesFirst) {
    struct Case {
        const char* name;
        std::vector<std::size_t> order;  // files in the order they write
        std::vector<bool> succeeds;      // by file
        std::vector<OrderedWrites::Outcome> expected;  // by file
        std::string content;
    };
    using Outcome = OrderedWrites::Outcome;
    const Case cases[] = {
        {"in order", {0, 1}, {true, true}, {Outcome::Written, Outcome::Written}, "1"},
        {"later first", {1, 0}, {true, true}, {Outcome::Superseded, Outcome::Written}, "1"},
        {"later fails first", {1, 0}, {true, false}, {Outcome::Written, Outcome::Failed}, "0"},
        {"earlier fails", {0, 1}, {false, true}, {Outcome::Failed, Outcome::Written}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderedWrites writes;
        std::string content = "none";
        std::vector<Outcome> outcomes(2);
        for (const std::size_t file : c.order) {
            outcomes[file] = writes.Write("/out/a.jpg", file, [&] {
                if (c.succeeds[file]) content = std::to_string(file);
                return static_cast<bool>(c.succeeds[file]);
            });
        }
        EXPECT_EQ(outcomes, c.expected);
        EXPECT_EQ(content, c.content);
        // Another path is not held back by this one.
        EXPECT_EQ(writes.Write("/out/b.jpg", 0, [] { return true; }), Outcome::Written);
    }
}

// Many threads writing a few shared paths: each path ends with the content of the latest
// file that wrote it, and no two writes of one path overlap.
TEST(OrderedWritesTest, WritesOfOnePathNeverOverlap) {
    constexpr std::size_t kFiles = 64;
    OrderedWrites writes;
    std::vector<int> content(4, -1);
    std::vector<std::atomic<int>> writing(4);
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kFiles; ++i) {
        threads.emplace_back([&, i] {
            const std::size_t path = i % 4;
            writes.Write("/out/" + std::to_string(path), i, [&] {
                if (writing[path].fetch_add(1) != 0) overlapped = true;
                content[path] = static_cast<int>(i);
                writing[path].fetch_sub(1);
                return true;
            });
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(content, (std::vector<int>{60, 61, 62, 63}));
}

TEST(OrderedResultsTest, ResultsAreHandedOnInListOrder) {
    std::vector<std::pair<std::size_t, std::string>> handedOn;
    OrderedResults<std::string> results(4, [&](std::size_t index, std::string& result) {
        handedOn.emplace_back(index, result);
    });
    results.Deliver(2, "c");
    results.Deliver(1, "b");
    EXPECT_TRUE(handedOn.empty());
    EXPECT_EQ(results.HandedOn(), 0u);
    results.Deliver(0, "a");
    EXPECT_EQ(results.HandedOn(), 3u);
    results.Deliver(3, "d");
    EXPECT_EQ(handedOn, (std::vector<std::pair<std::size_t, std::string>>{{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}}));
}

}  // namespace
}  // namespace kelvara
