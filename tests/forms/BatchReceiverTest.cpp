// The typed edge of the batch worker's messages, and the job a window's settings make.
#include "forms/BatchReceiver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "forms/JobFromSettings.h"
#include "forms/WatermarkDialog.h"
#include "imaging/RasterImage.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

// Builds a Message as the worker posts it: id, wParam and an owned payload moved in, then returned
// by value straight into Deliver.
Message Posted(MessageId id, WPARAM wParam, std::unique_ptr<MessagePayload> payload) {
    Message message;
    message.id = id;
    message.wParam = wParam;
    message.payload = std::move(payload);
    return message;
}

// Wraps a list of strings as a message payload; the failure messages carry two, such as an input
// path and a reason.
std::unique_ptr<MessagePayload> Texts(StringList texts) { return std::make_unique<MessagePayload>(std::move(texts)); }

// Each message reaches its own handler with its texts; nothing else is called.
TEST(BatchReceiverTest, EachMessageReachesItsOwnHandler) {
    // One entry per handler call, so each case can check that exactly one handler ran and with
    // which texts.
    std::vector<std::string> calls;
    BatchReceiver receiver;
    // Prints written, thumbnails and stopped as numbers and appends the sample only when one is
    // given; counts 2, 1 and true give "finished 2 1 1".
    receiver.finished = [&](const BatchOutcome& outcome, const std::optional<SampleResult>& sample) {
        calls.push_back(Format("finished %d %d %d", outcome.written, outcome.thumbnails, outcome.stopped ? 1 : 0) +
                        (sample ? " sample " + sample->path + " | " + sample->size : ""));
    };
    receiver.fileFailed = [&](const std::string& input, const std::string& reason) {
        calls.push_back("failed " + input + " | " + reason);
    };
    receiver.writeFailed = [&](const std::string& output, const std::string& reason) {
        calls.push_back("write " + output + " | " + reason);
    };
    receiver.fileDamaged = [&](const std::string& input, const std::string& output) {
        calls.push_back("damaged " + input + " | " + output);
    };
    receiver.thumbnailFailed = [&](const std::string& thumbnail, const std::string& output) {
        calls.push_back("thumbnail " + thumbnail + " | " + output);
    };
    // Captured by reference in one case's payload factory, so it must outlive the loop below.
    BatchOutcome counts;
    counts.written = 2;
    counts.thumbnails = 1;
    counts.stopped = true;
    // Each payload is a factory because a unique_ptr cannot be copied out of a const array and
    // every Deliver needs its own. A one-text payload gives an empty second text, as in "failed
    // /in/b.jpg | "; a finished message with wParam 1 and two texts passes them as the sample, one
    // with wParam 0 and no texts passes none, and a null payload still calls finished with zero
    // counts.
    const struct {
        MessageId id;
        WPARAM wParam;
        std::function<std::unique_ptr<MessagePayload>()> payload;
        std::string call;
    } cases[] = {
        {WM_BATCH_FILE_FAILED, 1, [] { return Texts({"/in/a.jpg", "Not a JPEG file"}); },
         "failed /in/a.jpg | Not a JPEG file"},
        {WM_BATCH_FILE_FAILED, 1, [] { return Texts({"/in/b.jpg"}); }, "failed /in/b.jpg | "},
        {WM_BATCH_WRITE_FAILED, 1, [] { return Texts({"/out/a.jpg", "No space left on device"}); },
         "write /out/a.jpg | No space left on device"},
        {WM_BATCH_WRITE_FAILED, 1, [] { return Texts({"/out/b.jpg"}); }, "write /out/b.jpg | "},
        {WM_BATCH_FILE_DAMAGED, 1, [] { return Texts({"/in/c.jpg", "/out/c.jpg"}); }, "damaged /in/c.jpg | /out/c.jpg"},
        {WM_BATCH_THUMBNAIL_FAILED, 1, [] { return Texts({"/th/c.jpg", "/out/c.jpg"}); },
         "thumbnail /th/c.jpg | /out/c.jpg"},
        {WM_BATCH_FINISHED, 0, [&] { return std::make_unique<BatchFinishedPayload>(counts, StringList{}); },
         "finished 2 1 1"},
        {WM_BATCH_FINISHED, 1,
         [] { return std::make_unique<BatchFinishedPayload>(BatchOutcome{}, StringList{"/out/s.jpg", "4 x 3 pixels"}); },
         "finished 0 0 0 sample /out/s.jpg | 4 x 3 pixels"},
        {WM_BATCH_FINISHED, 0, [] { return nullptr; }, "finished 0 0 0"},  // built by hand: no counts
    };
    // Cleared before each case, so a second handler call would show as an extra entry.
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_TRUE(receiver.Deliver(Posted(c.id, c.wParam, c.payload())));
        EXPECT_EQ(calls, std::vector<std::string>{c.call});
    }
    calls.clear();
    // An id outside the batch messages is not handled: Deliver returns false and calls no handler.
    EXPECT_FALSE(receiver.Deliver(Posted(WM_USER + 1, 1, Texts({"/elsewhere"}))));
    EXPECT_TRUE(calls.empty());
    // A window that wants only some messages leaves the other handlers empty.
    EXPECT_TRUE(BatchReceiver{}.Deliver(Posted(WM_BATCH_WRITE_FAILED, 1, Texts({"/out/x.jpg"}))));
}

// The form's settings and the watermark dialog's settings all reach the job; the Dialog-mode
// window's settings give the same values but an empty rename with useRename 0.
TEST(JobFromSettingsTest, EverySettingReachesTheJobAndOnlyTheFormRenames) {
    test::TempDir folder;
    LumoFormSettings settings;
    settings.inputDirectory = folder / "in";
    settings.outputDirectory = folder / "in/out";
    settings.thumbDirectory = folder / "in/thumbs";
    settings.thumbType = "Bitmap (.bmp)";
    settings.fx = EffectNumber::SepiaSharpen;
    settings.percent = 12.5;
    settings.thumbSize = 77;
    settings.quality = 61;
    settings.fast = true;
    settings.action = ResizeAction::ShorterSide;
    settings.height = 321;
    settings.heightWidth = 123;
    settings.useWatermark = true;
    settings.rename = "trip";
    settings.useRename = true;
    WatermarkDialog watermark;
    watermark.settings.text = "<c> x";
    watermark.settings.opacity = 40;
    watermark.settings.horizontal = 2;
    watermark.settings.kind = WatermarkKind::Image;
    watermark.settings.imagePath = folder / "mark.bmp";
    // A 3 by 2, 24-bit bitmap, written to imagePath so the job's path names a real picture that
    // the job must still not have decoded.
    RasterImage mark(3, 2, 24, ImageFormat::Bmp);
    ASSERT_TRUE(mark.SaveFile(watermark.settings.imagePath.c_str(), ImageFormat::Bmp));

    const JobRecord job = JobFromSettings(settings, watermark);
    EXPECT_EQ(job.inputDirectory, settings.inputDirectory);
    EXPECT_EQ(job.outputDirectory, settings.outputDirectory);
    EXPECT_EQ(job.thumbDirectory, settings.thumbDirectory);
    EXPECT_EQ(job.thumbType, "Bitmap (.bmp)");
    EXPECT_EQ(job.fx, EffectNumber::SepiaSharpen);
    EXPECT_EQ(job.percent, 12.5);
    EXPECT_EQ(job.thumbSize, 77);
    EXPECT_EQ(job.quality, 61);
    // fast and useWatermark are compared with 1, which a true flag also equals.
    EXPECT_EQ(job.fast, 1);
    EXPECT_EQ(job.action, ResizeAction::ShorterSide);
    EXPECT_EQ(job.height, 321);
    EXPECT_EQ(job.heightWidth, 123);
    EXPECT_EQ(job.useWatermark, 1);
    EXPECT_EQ(job.rename, "trip");
    EXPECT_EQ(job.useRename, 1);
    EXPECT_EQ(job.watermark.text, "<c> x");
    EXPECT_EQ(job.watermark.opacity, 40);
    EXPECT_EQ(job.watermark.horizontal, 2);
    EXPECT_EQ(job.watermark.kind, WatermarkKind::Image);
    // The run loads the mark on its worker; starting it decodes nothing on the window's thread.
    EXPECT_EQ(job.watermark.image.path, watermark.settings.imagePath);
    EXPECT_FALSE(job.watermark.image.photo.HasPixels());
    // What the caller adds is left alone.
    EXPECT_TRUE(job.files.empty());
    EXPECT_EQ(job.notifyWindow, kNoWindow);
    EXPECT_FALSE(job.sample);
    EXPECT_EQ(job.sampleFlag, nullptr);

    LumoDlgSettings window;
    // Copies the shared BatchSettings part of the form's settings into the window's, so both jobs
    // start from the same values; the checks then show quality kept and the rename dropped.
    static_cast<BatchSettings&>(window) = settings;
    const JobRecord windowJob = JobFromSettings(window, watermark);
    EXPECT_EQ(windowJob.quality, 61);
    EXPECT_EQ(windowJob.rename, "");
    EXPECT_EQ(windowJob.useRename, 0);
}

}  // namespace
}  // namespace kelvara
