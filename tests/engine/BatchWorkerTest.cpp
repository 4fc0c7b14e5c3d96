/*
 * Tests the batch worker at two levels: the pure rules that pick a target size, a file format and
 * the output and thumbnail names, and whole runs over real folders through the BatchRunTest
 * fixture. A whole run is started with Run(), ProcessBatchThread or StartBatchThread on a
 * JobRecord and reports through window messages. A MessageLog collects those messages, and the
 * tests compare them one by one or read them as a BatchReport. A BatchRunState carries the cancel
 * request, the progress and the running flag between host and worker; tests set it before a run
 * and check that the run leaves it idle with progress at 100. The last test checks the TIFF writer
 * on its own.
 */
#include "engine/BatchWorker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/BatchFile.h"
#include "engine/BatchMessages.h"
#include "engine/BatchReport.h"
#include "engine/JobRecord.h"
#include "tests/engine/BatchRunSupport.h"
#include "tests/support/TestSupport.h"
#include "utilities/FolderScanner.h"
#include "utilities/TextFiles.h"

namespace kelvara::test {
namespace {

// ---- Rules of a run ------------------------------------------------------------------------

BatchTarget Kept() { return {}; }
// A target that fits carries the same numbers twice: as the integer PixelSize to write and as the
// wanted doubles, which the comparison also checks.
BatchTarget Resized(int width, int height) {
    return {BatchTarget::Kind::Resize, PixelSize{width, height}, static_cast<double>(width), static_cast<double>(height)};
}
// A too-large target leaves PixelSize at its default and carries the wanted sides as the computed
// doubles, unclamped, so a case can expect values such as 65540 or INFINITY.
BatchTarget TooLarge(double width, double height) { return {BatchTarget::Kind::TooLarge, PixelSize{}, width, height}; }

// The expected sizes show truncation, not rounding: 50% of 1001 x 667 is 500.5 x 333.5, expected
// as 500 x 333, and height 100 on 1000 x 667 gives a width of 1000 * 100 / 667 = 149.9, expected
// as 149. 65535 is the largest side that still fits: 13107 * 5 = 65535 resizes, while 13108 * 5 =
// 65540 is TooLarge.
TEST(BatchWorkerTest, TargetSizeOfEveryResizeAction) {
    struct Case {
        const char* name;
        ResizeAction action;
        double percent;
        int side;  // height or shorter side
        int width, height;
        BatchTarget expected;
    };
    // A side that comes out as 0 keeps the image as it is: 1% of 50 is 0.5, which truncates to 0,
    // and height 10 on a 1 x 1000 image makes the width 0.01. Percent 100 and action values
    // outside the enum, 3 and -1, also give Kept.
    const Case cases[] = {
        {"percent 50", ResizeAction::Percent, 50, 0, 1001, 667, Resized(500, 333)},
        {"percent 100 untouched", ResizeAction::Percent, 100, 0, 1001, 667, Kept()},
        {"percent 25", ResizeAction::Percent, 25, 0, 7, 9, Resized(1, 2)},
        {"percent 200", ResizeAction::Percent, 200, 0, 30, 20, Resized(60, 40)},
        {"side becomes 0", ResizeAction::Percent, 1, 0, 50, 200, Kept()},
        // Sides an image may have, whatever the output format then makes of them.
        {"percent 2000", ResizeAction::Percent, 2000, 0, 2560, 1600, Resized(51200, 32000)},
        {"percent to the largest side", ResizeAction::Percent, 500, 0, 13107, 10, Resized(65535, 50)},
        {"percent past the largest side", ResizeAction::Percent, 500, 0, 13108, 10, TooLarge(65540, 50)},
        {"percent absurd", ResizeAction::Percent, 99999999999, 0, 2560, 1600, TooLarge(2559999999974, 1599999999984)},
        {"percent beyond any number", ResizeAction::Percent, 1e308, 0, 10, 10, TooLarge(INFINITY, INFINITY)},
        {"height 100", ResizeAction::Height, 0, 100, 1000, 667, Resized(149, 100)},
        {"height beyond 32 bits", ResizeAction::Height, 0, 65535, 65535, 65535, Resized(65535, 65535)},
        {"height too large", ResizeAction::Height, 0, 70000, 10, 10, TooLarge(70000, 70000)},
        {"height width 0", ResizeAction::Height, 0, 10, 1, 1000, Kept()},
        {"shorter portrait", ResizeAction::ShorterSide, 0, 100, 667, 1000, Resized(100, 149)},
        {"shorter landscape", ResizeAction::ShorterSide, 0, 100, 1000, 667, Resized(149, 100)},
        {"shorter square", ResizeAction::ShorterSide, 0, 100, 1000, 1000, Resized(100, 100)},
        {"shorter beyond 32 bits", ResizeAction::ShorterSide, 0, 40000, 50000, 60000, Resized(40000, 48000)},
        {"shorter too large", ResizeAction::ShorterSide, 0, 60000, 1000, 3000, TooLarge(60000, 180000)},
        {"unknown action", static_cast<ResizeAction>(3), 50, 100, 400, 300, Kept()},
        {"negative action", static_cast<ResizeAction>(-1), 50, 100, 400, 300, Kept()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh BatchRunSettings for each case, so no field set by one case reaches the next.
        BatchRunSettings settings;
        settings.action = c.action;
        settings.percent = c.percent;
        // Both side fields get c.side because a case does not say which one its action reads; the
        // expectations hold only if each action reads just its own field.
        settings.height = c.side;
        settings.shorterSide = c.side;
        const BatchTarget target = BatchTargetSize(settings, c.width, c.height);
        // All four fields are compared, so a TooLarge result must also carry the wanted sides and
        // a default size.
        EXPECT_EQ(target.kind, c.expected.kind);
        EXPECT_EQ(target.size, c.expected.size);
        EXPECT_EQ(target.wantedWidth, c.expected.wantedWidth);
        EXPECT_EQ(target.wantedHeight, c.expected.wantedHeight);
    }
}

// The format comes only from the last extension of the file name, compared without regard to case.
// A '.png' in a folder name, or a '.jpg' before a final '.txt', does not count, and a name with no
// dot such as 'jpg' has no format. DIB loads as BMP. TIFF loads as TIFF but saves as BMP. GIF is
// the one known format with applyEffect false, and only JPEG sets quality.
TEST(BatchWorkerTest, FormatFromTheFileNamesFinalExtension) {
    struct Case {
        const char* path;
        std::optional<ImageFormat> load;
        ImageFormat save;
        bool effect;
        bool quality;
    };
    const Case cases[] = {
        {"/in/a.jpg", ImageFormat::Jpeg, ImageFormat::Jpeg, true, true},
        {"/in/SHOUT.JPEG", ImageFormat::Jpeg, ImageFormat::Jpeg, true, true},
        {"/in/b.bmp", ImageFormat::Bmp, ImageFormat::Bmp, true, false},
        {"/in/b.DIB", ImageFormat::Bmp, ImageFormat::Bmp, true, false},
        {"/in/c.png", ImageFormat::Png, ImageFormat::Png, true, false},
        {"/in/d.gif", ImageFormat::Gif, ImageFormat::Gif, false, false},
        {"/in/e.tif", ImageFormat::Tiff, ImageFormat::Bmp, true, false},
        {"/in/e.Tiff", ImageFormat::Tiff, ImageFormat::Bmp, true, false},
        {"/in/my.png/photo.jpg", ImageFormat::Jpeg, ImageFormat::Jpeg, true, true},
        {"/in/photos.jpg/notes.txt", std::nullopt, ImageFormat::Bmp, false, false},
        {"/in/picture.pcx", std::nullopt, ImageFormat::Bmp, false, false},
        {"/in/a.jpg.txt", std::nullopt, ImageFormat::Bmp, false, false},
        {"/in/jpg", std::nullopt, ImageFormat::Bmp, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<BatchFileFormat> format = BatchFormatForPath(c.path);
        // ASSERT rather than EXPECT: if the presence differs, dereferencing c.load below would be
        // undefined.
        ASSERT_EQ(format.has_value(), c.load.has_value());
        if (!format) continue;
        EXPECT_EQ(format->load, *c.load);
        EXPECT_EQ(format->save, c.save);
        EXPECT_EQ(format->applyEffect, c.effect);
        EXPECT_EQ(format->setQuality, c.quality);
    }
}

// Without a rename base, blanks in the stem become underscores and the extension keeps the case it
// has in the input. With a base, the base is used as given, followed by the five-digit sequence
// number. For the thumbnail, 'my_photo.old.jpg' gives the stem 'my_photo', while a stem that
// starts with '.' is kept whole.
TEST(BatchWorkerTest, OutputAndThumbnailNames) {
    struct Case {
        const char* input;
        const char* rename;
        int number;
        const char* output;
        const char* jpegThumbnail;
        const char* bitmapThumbnail;
    };
    const Case cases[] = {
        {"/in/My Photo.JPG", "", 0, "/out/My_Photo.JPG", "/th/My_Photo.jpg", "/th/My_Photo.bmp"},
        {"/in/my photo.old.jpg", "", 0, "/out/my_photo.old.jpg", "/th/my_photo.jpg", "/th/my_photo.bmp"},
        {"/in/My Photo.JPG", "trip", 0, "/out/trip00000.JPG", "/th/trip00000.jpg", "/th/trip00000.bmp"},
        {"/in/b.png", "trip", 2, "/out/trip00002.png", "/th/trip00002.jpg", "/th/trip00002.bmp"},
        // A rename base keeps its blanks in the output and so in the thumbnail.
        {"/in/a.b.tif", "my trip", 123456, "/out/my trip123456.tif", "/th/my trip123456.jpg",
         "/th/my trip123456.bmp"},
        {"/in.d/x y z.gif", "", 0, "/out/x_y_z.gif", "/th/x_y_z.jpg", "/th/x_y_z.bmp"},
        // Cutting before the first '.' would leave no name: the whole stem is kept.
        {"/in/.beach.jpg", "", 0, "/out/.beach.jpg", "/th/.beach.jpg", "/th/.beach.bmp"},
        {"/in/.beach.old.png", "", 0, "/out/.beach.old.png", "/th/.beach.old.jpg", "/th/.beach.old.bmp"},
        {"/in/.jpg", "", 0, "/out/.jpg", "/th/.jpg.jpg", "/th/.jpg.bmp"},
        // A base holding a '.': the output still ends in the input's extension, and the
        // thumbnail keeps the sequence number, so every output has its own.
        {"/in/My Photo.JPG", "trip.v1", 0, "/out/trip.v100000.JPG", "/th/trip.v100000.jpg", "/th/trip.v100000.bmp"},
        {"/in/a.b.tif", "my trip.2004", 7, "/out/my trip.200400007.tif", "/th/my trip.200400007.jpg",
         "/th/my trip.200400007.bmp"},
        {"/in/c.png", ".v", 100000, "/out/.v100000.png", "/th/.v100000.jpg", "/th/.v100000.bmp"},
        {"/in/d.gif", "x.", 3, "/out/x.00003.gif", "/th/x.00003.jpg", "/th/x.00003.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The thumbnail is named from the output path, not the input, so renaming and blank
        // replacement carry over. The two thumbnail folders differ only by a trailing '/', and the
        // expected names show that this gives no doubled separator.
        const std::string output = BatchOutputPath("/out", c.input, c.rename, c.number);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(BatchThumbnailPath("/th/", output, true), c.jpegThumbnail);
        EXPECT_EQ(BatchThumbnailPath("/th", output, false), c.bitmapThumbnail);
    }
}

TEST(BatchWorkerTest, SequenceNumbersAndSampleText) {
    // Sequence numbers are padded with zeros to five digits and grow past five only when the
    // number needs it, as 100000 shows.
    EXPECT_EQ(FormatSequenceNumber(0), "00000");
    EXPECT_EQ(FormatSequenceNumber(42), "00042");
    EXPECT_EQ(FormatSequenceNumber(99999), "99999");
    EXPECT_EQ(FormatSequenceNumber(100000), "100000");
    // Width first.
    EXPECT_EQ(SampleSizeText(640, 480, 75), "640 x 480 pixels, quality = 75");
}

// ---- Whole runs ------------------------------------------------------------------------------

void ExpectThumbnailFits(const std::string& path, const Loaded& photo, int size) {
    // Checks a thumbnail against a square box of side size: it fits, is never enlarged, touches
    // the box on at least one side when shrunk, and keeps the aspect ratio. The tolerance 1 /
    // min(width, height) narrows as the thumbnail grows; for a 20 x 15 thumbnail the ratio may be
    // off by up to 1/15. The file is read as JPEG, so the helper suits only JPEG thumbnails.
    SCOPED_TRACE(path);
    const Loaded thumbnail = LoadSize(path, ImageFormat::Jpeg);
    ASSERT_GT(thumbnail.width, 0);
    EXPECT_LE(thumbnail.width, size);
    EXPECT_LE(thumbnail.height, size);
    // Callers pass the sizes of the written outputs, so the box is checked against what the run
    // wrote, not against the inputs.
    if (photo.width <= size && photo.height <= size) {
        EXPECT_EQ(thumbnail.width, photo.width);  // never enlarged
        EXPECT_EQ(thumbnail.height, photo.height);
    } else {
        EXPECT_TRUE(thumbnail.width == size || thumbnail.height == size);
    }
    // Aspect kept to within the rounding of one pixel.
    EXPECT_NEAR(static_cast<double>(thumbnail.width) / thumbnail.height,
                static_cast<double>(photo.width) / photo.height,
                1.0 / std::min(thumbnail.width, thumbnail.height));
}

// The fixture's settings halve every picture, as the expected sizes show: 64 x 48 becomes 32 x 24,
// and 41 x 21 becomes 20 x 10 with the odd sides truncated. broken.jpg counts as a photo, so
// photos and done are 7 while written and thumbnails are 6; notes.txt counts nowhere.
TEST_F(BatchRunTest, FolderRunWritesEveryImageItsThumbnailAndLeavesInputsAlone) {
    WriteRgbImage(input + "/photo one.jpg", ImageFormat::Jpeg, 64, 48);
    WriteRgbImage(input + "/SHOUT.JPEG", ImageFormat::Jpeg, 30, 50);
    WriteRgbImage(input + "/plain.bmp", ImageFormat::Bmp, 41, 21);
    WriteRgbImage(input + "/scan.tif", ImageFormat::Tiff, 40, 40);
    WriteRgbImage(input + "/image.png", ImageFormat::Png, 36, 18);
    const std::set<COLORREF> gifColours = WritePalettedImage(input + "/anim.gif", ImageFormat::Gif, 32, 24);
    WriteFile(input + "/notes.txt", "not a picture\n");
    WriteFile(input + "/broken.jpg", "\xFF\xD8\xFF\xE0 this is no JPEG");
    // A snapshot taken before the run lets the test prove afterwards that no input was changed and
    // none was added.
    const auto before = SnapshotFolder(input);
    // Sepia is set so that the GIF check below can show the effect was skipped: an applied effect
    // would bring in colours the input does not hold.
    job.fx = EffectNumber::Sepia;

    Run();

    // The file named .jpg that ends inside its first segment is named as cut short; the text
    // file is skipped for its extension, silently.
    const std::vector<Received>& messages = log.Delivered();
    // Exactly two messages are posted: a failure for broken.jpg and the end message. There is
    // nothing for notes.txt and nothing for each written file.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], Received(WM_BATCH_FILE_FAILED{input + "/broken.jpg", "cut short"}));
    EXPECT_EQ(messages[1], Received(WM_BATCH_FINISHED{
                               BatchOutcome{.written = 6, .thumbnails = 6, .stopped = false, .photos = 7, .done = 7},
                               std::nullopt}));
    // After the run the shared state is idle, with progress at 100.
    EXPECT_EQ(state.progress, 100);
    EXPECT_FALSE(state.running);
    EXPECT_EQ(SnapshotFolder(input), before);

    // 'SHOUT.JPEG' keeps its upper-case extension and 'photo one.jpg' has its blank replaced. The
    // expected order places 'SHOUT' among the lower-case names, the order FilesIn gives.
    EXPECT_EQ(FilesIn(output),
              (StringList{"anim.gif", "image.png", "photo_one.jpg", "plain.bmp", "scan.tif", "SHOUT.JPEG"}));
    const Loaded photo = LoadSize(output + "/photo_one.jpg", ImageFormat::Jpeg);
    EXPECT_EQ(photo.width, 32);
    EXPECT_EQ(photo.height, 24);
    const Loaded shout = LoadSize(output + "/SHOUT.JPEG", ImageFormat::Jpeg);
    EXPECT_EQ(shout.width, 15);
    EXPECT_EQ(shout.height, 25);
    const Loaded plain = LoadSize(output + "/plain.bmp", ImageFormat::Bmp);
    EXPECT_EQ(plain.width, 20);
    EXPECT_EQ(plain.height, 10);
    // A TIFF input is written with the BMP encoder under its own name.
    EXPECT_EQ(ReadFile(output + "/scan.tif").substr(0, 2), "BM");
    // scan.tif is loaded as BMP because it holds BMP data; its 40 x 40 size halves to 20.
    const Loaded scan = LoadSize(output + "/scan.tif", ImageFormat::Bmp);
    EXPECT_EQ(scan.width, 20);

    const Loaded image = LoadSize(output + "/image.png", ImageFormat::Png);
    EXPECT_EQ(image.width, 18);
    EXPECT_EQ(image.height, 9);
    // GIF files get no effect: the halved picture shows only the input's own colours.
    const Loaded anim = LoadSize(output + "/anim.gif", ImageFormat::Gif);
    EXPECT_EQ(anim.width, 16);
    EXPECT_EQ(anim.bpp, 8);
    const std::set<COLORREF> animColours = ColoursOf(output + "/anim.gif", ImageFormat::Gif);
    EXPECT_FALSE(animColours.empty());
    // std::includes needs both ranges sorted, which std::set gives; every colour of the output
    // must be one of the input's own colours.
    EXPECT_TRUE(std::includes(gifColours.begin(), gifColours.end(), animColours.begin(), animColours.end()));

    // Thumbnails are JPEG whatever the input format, and each takes the output's stem.
    EXPECT_EQ(FilesIn(thumbs),
              (StringList{"anim.jpg", "image.jpg", "photo_one.jpg", "plain.jpg", "scan.jpg", "SHOUT.jpg"}));
    // 20 is the box side these checks expect from the fixture's settings.
    ExpectThumbnailFits(thumbs + "/image.jpg", image, 20);
    ExpectThumbnailFits(thumbs + "/anim.jpg", anim, 20);
    ExpectThumbnailFits(thumbs + "/photo_one.jpg", photo, 20);
    ExpectThumbnailFits(thumbs + "/SHOUT.jpg", shout, 20);
    ExpectThumbnailFits(thumbs + "/plain.jpg", plain, 20);
    ExpectThumbnailFits(thumbs + "/scan.jpg", scan, 20);
}

// A folder as people have them: good photos, a text file and an empty file named .jpg, a
// JPEG cut short and a name that begins with '.'; once under the inputs' names, once renamed
// with a base that holds blanks. The report names exactly the files that were not read or
// were read in part, the cut one is written, and every output has its own thumbnail.
TEST_F(BatchRunTest, MixedFolderNamesWhatFailedAndPairsEveryOutputWithItsThumbnail) {
    WriteRgbImage(input + "/good one.jpg", ImageFormat::Jpeg, 64, 48);
    WriteRgbImage(input + "/good.png", ImageFormat::Png, 30, 20);
    WriteRgbImage(input + "/.beach.jpg", ImageFormat::Jpeg, 40, 40);
    // whole.jpg is written under root, outside the input folder, so only its cut copy takes part
    // in the run.
    WriteRgbImage(root / "whole.jpg", ImageFormat::Jpeg, 160, 120);
    const std::string whole = ReadFile(root / "whole.jpg");
    // Keeps the first two thirds of the bytes: the file decodes in part, so it is reported as
    // damaged, not as failed.
    WriteFile(input + "/cut.jpg", whole.substr(0, whole.size() * 2 / 3));
    WriteFile(input + "/notes.jpg", "just some text\n");
    WriteFile(input + "/empty.jpg", "");
    struct Case {
        const char* rename;
        StringList outputs;  // in input order: .beach, cut, good one, good
    };
    // Numbers follow the sorted input order of the files that are written. '.beach', 'cut', 'good
    // one' and 'good' take 0 to 3. empty.jpg sorts between cut and good one but takes no number,
    // since 'good one' gets 00002.
    const Case cases[] = {
        {"", {".beach.jpg", "cut.jpg", "good_one.jpg", "good.png"}},
        {"my trip", {"my trip00000.jpg", "my trip00001.jpg", "my trip00002.jpg", "my trip00003.png"}},
        {"trip.v1", {"trip.v100000.jpg", "trip.v100001.jpg", "trip.v100002.jpg", "trip.v100003.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rename);
        // A fresh MessageLog and separate folders for each case keep each run's messages and files
        // apart from the previous case's.
        MessageLog own;
        job.notifyWindow = own.Handle();
        job.outputDirectory = root / (std::string("out ") + c.rename);
        job.thumbDirectory = root / (std::string("thumbs ") + c.rename);
        // useRename is set even with an empty base; the first case shows that this gives the
        // inputs' own names with blanks replaced.
        job.useRename = 1;
        job.rename = c.rename;

        Run();

        const BatchReport& report = own.Report();
        ASSERT_TRUE(report.finished);
        // Failed files are listed by path, sorted, with their reasons in the same order.
        EXPECT_EQ(report.failed, (StringList{input + "/empty.jpg", input + "/notes.jpg"}));
        EXPECT_EQ(report.failedReasons, (StringList{"empty file", "not a picture"}));
        EXPECT_EQ(report.damaged, StringList{input + "/cut.jpg"});
        // The damaged message also names the output that was written, here c.outputs[1], the cut
        // photo's name.
        EXPECT_EQ(own.Of<WM_BATCH_FILE_DAMAGED>().at(0).output, job.outputDirectory + "/" + c.outputs[1]);
        EXPECT_TRUE(report.writeFailed.empty());
        EXPECT_TRUE(report.thumbnailFailed.empty());
        EXPECT_EQ(report.CountsLine(), "written 4 failed 2 damaged 1 thumbnails 4");

        StringList sorted = c.outputs;
        // Sorted with the same comparison the listing is expected to follow, so each case can list
        // its outputs in input order.
        std::sort(sorted.begin(), sorted.end(), LessFoldedThenBytes);
        EXPECT_EQ(FilesIn(job.outputDirectory), sorted);
        // The cut photo is written at its full size, its missing part filled in.
        EXPECT_EQ(LoadSize(job.outputDirectory + "/" + c.outputs[1], ImageFormat::Jpeg).width, 80);
        // Each output pairs with exactly one thumbnail, by the stem the website pairs by.
        const StringList thumbnails = FilesIn(job.thumbDirectory);
        // The count is asserted first; together with each output pairing exactly once, this rules
        // out thumbnails that are extra or missing.
        ASSERT_EQ(thumbnails.size(), c.outputs.size());
        for (const std::string& output : c.outputs) {
            SCOPED_TRACE(output);
            const auto paired = std::count_if(thumbnails.begin(), thumbnails.end(), [&](const std::string& thumbnail) {
                // BatchThumbnailStem is applied to both names, so an output and its thumbnail pair
                // when their stems match, whatever the extensions.
                return BatchThumbnailStem(thumbnail) == BatchThumbnailStem(output);
            });
            EXPECT_EQ(paired, 1);
        }
    }
}

// A run writes TIFF inputs with the BMP encoder under their own name; a later run over those
// outputs reads them again instead of naming them unreadable.
TEST_F(BatchRunTest, ATiffNameOverBmpDataIsReadAsTheRunWroteIt) {
    // A .tif name holding BMP data, as an earlier run writes it; this run must read it by its
    // content.
    WriteRgbImage(input + "/scan.tif", ImageFormat::Bmp, 40, 20);
    WriteFile(input + "/broken.tif", "neither TIFF nor BMP");
    Run();
    // Only broken.tif fails, and with 'not a picture' rather than a reason for being unable to
    // open it.
    EXPECT_EQ(log.Of<WM_BATCH_FILE_FAILED>(),
              (std::vector<WM_BATCH_FILE_FAILED>{{input + "/broken.tif", "not a picture"}}));
    EXPECT_EQ(LoadSize(output + "/scan.tif", ImageFormat::Bmp).width, 20);
}

// Files of the list that are gone or are no files are named, with the reason.
TEST_F(BatchRunTest, ListedFilesThatCannotBeOpenedAreNamedWithTheReason) {
    // A folder named like a JPEG passes the extension check and fails only when it is opened.
    ASSERT_TRUE(CreateFolder(input + "/folder.jpg"));
    job.files = {input + "/gone.jpg", input + "/folder.jpg"};
    Run();
    const std::vector<WM_BATCH_FILE_FAILED> failed = log.Of<WM_BATCH_FILE_FAILED>();
    ASSERT_EQ(failed.size(), 2u);
    // The reasons end with the system's own error text, so the test builds them with strerror
    // instead of spelling them out.
    EXPECT_EQ(failed[0], (WM_BATCH_FILE_FAILED{input + "/gone.jpg",
                                               std::string("The file cannot be opened: ") + std::strerror(ENOENT)}));
    EXPECT_EQ(failed[1], (WM_BATCH_FILE_FAILED{input + "/folder.jpg",
                                               std::string("The file cannot be opened: ") + std::strerror(EISDIR)}));
}

// Listed files are numbered in list order, not sorted order: c.jpg becomes 00000 and a.bmp 00001.
// The thumbType string selects BMP thumbnails, which take .bmp names.
TEST_F(BatchRunTest, ListedFilesRenamedInOrderWithBitmapThumbnails) {
    WriteRgbImage(input + "/c.jpg", ImageFormat::Jpeg, 16, 16);
    WriteRgbImage(input + "/a.bmp", ImageFormat::Bmp, 16, 8);
    WriteRgbImage(input + "/b.jpg", ImageFormat::Jpeg, 8, 16);
    job.files = {input + "/c.jpg", input + "/a.bmp", input + "/b.jpg"};
    job.useRename = 1;
    job.rename = "trip";
    job.thumbType = "Bitmap (.bmp)";
    // Percent 100 leaves each picture at its size, so the thumbnail of the 16 x 8 output can be
    // checked against the 16 x 8 input.
    job.percent = 100;

    Run();

    EXPECT_EQ(FilesIn(output), (StringList{"trip00000.jpg", "trip00001.bmp", "trip00002.jpg"}));
    EXPECT_EQ(LoadSize(output + "/trip00001.bmp", ImageFormat::Bmp).width, 16);  // percent 100: untouched
    EXPECT_EQ(LoadSize(output + "/trip00002.jpg", ImageFormat::Jpeg).height, 16);
    EXPECT_EQ(FilesIn(thumbs), (StringList{"trip00000.bmp", "trip00001.bmp", "trip00002.bmp"}));
    const std::string thumbnail = ReadFile(thumbs + "/trip00001.bmp");
    // 'BM' at the start shows that the thumbnail holds BMP data, not JPEG data under a .bmp name.
    EXPECT_EQ(thumbnail.substr(0, 2), "BM");
    const Loaded size = LoadSize(thumbs + "/trip00001.bmp", ImageFormat::Bmp);
    EXPECT_EQ(size.width, 16);  // never enlarged
    EXPECT_EQ(size.height, 8);
}

// A colour effect on a grey JPEG needs a colour output: the test expects 24 bits and no write
// failure.
TEST_F(BatchRunTest, GreyJpegWithAColourEffectIsWrittenInColour) {
    WriteGrayJpeg(input + "/grey.jpg", 20, 10);
    job.fx = EffectNumber::Sepia;
    job.percent = 100;
    Run();
    EXPECT_TRUE(log.Of<WM_BATCH_WRITE_FAILED>().empty());
    EXPECT_EQ(LoadSize(output + "/grey.jpg", ImageFormat::Jpeg).bpp, 24);
}

// A cancel request set before the run is seen before the first file. photos counts the one file
// found, done stays 0, and the end message still comes, with progress 100.
TEST_F(BatchRunTest, StopBeforeTheFirstFileWritesNothing) {
    WriteRgbImage(input + "/a.jpg", ImageFormat::Jpeg, 16, 16);
    state.cancel = true;
    Run();
    ASSERT_EQ(log.Of<WM_BATCH_FINISHED>().size(), 1u);
    EXPECT_EQ(log.Of<WM_BATCH_FINISHED>()[0].outcome, (BatchOutcome{.written = 0, .thumbnails = 0, .stopped = true, .photos = 1, .done = 0}));
    EXPECT_FALSE(state.cancel);  // honoured, so cleared
    EXPECT_EQ(state.progress, 100);
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(FilesIn(output).empty());
}

// Even when stopped, a sample's end message holds a SampleResult: an empty path, and a text for a
// 0 x 0 size with the quality 80 the fixture's record carries.
TEST_F(BatchRunTest, StoppedSampleStillCarriesItsTexts) {
    WriteRgbImage(input + "/a.jpg", ImageFormat::Jpeg, 16, 16);
    job.sample = true;
    state.cancel = true;
    Run();
    const std::vector<WM_BATCH_FINISHED> finished = log.Of<WM_BATCH_FINISHED>();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].sample, (SampleResult{"", "0 x 0 pixels, quality = 80"}));
}

// The set-up probe throws before any file is read. The run must still post exactly one end
// message, clear the running flag and the flag handed in through sampleFlag, and write nothing.
// Both modes are tried, and in a sample run the end message still carries its empty result.
TEST_F(BatchRunTest, SetUpThatThrowsStillEndsIdleWithOneEndMessage) {
    WriteRgbImage(input + "/a.jpg", ImageFormat::Jpeg, 16, 16);
    std::atomic<bool> sampleFlag{true};
    job.sampleFlag = &sampleFlag;
    g_batchSetUpProbe = [](const JobRecord&) { throw std::runtime_error("set-up failed"); };
    for (const bool sample : {false, true}) {
        SCOPED_TRACE(sample);
        job.sample = sample;
        state.running = true;  // as a host that marked its run before the worker began
        // log is shared across the loop, so the messages are counted before each run and only the
        // new one is checked.
        const std::size_t before = log.Of<WM_BATCH_FINISHED>().size();
        Run();
        const std::vector<WM_BATCH_FINISHED> finished = log.Of<WM_BATCH_FINISHED>();
        ASSERT_EQ(finished.size(), before + 1);
        EXPECT_EQ(finished.back().sample, sample ? std::optional(SampleResult{"", "0 x 0 pixels, quality = 80"}) : std::nullopt);
        EXPECT_FALSE(state.running);
        EXPECT_FALSE(sampleFlag);
    }
    // Reset so that the throwing probe does not reach later tests in the same process.
    g_batchSetUpProbe = nullptr;
    EXPECT_TRUE(FilesIn(output).empty());
}

// a.jpg is garbage and is skipped. The sample ends once b.jpg is written, so c.jpg is never
// written. Quality 0 is reported as 1, and 64 x 30 halves to 32 x 15.
TEST_F(BatchRunTest, SampleSkipsACorruptFirstFileAndEndsAfterTheFirstWritten) {
    WriteFile(input + "/a.jpg", "garbage");
    WriteRgbImage(input + "/b.jpg", ImageFormat::Jpeg, 64, 30);
    WriteRgbImage(input + "/c.jpg", ImageFormat::Jpeg, 64, 30);
    std::atomic<bool> hostSampleFlag = true;
    job.sample = true;
    job.sampleFlag = &hostSampleFlag;
    job.quality = 0;

    Run();

    // The run clears the flag it was handed through sampleFlag.
    EXPECT_FALSE(hostSampleFlag);
    const std::vector<WM_BATCH_FINISHED> finished = log.Of<WM_BATCH_FINISHED>();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].sample, (SampleResult{output + "/b.jpg", "32 x 15 pixels, quality = 1"}));
    EXPECT_EQ(FilesIn(output), StringList{"b.jpg"});
    EXPECT_TRUE(FilesIn(thumbs).empty());  // a sample gets no thumbnail
}

TEST_F(BatchRunTest, EmptyFolder) {
    // An empty folder still gives one end message and progress 100, in both modes.
    for (const bool sample : {false, true}) {
        SCOPED_TRACE(sample ? "sample" : "run");
        MessageLog own;
        job.notifyWindow = own.Handle();
        job.sample = sample;
        Run();
        const std::vector<WM_BATCH_FINISHED> finished = own.Of<WM_BATCH_FINISHED>();
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].sample, sample ? std::optional(SampleResult{"", "0 x 0 pixels, quality = 80"}) : std::nullopt);
        EXPECT_EQ(state.progress, 100);
    }
}

TEST_F(BatchRunTest, WithoutOutputFolderNothingIsWritten) {
    // With no output folder the sample names no file, and no thumbnail is made.
    WriteRgbImage(input + "/a.jpg", ImageFormat::Jpeg, 16, 16);
    job.outputDirectory.clear();
    job.sample = true;
    Run();
    EXPECT_EQ(log.Of<WM_BATCH_FINISHED>().at(0).sample, (SampleResult{"", "0 x 0 pixels, quality = 80"}));
    EXPECT_TRUE(FilesIn(thumbs).empty());
}

// The output folder equals the input folder, so the output a.jpg would be the input itself. The
// write is refused and named once, and the input folder stays as it was.
TEST_F(BatchRunTest, OutputIntoTheInputFolderNeverReplacesAnInput) {
    WriteRgbImage(input + "/a.jpg", ImageFormat::Jpeg, 40, 40);
    const auto before = SnapshotFolder(input);
    job.outputDirectory = input;
    Run();
    EXPECT_EQ(SnapshotFolder(input), before);
    EXPECT_EQ(log.Of<WM_BATCH_WRITE_FAILED>().size(), 1u);
}

// The forms refuse an output folder only when its text is the input folder's: a run reaching
// its inputs another way (a link, another spelling, listed files of the output or thumbnail
// folder) still never writes over one of them, its own or another's ("a b.jpg" is written as
// "a_b.jpg"). Such a write is refused and named; the rest of the run goes on as usual.
TEST_F(BatchRunTest, NoWriteEverLandsOnAnInputOfTheRun) {
    // 'a b.jpg' and 'a_b.jpg' both map to the output 'a_b.jpg', so in the folder cases two
    // refusals name the same path.
    WriteRgbImage(input + "/a b.jpg", ImageFormat::Jpeg, 40, 40);
    WriteRgbImage(input + "/a_b.jpg", ImageFormat::Jpeg, 60, 20);
    WriteRgbImage(input + "/c.png", ImageFormat::Png, 30, 30);
    // The files placed in the output and thumbnail folders are inputs in the third case, and in
    // every case they are files that must survive.
    ASSERT_TRUE(CreateFolder(output));
    ASSERT_TRUE(CreateFolder(thumbs));
    WriteRgbImage(output + "/a_b.jpg", ImageFormat::Jpeg, 24, 24);
    WriteRgbImage(thumbs + "/c.jpg", ImageFormat::Jpeg, 24, 24);
    const std::string link = root / "link";
    // The link gives a second path to the input folder, one that comparing folder texts would not
    // catch.
    ASSERT_EQ(::symlink(input.c_str(), link.c_str()), 0);
    const auto inputsBefore = SnapshotFolder(input);
    const auto outputsBefore = SnapshotFolder(output);
    const auto thumbnailsBefore = SnapshotFolder(thumbs);
    struct Case {
        const char* name;
        StringList files;  // empty: the input folder's listing
        std::string outputFolder;
        std::vector<Received> posted;  // before the end message
        StringList written;  // new files of the output folder
    };
    const std::string spelled = input + "/.";
    const std::string kReplacesInput = "it would replace an input of the run";
    // In the third case, 'a b.jpg' and the listed output/a_b.jpg both target output/a_b.jpg, which
    // is itself an input, so both writes are refused. c.png and thumbs/c.jpg are written as c.png
    // and c.jpg, but their shared thumbnail thumbs/c.jpg is a listed input, so both thumbnails are
    // refused, each with its own reason.
    const Case cases[] = {
        {"output folder through a link",
         {},
         link,
         {WM_BATCH_WRITE_FAILED{link + "/a_b.jpg", kReplacesInput},
          WM_BATCH_WRITE_FAILED{link + "/a_b.jpg", kReplacesInput},
          WM_BATCH_WRITE_FAILED{link + "/c.png", kReplacesInput}},
         {}},
        {"output folder spelled another way",
         {},
         spelled,
         {WM_BATCH_WRITE_FAILED{spelled + "/a_b.jpg", kReplacesInput},
          WM_BATCH_WRITE_FAILED{spelled + "/a_b.jpg", kReplacesInput},
          WM_BATCH_WRITE_FAILED{spelled + "/c.png", kReplacesInput}},
         {}},
        {"listed files of the output and thumbnail folders",
         {input + "/a b.jpg", output + "/a_b.jpg", input + "/c.png", thumbs + "/c.jpg"},
         output,
         {WM_BATCH_WRITE_FAILED{output + "/a_b.jpg", kReplacesInput},
          WM_BATCH_WRITE_FAILED{output + "/a_b.jpg", kReplacesInput},
          WM_BATCH_THUMBNAIL_FAILED{thumbs + "/c.jpg", output + "/c.png", kReplacesInputText},
          WM_BATCH_THUMBNAIL_FAILED{thumbs + "/c.jpg", output + "/c.jpg", kThumbnailInPhotoFolderText}},
         {"c.jpg", "c.png"}},
    };
    for (const Case& c : cases) {
        // Each case runs with one thread and with four, and expects the same messages in the same
        // order, so the posted order must not depend on which thread finishes first.
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            MessageLog own;
            job.notifyWindow = own.Handle();
            job.files = c.files;
            job.outputDirectory = c.outputFolder;
            job.threads = threads;

            Run();

            std::vector<Received> posted;
            // The end message is left out here; its counts are checked separately through the
            // report.
            for (const Received& message : own.Delivered()) {
                if (!Is<WM_BATCH_FINISHED>(message)) posted.push_back(message);
            }
            EXPECT_EQ(posted, c.posted);
            EXPECT_EQ(own.Report().outcome.written, static_cast<int>(c.written.size()));
            EXPECT_TRUE(SnapshotFolder(input) == inputsBefore);
            EXPECT_TRUE(SnapshotFolder(thumbs) == thumbnailsBefore);
            auto outputs = SnapshotFolder(output);
            for (const std::string& name : c.written) {
                // Each expected new file is erased from the snapshot and deleted from disk. The
                // remaining outputs must then equal the earlier snapshot, and the next run starts
                // from the same folder.
                EXPECT_EQ(outputs.erase(name), 1u) << name;
                std::filesystem::remove(output + "/" + name);
            }
            EXPECT_TRUE(outputs == outputsBefore);
        }
    }
}

// With thumbnails aimed at the output folder, each thumbnail name equals an output's name, yet the
// outputs must keep the run's size of 20. Aimed next at the input folder, the thumbnails must
// leave the inputs as they were, while both outputs are still written.
TEST_F(BatchRunTest, ThumbnailsNeverLandOnInputsOrOutputs) {
    WriteRgbImage(input + "/a.jpg", ImageFormat::Jpeg, 40, 40);
    WriteRgbImage(input + "/b.jpg", ImageFormat::Jpeg, 40, 40);
    const auto inputs = SnapshotFolder(input);

    job.thumbDirectory = output;  // thumbnails named like the outputs
    Run();
    EXPECT_EQ(LoadSize(output + "/a.jpg", ImageFormat::Jpeg).width, 20);
    EXPECT_EQ(LoadSize(output + "/b.jpg", ImageFormat::Jpeg).width, 20);

    job.thumbDirectory = input + "/";  // thumbnails named like the inputs
    job.outputDirectory = root / "out2";
    Run();
    EXPECT_EQ(SnapshotFolder(input), inputs);
    EXPECT_EQ(FilesIn(root / "out2").size(), 2u);
}

// A 12 x 10 black BMP gets a 3 x 2 mark at opacity 100 and size 100, so every stamped pixel must
// equal the mark's colour exactly. The expectations place the mark at ColorAt columns 0 to 2 and
// rows 0 to 1. The pixels (3, 0) and (0, 2) lie outside the mark and stay black.
TEST_F(BatchRunTest, ImageWatermarkLoadedFromItsFileStampsEveryOutput) {
    RasterImage black(12, 10, 24, ImageFormat::Bmp);
    black.FillPixelBytes(0);
    ASSERT_TRUE(black.SaveFile((input + "/a.bmp").c_str(), ImageFormat::Bmp));
    RasterImage mark(3, 2, 24, ImageFormat::Bmp);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) mark.SetColorRefAt(x, y, MakeColorRef(250, 20, 10));
    }
    mark.SetColorRefAt(1, 0, MakeColorRef(0, 255, 0));  // the key colour: left out
    const std::string markPath = root / "mark.bmp";
    ASSERT_TRUE(mark.SaveFile(markPath.c_str(), ImageFormat::Bmp));
    job.percent = 100;
    job.useWatermark = 1;
    job.watermark.kind = WatermarkKind::Image;
    job.watermark.image.path = markPath;  // the run loads it
    job.watermark.transColor = MakeColorRef(0, 255, 0);
    job.watermark.opacity = 100;
    job.watermark.horizontal = 0;  // left
    job.watermark.vertical = 2;    // bottom

    Run();

    RasterImage written;
    ASSERT_TRUE(written.LoadFile((output + "/a.bmp").c_str(), ImageFormat::Bmp));
    EXPECT_EQ(RasterImage::QuadToColorRef(written.ColorAt(0, 0)), MakeColorRef(250, 20, 10));
    EXPECT_EQ(RasterImage::QuadToColorRef(written.ColorAt(2, 1)), MakeColorRef(250, 20, 10));
    EXPECT_EQ(RasterImage::QuadToColorRef(written.ColorAt(1, 0)), 0u);
    EXPECT_EQ(RasterImage::QuadToColorRef(written.ColorAt(3, 0)), 0u);
    EXPECT_EQ(RasterImage::QuadToColorRef(written.ColorAt(0, 2)), 0u);
}

TEST_F(BatchRunTest, NullRecordEndsAtOnce) {
    // The running flag is cleared first, so the check below shows that the worker did not set it
    // for a null record; nothing may be posted.
    g_batchRunning = false;
    ProcessBatchThread(nullptr);
    EXPECT_EQ(g_batchProgress, 5);
    EXPECT_FALSE(g_batchRunning);
    EXPECT_TRUE(log.Delivered().empty());
}

// The watermark preview runs beside a main run on a state of its own: the main run's stop
// request stops only the main run, and each run marks only its own state idle.
TEST_F(BatchRunTest, PreviewBesideAMainRunKeepsItsOwnState) {
    // Only the main state's cancel is set before both threads start. The main run therefore writes
    // nothing, while the preview, which reads its own previewState, writes all three files.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteRgbImage(input + "/" + name, ImageFormat::Jpeg, 48, 32);
    MessageLog previewLog;
    BatchRunState previewState;
    // The preview copies the whole job, then gets its own log, state and output folder, and no
    // thumbnail folder.
    JobRecord preview = job;
    preview.notifyWindow = previewLog.Handle();
    preview.runState = &previewState;
    preview.outputDirectory = root / "preview";
    preview.thumbDirectory.clear();
    job.outputDirectory = root / "main";
    state.cancel = true;

    // Both records and logs live in this test, so both threads are joined before any check and
    // before they go out of scope.
    std::thread mainRun([this] { ProcessBatchThread(&job); });
    std::thread previewRun([&preview] { ProcessBatchThread(&preview); });
    mainRun.join();
    previewRun.join();

    EXPECT_EQ(log.Of<WM_BATCH_FINISHED>().size(), 1u);
    EXPECT_EQ(previewLog.Of<WM_BATCH_FINISHED>().size(), 1u);
    EXPECT_TRUE(FilesIn(root / "main").empty());
    const StringList previewFiles{"a.jpg", "b.jpg", "c.jpg"};
    EXPECT_EQ(FilesIn(root / "preview"), previewFiles);
    // The main run honoured its cancel and then cleared it.
    EXPECT_FALSE(state.cancel);
    EXPECT_FALSE(state.running);
    EXPECT_FALSE(previewState.running);
    EXPECT_EQ(previewState.progress, 100);
}

// The watermark preview started while a main run is under way: both stamp text (fonts and
// drawing on two worker threads at once), each through its own copy of the record made by
// StartBatchThread, and each writes exactly what it writes when it runs alone.
TEST_F(BatchRunTest, MainRunAndPreviewStampingTextAtOnceWriteWhatEachWritesAlone) {
    // A lone run first gives the reference files. The main run and the preview then run at once
    // from copies of the same record, and they must match those files byte for byte.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        WriteRgbImage(input + "/" + name, ImageFormat::Jpeg, 160, 90);
    }
    LOGFONT font;
    font.lfHeight = -18;
    std::strcpy(font.lfFaceName, "Arial");
    job.useWatermark = 1;
    job.watermark.kind = WatermarkKind::Text;
    job.watermark.text = "<c> Kelvara <fn>";
    job.watermark.SetFont(font);
    job.watermark.fontColor = MakeColorRef(255, 255, 255);
    job.watermark.opacity = 70;
    job.watermark.horizontal = 1;
    job.watermark.vertical = 1;
    job.percent = 100;
    job.outputDirectory = root / "alone";
    job.thumbDirectory = root / "alone-thumbs";
    Run();
    ASSERT_EQ(FilesIn(root / "alone").size(), 4u);

    // Copied after the watermark is set, so both runs that overlap stamp with the same settings as
    // the lone run.
    JobRecord main = job;
    main.outputDirectory = root / "main";
    main.thumbDirectory = root / "main-thumbs";
    MessageLog previewLog;
    BatchRunState previewState;
    JobRecord preview = job;
    preview.sample = true;
    preview.notifyWindow = previewLog.Handle();
    preview.runState = &previewState;
    preview.outputDirectory = root / "preview";
    preview.thumbDirectory.clear();

    // A run that started must return a worker id other than kNoWorker; both ids are later joined
    // through ProgramWorkers().
    const WorkerId mainRun = StartBatchThread(main);
    const WorkerId previewRun = StartBatchThread(preview);
    ASSERT_NE(mainRun, kNoWorker);
    ASSERT_NE(previewRun, kNoWorker);
    // Joined before the folders are read, because the workers are still writing them until then.
    ProgramWorkers().Join(mainRun);
    ProgramWorkers().Join(previewRun);

    EXPECT_EQ(SnapshotFolder(root / "main"), SnapshotFolder(root / "alone"));
    EXPECT_EQ(SnapshotFolder(root / "main-thumbs"), SnapshotFolder(root / "alone-thumbs"));
    const auto previewFiles = SnapshotFolder(root / "preview");
    ASSERT_EQ(previewFiles.size(), 1u);
    // The preview is a sample, so it writes only the first file, which must equal the lone run's
    // a.jpg.
    EXPECT_EQ(previewFiles.at("a.jpg"), ReadFile(root / "alone/a.jpg"));
    EXPECT_EQ(log.Of<WM_BATCH_FINISHED>().size(), 2u);  // the lone run's and the main run's
    const std::vector<WM_BATCH_FINISHED> previewFinished = previewLog.Of<WM_BATCH_FINISHED>();
    ASSERT_EQ(previewFinished.size(), 1u);
    EXPECT_EQ(previewFinished[0].sample, (SampleResult{root / "preview/a.jpg", "160 x 90 pixels, quality = 80"}));
    EXPECT_FALSE(state.running);
    EXPECT_FALSE(previewState.running);
    EXPECT_EQ(previewState.progress, 100);
}

// At 24 bits, widths 1, 2, 3, 5 and 7 give rows of 3, 6, 9, 15 and 21 bytes, none of them a
// multiple of four; width 4 gives 12. Each width is also tried at 8 bits.
TEST(BatchWorkerTiffTest, WriteImageAsTiffKeepsEveryRowWhateverItsPadding) {
    TempDir folder;
    for (const int width : {1, 2, 3, 4, 5, 7}) {
        for (const int bpp : {24, 8}) {
            SCOPED_TRACE(std::to_string(width) + " x 3, " + std::to_string(bpp) + " bits");
            RasterImage image(width, 3, bpp, ImageFormat::Bmp);
            if (bpp == 8) {
                // The check below compares against the source image's own ColorAt, so whatever
                // colour each 8-bit pixel ends up with through this palette is what the TIFF must
                // hold.
                for (int i = 0; i < 256; ++i) {
                    image.SetPaletteRgba(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 7,
                                         static_cast<std::uint8_t>(255 - i), 0);
                }
            }
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < width; ++x) {
                    image.SetColorRefAt(x, y, MakeColorRef(static_cast<std::uint8_t>(x * 30 + y), 7,
                                                           static_cast<std::uint8_t>(255 - x * 30 - y)));
                }
            }
            const std::string path = folder / "page.tif";
            // The expected return equals width times the page's 3 rows.
            ASSERT_EQ(WriteImageAsTiff(path, image), width * 3);
            RasterImage page;
            ASSERT_TRUE(page.LoadFile(path.c_str(), ImageFormat::Tiff));
            ASSERT_EQ(page.Width(), width);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < width; ++x) {
                    // Every pixel is compared, so a row shifted by its padding shows up as a
                    // mismatch at its x,y.
                    EXPECT_EQ(RasterImage::QuadToColorRef(page.ColorAt(x, y)),
                              RasterImage::QuadToColorRef(image.ColorAt(x, y)))
                        << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kelvara::test
