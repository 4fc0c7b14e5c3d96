/*
 * Checks how BatchReport turns a run's messages into the lists and counts a host shows. In the
 * first test, messages are posted to an Inbox the report gathers from, and only reach it once
 * posted events are delivered. The other tests hand messages or failures straight to the report
 * through Take, AddFailed and AddWriteFailed. CountsLine is checked for an ordinary run, a stopped
 * one and a sample end message, and AllWritten against each kind of shortfall.
 */
#include "engine/BatchReport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace kelvara {
namespace {

// Delivers the events already posted on this thread, so the report's handlers run before the next
// check.
void DeliverPending() { QCoreApplication::sendPostedEvents(); }

// Posted through the channel, as the worker posts them, to an inbox the report gathers from.
TEST(BatchReportTest, GathersTheRunsMessagesAndCountsFromTheEndMessage) {
    BatchReport report;
    Inbox inbox;
    report.GatherFrom(inbox);
    Post(inbox.Handle(), WM_BATCH_FILE_FAILED{"/in/text.jpg", "Not a JPEG file"});
    Post(inbox.Handle(), WM_BATCH_WRITE_FAILED{"/out/b.jpg", "No space left on device"});
    Post(inbox.Handle(), WM_BATCH_FILE_DAMAGED{"/in/cut.jpg", "/out/cut.jpg"});
    Post(inbox.Handle(), WM_BATCH_THUMBNAIL_FAILED{"/th/cut.jpg", "/out/cut.jpg", "the written output could not be read back"});
    Post(inbox.Handle(), WM_BATCH_FILE_FAILED{"/in/empty.jpg", ""});
    Post(inbox.Handle(), WM_BATCH_FOLDER_FAILED{"/out", "Read-only file system", false, 4});
    Post(inbox.Handle(), WM_BATCH_FOLDER_FAILED{"/th", "No space left on device", true, 2});
    DeliverPending();
    // Every message before the end one has been gathered, yet finished stays false until
    // WM_BATCH_FINISHED arrives.
    EXPECT_FALSE(report.finished);

    Post(inbox.Handle(), WM_BATCH_FINISHED{BatchOutcome{.written = 3, .thumbnails = 2}, std::nullopt});
    DeliverPending();

    EXPECT_TRUE(report.finished);
    // Failed inputs come first, in posted order, then failed outputs; the failure with an empty
    // reason is kept, with its reason stored as "".
    EXPECT_EQ(report.NotWritten(), (StringList{"/in/text.jpg", "/in/empty.jpg", "/out/b.jpg"}));
    EXPECT_EQ(report.failedReasons, (StringList{"Not a JPEG file", ""}));
    EXPECT_EQ(report.writeFailedReasons, StringList{"No space left on device"});
    EXPECT_EQ(report.damaged, StringList{"/in/cut.jpg"});
    EXPECT_EQ(report.thumbnailFailed, StringList{"/th/cut.jpg"});
    EXPECT_EQ(report.thumbnailFailedReasons, StringList{"the written output could not be read back"});
    // The refused counts are the folder messages' notWritten fields: 4 photos for /out and 2
    // thumbnails for /th. So "failed 7" is 2 inputs + 1 output + 4 refused, while written 3 and
    // thumbnails 2 come only from the end message.
    EXPECT_EQ(report.RefusedOutputs(), 4);
    EXPECT_EQ(report.RefusedThumbnails(), 2);
    EXPECT_FALSE(report.AllWritten());
    // The photos the output folder refused are failed ones; its refused thumbnails are not.
    EXPECT_EQ(report.CountsLine(), "written 3 failed 7 damaged 1 thumbnails 2");
}

// A run that falls short anywhere, a thumbnail included, is not all written.
TEST(BatchReportTest, AllWrittenOnlyWhenNothingIsMissing) {
    struct Case {
        const char* name;
        void (*add)(BatchReport&);
        bool allWritten;
    };
    // Each case adds one shortfall to an empty report; a damaged input that was still written does
    // not count against AllWritten.
    const Case cases[] = {
        {"nothing missing", [](BatchReport&) {}, true},
        {"a damaged input, written", [](BatchReport& r) { r.Take(WM_BATCH_FILE_DAMAGED{"/in/a.jpg", "/out/a.jpg"}); }, true},
        {"an input", [](BatchReport& r) { r.AddFailed("/in/a.jpg", "empty file"); }, false},
        {"an output", [](BatchReport& r) { r.AddWriteFailed("/out/a.jpg", "Permission denied"); }, false},
        {"a thumbnail", [](BatchReport& r) { r.Take(WM_BATCH_THUMBNAIL_FAILED{"/th/a.jpg", "/out/a.jpg", "x"}); }, false},
        {"a thumbnail folder",
         [](BatchReport& r) { r.Take(WM_BATCH_FOLDER_FAILED{"/th", "Read-only file system", true, 1}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh report per case, so one case's failures never reach the next.
        BatchReport report;
        c.add(report);
        EXPECT_EQ(report.AllWritten(), c.allWritten);
    }
}

TEST(BatchReportTest, TheCountsOfAStoppedRunSaySo) {
    BatchReport report;
    // With stopped set, CountsLine ends in "stopped"; photos 300 and done 85 do not appear in it.
    report.Take(WM_BATCH_FINISHED{BatchOutcome{.written = 85, .thumbnails = 85, .stopped = true, .photos = 300, .done = 85},
                                  std::nullopt});
    EXPECT_EQ(report.CountsLine(), "written 85 failed 0 damaged 0 thumbnails 85 stopped");
}

TEST(BatchReportTest, ASampleEndMessageCountsOnlyWhatItCarries) {
    BatchReport report;
    // The sample result carries no counts: the outcome stays default, yet the message still marks
    // the report finished.
    report.Take(WM_BATCH_FINISHED{BatchOutcome{}, SampleResult{"", "0 x 0 pixels, quality = 75"}});
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.outcome, BatchOutcome{});
    EXPECT_EQ(report.CountsLine(), "written 0 failed 0 damaged 0 thumbnails 0");
}

}  // namespace
}  // namespace kelvara
