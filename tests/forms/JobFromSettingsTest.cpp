// The job a window's settings make.
#include "forms/JobFromSettings.h"

#include <gtest/gtest.h>

#include "forms/WatermarkDialog.h"
#include "imaging/RasterImage.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

// Every field gets a value unlike its default, so a field that JobFromSettings dropped, or copied
// from the wrong source, shows up as a mismatch below.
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
    // The watermark's own settings come from the dialog, not from the form's settings, and are
    // expected under job.watermark.
    WatermarkDialog watermark;
    watermark.settings.text = "<c> x";
    watermark.settings.opacity = 40;
    watermark.settings.horizontal = 2;
    watermark.settings.kind = WatermarkKind::Image;
    watermark.settings.imagePath = folder / "mark.bmp";
    // A real image is saved at the mark's path so that a job which decoded it eagerly would have
    // pixels to load; HasPixels staying false below then shows only the path was taken.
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
    // The flags are compared with 1, so the check passes whether the job keeps them as bools or as
    // integer flags.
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
    // Assigning through the BatchSettings base copies only the shared settings into the dialog's
    // settings; the rest of LumoDlgSettings keeps its defaults.
    static_cast<BatchSettings&>(window) = settings;
    const JobRecord windowJob = JobFromSettings(window, watermark);
    // Quality 61 shows the shared part arrived, while the form's rename and its flag did not.
    EXPECT_EQ(windowJob.quality, 61);
    EXPECT_EQ(windowJob.rename, "");
    EXPECT_EQ(windowJob.useRename, 0);
}

}  // namespace
}  // namespace kelvara
