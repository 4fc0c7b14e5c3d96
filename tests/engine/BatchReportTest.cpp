#include "engine/BatchReport.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelvara {
namespace {

Message MakeMessage(MessageId id, StringList texts) {
    Message message;
    message.id = id;
    message.wParam = 1;
    message.payload = std::make_unique<MessagePayload>(std::move(texts));
    return message;
}

TEST(BatchReportTest, GathersTheRunsMessagesAndCountsFromTheEndMessage) {
    BatchReport report;
    EXPECT_TRUE(report.Take(MakeMessage(WM_BATCH_FILE_FAILED, {"/in/text.jpg", "Not a JPEG file"})));
    EXPECT_TRUE(report.Take(MakeMessage(WM_BATCH_WRITE_FAILED, {"/out/b.jpg"})));
    EXPECT_TRUE(report.Take(MakeMessage(WM_BATCH_FILE_DAMAGED, {"/in/cut.jpg", "/out/cut.jpg"})));
    EXPECT_TRUE(report.Take(MakeMessage(WM_BATCH_THUMBNAIL_FAILED, {"/th/cut.jpg", "/out/cut.jpg"})));
    EXPECT_TRUE(report.Take(MakeMessage(WM_BATCH_FILE_FAILED, {"/in/empty.jpg"})));
    EXPECT_FALSE(report.Take(MakeMessage(WM_USER + 1, {"/elsewhere"})));
    EXPECT_FALSE(report.finished);

    Message finished;
    finished.id = WM_BATCH_FINISHED;
    finished.payload = std::make_unique<BatchFinishedPayload>(BatchOutcome{.written = 3, .thumbnails = 2}, StringList{});
    EXPECT_TRUE(report.Take(finished));

    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.NotWritten(), (StringList{"/in/text.jpg", "/in/empty.jpg", "/out/b.jpg"}));
    EXPECT_EQ(report.failedReasons, (StringList{"Not a JPEG file", ""}));
    EXPECT_EQ(report.damaged, StringList{"/in/cut.jpg"});
    EXPECT_EQ(report.thumbnailFailed, StringList{"/th/cut.jpg"});
    EXPECT_EQ(report.CountsLine(), "written 3 failed 3 damaged 1 thumbnails 2");
}

TEST(BatchReportTest, TheCountsOfAStoppedRunSaySo) {
    BatchReport report;
    Message finished;
    finished.id = WM_BATCH_FINISHED;
    finished.payload = std::make_unique<BatchFinishedPayload>(
        BatchOutcome{.written = 85, .thumbnails = 85, .stopped = true, .photos = 300, .done = 85}, StringList{});
    EXPECT_TRUE(report.Take(finished));
    EXPECT_EQ(report.CountsLine(), "written 85 failed 0 damaged 0 thumbnails 85 stopped");
}

TEST(BatchReportTest, AnEndMessageWithoutCountsCountsNothing) {
    BatchReport report;
    EXPECT_TRUE(report.Take(MakeMessage(WM_BATCH_FINISHED, {"", "0 x 0 pixels, quality = 75"})));
    EXPECT_EQ(report.outcome, BatchOutcome{});
    EXPECT_EQ(report.CountsLine(), "written 0 failed 0 damaged 0 thumbnails 0");
}

}  // namespace
}  // namespace kelvara
