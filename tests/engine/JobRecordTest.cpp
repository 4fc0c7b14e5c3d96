/*
 * Checks the batch job record against the code that uses it. A default record points at the shared
 * run state, whose progress and cancel members are the globals the batch code uses. Copying a
 * record carries the watermark's loaded image pixels, path and font, while CopyWatermarkSettings
 * reloads the image from its path as the file is at that moment and drops any font.
 * BatchRunSettings::FromJob turns record fields into run settings, replacing unusable values with
 * defaults and clamping others. Watermark images are written as BMP files into a TempDir.
 */
#include "engine/JobRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/BatchWorker.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

using test::TempDir;

// A fatal ASSERT inside this void helper only returns from the helper; the calling test keeps
// running after a failed save.
void WriteFilledBmp(const std::string& path, int width, int height, COLORREF colour) {
    RasterImage image(width, height, 24, ImageFormat::Bmp);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.SetColorRefAt(x, y, colour);
    }
    ASSERT_TRUE(image.SaveFile(path.c_str(), ImageFormat::Bmp));
}

// Only the height, a bold weight and the face name are set, which is all the copy tests compare.
LOGFONT ArialOf(int height) {
    LOGFONT logFont;
    logFont.lfHeight = height;
    logFont.lfWeight = FW_BOLD;
    std::strcpy(logFont.lfFaceName, "Arial");
    return logFont;
}

TEST(JobRecordTest, NewRecordReportsToTheFormsRunState) {
    const JobRecord job;
    // g_batchProgress and g_batchCancel are the members of g_batchRunState itself, not separate
    // objects, as the address checks show.
    EXPECT_EQ(job.runState, &g_batchRunState);
    EXPECT_EQ(&g_batchProgress, &g_batchRunState.progress);
    EXPECT_EQ(&g_batchCancel, &g_batchRunState.cancel);
    EXPECT_EQ(job.fx, EffectNumber::None);
    EXPECT_EQ(job.useRename, 0);
    EXPECT_TRUE(job.files.empty());
    EXPECT_FALSE(job.watermark.font.has_value());
    EXPECT_EQ(job.sampleFlag, nullptr);
}

TEST(JobRecordTest, CopyTakesTheWatermarkImagePixelsAndFont) {
    TempDir folder;
    const std::string markPath = folder / "mark.bmp";
    WriteFilledBmp(markPath, 3, 2, MakeColorRef(200, 10, 20));
    JobRecord job;
    job.watermark.image.LoadFromPath(markPath);
    job.watermark.SetFont(ArialOf(-20));
    job.watermark.text = "<fn> &copy";
    job.watermark.kind = WatermarkKind::Text;
    job.watermark.opacity = 40;
    job.files = {"/a.jpg", "/b.jpg"};
    job.quality = 33;

    const JobRecord copy(job);
    ASSERT_EQ(copy.watermark.image.photo.Width(), 3);
    // The pixel at (1, 1) still has the BMP's colour, so the copy holds the loaded pixels and not
    // just the path.
    EXPECT_EQ(RasterImage::QuadToColorRef(copy.watermark.image.photo.ColorAt(1, 1)), MakeColorRef(200, 10, 20));
    EXPECT_EQ(copy.watermark.image.path, markPath);
    ASSERT_TRUE(copy.watermark.font.has_value());
    // The font comes across with the same LOGFONT height and face.
    EXPECT_EQ(copy.watermark.font->LogFont().lfHeight, -20);
    EXPECT_STREQ(copy.watermark.font->LogFont().lfFaceName, "Arial");
    EXPECT_EQ(copy.watermark.text, job.watermark.text);
    EXPECT_EQ(copy.watermark.kind, WatermarkKind::Text);
    EXPECT_EQ(copy.watermark.opacity, 40);
    EXPECT_EQ(copy.files, job.files);
    EXPECT_EQ(copy.quality, 33);
}

TEST(JobRecordTest, CopyWatermarkSettingsLoadsTheImageAsTheFileIsNow) {
    TempDir folder;
    const std::string markPath = folder / "mark.bmp";
    WriteFilledBmp(markPath, 2, 2, MakeColorRef(255, 0, 0));
    WatermarkSettings dialog;
    dialog.image.LoadFromPath(markPath);
    dialog.transColor = MakeColorRef(1, 2, 3);
    dialog.fontColor = MakeColorRef(4, 5, 6);
    dialog.horizontal = 2;
    dialog.vertical = 1;
    // The file changes after the dialog loaded it.
    WriteFilledBmp(markPath, 5, 4, MakeColorRef(0, 0, 255));

    // The file was rewritten after the dialog loaded it, so copied pixels would be 2 x 2 red while
    // a reload from the path gives 5 x 4 blue.
    WatermarkSettings run;
    run.CopyWatermarkSettings(dialog);
    ASSERT_EQ(run.image.photo.Width(), 5);
    EXPECT_EQ(RasterImage::QuadToColorRef(run.image.photo.ColorAt(0, 0)), MakeColorRef(0, 0, 255));
    EXPECT_EQ(run.transColor, dialog.transColor);
    EXPECT_EQ(run.fontColor, dialog.fontColor);
    EXPECT_EQ(run.horizontal, 2);
    EXPECT_EQ(run.vertical, 1);
    // The dialog had no font and none appears in the run settings.
    EXPECT_FALSE(run.font.has_value());
}

TEST(JobRecordTest, CopyWatermarkSettingsWithoutPathKeepsTheImageAndDropsAFont) {
    TempDir folder;
    const std::string markPath = folder / "mark.bmp";
    WriteFilledBmp(markPath, 2, 3, MakeColorRef(9, 9, 9));
    WatermarkSettings run;
    run.image.LoadFromPath(markPath);
    run.SetFont(ArialOf(12));

    const WatermarkSettings textOnly;
    // The source has no image path, so the run keeps its loaded 2 x 3 image, its path is cleared
    // and its font is removed.
    run.CopyWatermarkSettings(textOnly);
    EXPECT_EQ(run.image.photo.Height(), 3);
    EXPECT_TRUE(run.image.path.empty());
    EXPECT_FALSE(run.font.has_value());
}

// What a run takes from the record: defaults for values that are not usable, clamps.
TEST(JobRecordTest, RunSettingsApplyTheRecordsDefaultsAndClamps) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to these function pointers, so each case fills one field and
        // checks one result.
        void (*fill)(JobRecord&);
        void (*check)(const BatchRunSettings&);
    };
    // Percent at or below 0 or NaN gives 25, height at or below 0 gives 100, heightWidth 0 gives a
    // shorterSide of 100, and quality is clamped to 1..100. Only the exact texts Bitmap and Bitmap
    // (.bmp) turn JPEG thumbnails off, so lower-case bitmap keeps them on. A rename base is taken
    // only with useRename set and a non-empty rename; the rename-on case sets both through the
    // comma operator. Fast 2 chooses nearest-pixel scaling, 0 smooth.
    const Case cases[] = {
        {"percent 0", [](JobRecord& j) { j.percent = 0; }, [](const BatchRunSettings& s) { EXPECT_EQ(s.percent, 25.0); }},
        {"percent negative", [](JobRecord& j) { j.percent = -3; }, [](const BatchRunSettings& s) { EXPECT_EQ(s.percent, 25.0); }},
        {"percent NaN", [](JobRecord& j) { j.percent = std::nan(""); },
         [](const BatchRunSettings& s) { EXPECT_EQ(s.percent, 25.0); }},
        {"percent kept", [](JobRecord& j) { j.percent = 12.5; }, [](const BatchRunSettings& s) { EXPECT_EQ(s.percent, 12.5); }},
        {"height 0", [](JobRecord& j) { j.height = 0; }, [](const BatchRunSettings& s) { EXPECT_EQ(s.height, 100); }},
        {"height negative", [](JobRecord& j) { j.height = -7; }, [](const BatchRunSettings& s) { EXPECT_EQ(s.height, 100); }},
        {"shorter side 0", [](JobRecord& j) { j.heightWidth = 0; },
         [](const BatchRunSettings& s) { EXPECT_EQ(s.shorterSide, 100); }},
        {"quality 0", [](JobRecord& j) { j.quality = 0; }, [](const BatchRunSettings& s) { EXPECT_EQ(s.quality, 1); }},
        {"quality 150", [](JobRecord& j) { j.quality = 150; }, [](const BatchRunSettings& s) { EXPECT_EQ(s.quality, 100); }},
        {"thumb JPEG", [](JobRecord& j) { j.thumbType = "JPEG"; },
         [](const BatchRunSettings& s) { EXPECT_TRUE(s.jpegThumbnails); }},
        {"thumb Bitmap", [](JobRecord& j) { j.thumbType = "Bitmap"; },
         [](const BatchRunSettings& s) { EXPECT_FALSE(s.jpegThumbnails); }},
        {"thumb Bitmap (.bmp)", [](JobRecord& j) { j.thumbType = "Bitmap (.bmp)"; },
         [](const BatchRunSettings& s) { EXPECT_FALSE(s.jpegThumbnails); }},
        {"thumb lower-case bitmap", [](JobRecord& j) { j.thumbType = "bitmap"; },
         [](const BatchRunSettings& s) { EXPECT_TRUE(s.jpegThumbnails); }},
        {"rename without base", [](JobRecord& j) { j.useRename = 1; },
         [](const BatchRunSettings& s) { EXPECT_TRUE(s.renameBase.empty()); }},
        {"rename base while off", [](JobRecord& j) { j.rename = "trip"; },
         [](const BatchRunSettings& s) { EXPECT_TRUE(s.renameBase.empty()); }},
        {"rename on", [](JobRecord& j) { j.useRename = 1, j.rename = "trip"; },
         [](const BatchRunSettings& s) { EXPECT_EQ(s.renameBase, "trip"); }},
        {"fast", [](JobRecord& j) { j.fast = 2; }, [](const BatchRunSettings& s) { EXPECT_EQ(s.mode, RescaleMode::Nearest); }},
        {"smooth", [](JobRecord& j) { j.fast = 0; }, [](const BatchRunSettings& s) { EXPECT_EQ(s.mode, RescaleMode::Smooth); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRecord job;
        // Each case starts from a fresh default record, so only its one field differs.
        c.fill(job);
        c.check(BatchRunSettings::FromJob(job));
    }
}

}  // namespace
}  // namespace kelvara
