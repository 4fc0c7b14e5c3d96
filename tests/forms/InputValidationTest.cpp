#include "forms/InputValidation.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "imaging/RasterImage.h"
#include "tests/support/TestSupport.h"

namespace kelvara {

// Readable failures: the field and the message.
void PrintTo(const InputRefusal& refusal, std::ostream* out) {
    *out << "field " << static_cast<int>(refusal.field) << " \"" << refusal.message << '"';
}

namespace {

// Each refusal names the field the window puts the focus on.
const InputRefusal kNoInput{InputField::InputFolder, kInputEmptyMessage};
const InputRefusal kNoOutput{InputField::OutputFolder, kOutputEmptyMessage};
const InputRefusal kPercentZero{InputField::Percent, kPercentZeroMessage};
const InputRefusal kHeightZero{InputField::Height, kHeightZeroMessage};
const InputRefusal kShorterSideZero{InputField::ShorterSide, kShorterSideZeroMessage};
const InputRefusal kSameFolders{InputField::OutputFolder, kSameFoldersMessage};
const InputRefusal kPercentTooLarge{InputField::Percent, kPercentTooLargeMessage};
const InputRefusal kPercentTooSmall{InputField::Percent, kPercentTooSmallMessage};
const InputRefusal kHeightTooLarge{InputField::Height, kHeightTooLargeMessage};
const InputRefusal kShorterSideTooLarge{InputField::ShorterSide, kShorterSideTooLargeMessage};
const InputRefusal kThumbSizeZero{InputField::ThumbnailSize, kThumbSizeZeroMessage};
const InputRefusal kThumbsAreInput{InputField::ThumbnailFolder, kSameThumbnailInputMessage};
const InputRefusal kThumbsAreOutput{InputField::ThumbnailFolder, kSameThumbnailOutputMessage};
const InputRefusal kNoWatermarkImage{InputField::Watermark, kWatermarkImageMissingMessage};

// Settings that pass every check but the one a case changes: the input folder (made here) and
// its "out".
BatchSettings RunnableFrom(const std::string& input) {
    std::filesystem::create_directories(input);
    BatchSettings settings;
    settings.inputDirectory = input;
    settings.outputDirectory = input + "/out";
    return settings;
}

InputRefusal UnreadableWatermark(const std::string& path) {
    return {InputField::Watermark, std::string(kWatermarkImageUnreadableMessage) + "\n" + path};
}

TEST(InputValidation, TheFirstFieldThatStopsTheRunIsNamed) {
    test::TempDir folder;
    const std::string photos = folder / "photos";
    std::filesystem::create_directories(photos + "/sub");
    std::filesystem::create_directories(folder / "other");
    std::filesystem::create_directory_symlink(photos, folder / "link");
    const std::string missing = folder / "missing";

    const struct {
        const char* name;
        double percent;
        std::string input;
        std::string output;
        std::optional<InputRefusal> refusal;
    } cases[] = {
        {"percent 0", 0.0, photos, photos + "/out", kPercentZero},
        {"no input", 50.0, "", photos + "/out", kNoInput},
        {"no output", 50.0, photos, "", kNoOutput},
        {"nothing at all", 0.0, "", "", kNoInput},
        {"input first, then output", 0.0, photos, "", kNoOutput},
        {"a field before the same folders", 0.0, photos, photos, kPercentZero},
        {"output below input", 50.0, photos, photos + "/out", std::nullopt},
        {"another folder", 50.0, photos, folder / "other", std::nullopt},
        {"equal texts", 50.0, photos, photos, kSameFolders},
        {"letter case only", 50.0, folder / "Photos", folder / "photos", kSameFolders},
        {"trailing separator", 50.0, photos, photos + "/", kSameFolders},
        {"dot and dot-dot", 50.0, photos + "/./sub/..", photos, kSameFolders},
        {"symbolic link", 50.0, folder / "link", photos, kSameFolders},
        {"link with a trailing separator", 50.0, photos, folder / "link/", kSameFolders},
        {"missing folder and its spelling", 50.0, missing + "/a/", missing + "/b/../a", kSameFolders},
        {"two missing folders", 50.0, missing + "/a", missing + "/b",
         InputRefusal{InputField::InputFolder, std::string(kInputMissingMessage) + "\n" + missing + "/a"}},
    };
    for (const auto& entry : cases) {
        BatchSettings settings;
        settings.percent = entry.percent;
        settings.inputDirectory = entry.input;
        settings.outputDirectory = entry.output;
        EXPECT_EQ(ValidateInput(settings, {}), entry.refusal) << entry.name;
    }
}

// Only the size field of the chosen resize is read by a run, and only that one is editable:
// the others may hold anything. A size that is not above 0 would run at a default size the
// person never chose; one no photo can be resized to would fail every file. The limit is the
// largest side a picture may have, kMaxImageDimension (65535); a percentage is judged by the
// sides of the smallest and the largest photo there can be.
TEST(InputValidation, OnlyTheSizeOfTheChosenResizeIsChecked) {
    test::TempDir folder;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        ResizeAction action;
        double percent;
        int height;
        int shorterSide;
        std::optional<InputRefusal> refusal;
    } cases[] = {
        {"percent 0", ResizeAction::Percent, 0.0, 250, 250, kPercentZero},
        {"negative percent", ResizeAction::Percent, -5.0, 250, 250, kPercentZero},
        {"percent with the others 0", ResizeAction::Percent, 12.5, 0, 0, std::nullopt},
        {"height 0", ResizeAction::Height, 50.0, 0, 250, kHeightZero},
        {"negative height", ResizeAction::Height, 50.0, -10, 250, kHeightZero},
        {"height with the percent 0", ResizeAction::Height, 0.0, 120, 0, std::nullopt},
        {"shorter side 0", ResizeAction::ShorterSide, 50.0, 250, 0, kShorterSideZero},
        {"shorter side with the others 0", ResizeAction::ShorterSide, 0.0, 0, 1, std::nullopt},
        {"an ordinary enlargement", ResizeAction::Percent, 1000.0, 250, 250, std::nullopt},
        {"a 1-pixel photo at the largest side", ResizeAction::Percent, 6553599.0, 250, 250, std::nullopt},
        {"a 1-pixel photo past the largest side", ResizeAction::Percent, 6553600.0, 250, 250, kPercentTooLarge},
        {"eleven nines", ResizeAction::Percent, 99999999999.0, 250, 250, kPercentTooLarge},
        {"infinite", ResizeAction::Percent, kInfinity, 250, 250, kPercentTooLarge},
        {"the largest photo still 1 pixel", ResizeAction::Percent, 0.00153, 250, 250, std::nullopt},
        {"the largest photo under 1 pixel", ResizeAction::Percent, 0.0015, 250, 250, kPercentTooSmall},
        {"not a number", ResizeAction::Percent, std::nan(""), 250, 250, kPercentZero},
        {"the largest height", ResizeAction::Height, 50.0, 65535, 250, std::nullopt},
        {"a height past it", ResizeAction::Height, 50.0, 65536, 250, kHeightTooLarge},
        {"a huge height with the percent chosen", ResizeAction::Percent, 50.0, 65536, 70000, std::nullopt},
        {"the largest shorter side", ResizeAction::ShorterSide, 50.0, 250, 65535, std::nullopt},
        {"a shorter side past it", ResizeAction::ShorterSide, 50.0, 250, 1000000, kShorterSideTooLarge},
    };
    for (const auto& entry : cases) {
        BatchSettings settings = RunnableFrom(folder / "in");
        settings.action = entry.action;
        settings.percent = entry.percent;
        settings.height = entry.height;
        settings.heightWidth = entry.shorterSide;
        EXPECT_EQ(ValidateInput(settings, {}), entry.refusal) << entry.name;
    }
}

// A thumbnail size not above 0 made no thumbnail; a thumbnail folder that is the input or the
// output folder got none of them. Each is refused, by its field, before the run. A quality
// outside 1..100 is not: the run writes it as 1 or 100, and the windows show that value.
TEST(InputValidation, NumbersAndFoldersTheRunWouldQuietlyChangeAreRefused) {
    test::TempDir folder;
    const std::string photos = folder / "photos";
    std::filesystem::create_directories(photos + "/out");
    const struct {
        const char* name;
        int quality;
        int thumbSize;
        std::string thumbs;
        std::optional<InputRefusal> refusal;
    } cases[] = {
        {"the usual", 75, 100, photos + "/thumbs", std::nullopt},
        {"the lowest quality", 1, 100, photos + "/thumbs", std::nullopt},
        {"the highest quality", 100, 100, photos + "/thumbs", std::nullopt},
        {"quality 0", 0, 100, photos + "/thumbs", std::nullopt},
        {"quality 500", 500, 100, photos + "/thumbs", std::nullopt},
        {"a negative quality", -3, 100, photos + "/thumbs", std::nullopt},
        {"thumbnail size 0", 75, 0, photos + "/thumbs", kThumbSizeZero},
        {"a negative thumbnail size", 75, -1, photos + "/thumbs", kThumbSizeZero},
        {"thumbnail size 0 without thumbnails", 75, 0, "", std::nullopt},
        {"thumbnails in the input folder", 75, 100, photos, kThumbsAreInput},
        {"the input folder spelt otherwise", 75, 100, photos + "/out/../", kThumbsAreInput},
        {"thumbnails in the output folder", 75, 100, photos + "/OUT", kThumbsAreOutput},
        {"the thumbnail size before the folders", 75, 0, photos, kThumbSizeZero},
    };
    for (const auto& entry : cases) {
        BatchSettings settings = RunnableFrom(photos);
        settings.thumbDirectory = entry.thumbs;
        settings.quality = entry.quality;
        settings.thumbSize = entry.thumbSize;
        EXPECT_EQ(ValidateInput(settings, {}), entry.refusal) << entry.name;
    }
}

// A typed folder that does not exist, or a file, used to run and answer "No image files were
// found in the input folder.". The input must be a folder; the output and thumbnail folders
// must be folders or, as the run makes only their last level, missing in a folder that exists.
TEST(InputValidation, FoldersThatAreNoneAreNamedBeforeTheRun) {
    test::TempDir folder;
    const std::string photos = folder / "photos";
    const std::string file = folder / "notes.txt";
    const std::string missing = folder / "missing";
    std::filesystem::create_directories(photos);
    test::WriteFile(file, "not a folder");
    const auto named = [](InputField field, const char* message, const std::string& path) {
        return InputRefusal{field, std::string(message) + "\n" + path};
    };
    const struct {
        const char* name;
        std::string input, output, thumbs;
        std::optional<InputRefusal> refusal;
    } cases[] = {
        {"all there, out and thumbs made by the run", photos, photos + "/out", photos + "/thumbs", std::nullopt},
        {"no thumbnails", photos, folder / "web", "", std::nullopt},
        {"a missing input", missing, photos + "/out", "", named(InputField::InputFolder, kInputMissingMessage, missing)},
        {"a file as input", file, photos + "/out", "", named(InputField::InputFolder, kInputNotFolderMessage, file)},
        {"a file as output", photos, file, "", named(InputField::OutputFolder, kOutputNotFolderMessage, file)},
        {"an output two levels down", photos, missing + "/out", "",
         named(InputField::OutputFolder, kOutputParentMissingMessage, missing + "/out")},
        {"an output inside a file", photos, file + "/out/", "",
         named(InputField::OutputFolder, kOutputParentMissingMessage, file + "/out/")},
        {"a file as thumbnail folder", photos, photos + "/out", file,
         named(InputField::ThumbnailFolder, kThumbsNotFolderMessage, file)},
        {"thumbnails two levels down", photos, photos + "/out", missing + "/thumbs",
         named(InputField::ThumbnailFolder, kThumbsParentMissingMessage, missing + "/thumbs")},
        {"the input before the output", missing, file, missing + "/thumbs",
         named(InputField::InputFolder, kInputMissingMessage, missing)},
    };
    for (const auto& entry : cases) {
        BatchSettings settings;
        settings.inputDirectory = entry.input;
        settings.outputDirectory = entry.output;
        settings.thumbDirectory = entry.thumbs;
        EXPECT_EQ(ValidateInput(settings, {}), entry.refusal) << entry.name;
    }
}

// A value refused in any case is never taken from the fields; the folders, judged with the
// other fields, are put back only when refused, and the input's followers with it.
TEST(InputValidation, ARefusedValueIsPutBackToTheOneBefore) {
    BatchSettings before;
    before.inputDirectory = "/old/in";
    before.outputDirectory = "/old/in/out";
    before.thumbDirectory = "/old/in/thumbs";
    before.heightWidth = 250;
    before.height = 300;
    before.thumbSize = 100;
    before.percent = 50.0;
    BatchSettings read = before;
    read.inputDirectory = "/new";
    read.outputDirectory = "/new/out";
    read.thumbDirectory = "/new/thumbs";
    read.action = ResizeAction::ShorterSide;
    read.heightWidth = 77777;
    read.height = 99999999;  // not the chosen resize: not judged
    read.thumbSize = 0;
    EXPECT_EQ(RefusedValues(read), (std::vector<InputField>{InputField::ShorterSide, InputField::ThumbnailSize}));
    for (const InputField field : RefusedValues(read)) RestoreField(read, before, field);
    EXPECT_EQ(read.heightWidth, 250);
    EXPECT_EQ(read.thumbSize, 100);
    EXPECT_EQ(read.height, 99999999);
    EXPECT_EQ(read.inputDirectory, "/new");

    for (const bool autoset : {true, false}) {
        BatchSettings folders = read;
        folders.autoset = autoset;
        RestoreField(folders, before, InputField::InputFolder);
        EXPECT_EQ(folders.inputDirectory, "/old/in");
        EXPECT_EQ(folders.outputDirectory, autoset ? "/old/in/out" : "/new/out");
        EXPECT_EQ(folders.thumbDirectory, autoset ? "/old/in/thumbs" : "/new/thumbs");
    }
}

// An image watermark without a picture used to run without a watermark and say nothing. The
// file is judged by its header as the run's loader reads it: the format its name says (JPEG
// when it says none), else a bitmap.
TEST(InputValidation, AnImageWatermarkNeedsAPictureItsLoaderCanRead) {
    test::TempDir folder;
    const auto picture = [&folder](const std::string& name, ImageFormat format) {
        RasterImage image(8, 8, 24, ImageFormat::Bmp);
        EXPECT_TRUE(image.SaveFile((folder / name).c_str(), format)) << name;
        return folder / name;
    };
    const std::string png = picture("logo.png", ImageFormat::Png);
    const std::string bitmapAsJpeg = picture("logo-bitmap.jpg", ImageFormat::Bmp);
    const std::string jpegWithoutExtension = picture("logo", ImageFormat::Jpeg);
    const std::string tiff = picture("logo.tif", ImageFormat::Tiff);
    const std::string text = folder / "notes.png";
    test::WriteFile(text, "not a picture");
    const std::string empty = folder / "empty.gif";
    test::WriteFile(empty, "");
    const std::string fifo = folder / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // must not block the click

    const struct {
        const char* name;
        bool useWatermark;
        WatermarkKind kind;
        std::string path;
        std::optional<InputRefusal> refusal;
    } cases[] = {
        {"watermark off", false, WatermarkKind::Image, "", std::nullopt},
        {"a text watermark", true, WatermarkKind::Text, "", std::nullopt},
        {"no image chosen", true, WatermarkKind::Image, "", kNoWatermarkImage},
        {"a PNG", true, WatermarkKind::Image, png, std::nullopt},
        {"a TIFF", true, WatermarkKind::Image, tiff, std::nullopt},
        {"a bitmap named .jpg", true, WatermarkKind::Image, bitmapAsJpeg, std::nullopt},
        {"a JPEG without extension", true, WatermarkKind::Image, jpegWithoutExtension, std::nullopt},
        {"text named .png", true, WatermarkKind::Image, text, UnreadableWatermark(text)},
        {"an empty file", true, WatermarkKind::Image, empty, UnreadableWatermark(empty)},
        {"a missing file", true, WatermarkKind::Image, folder / "gone.png", UnreadableWatermark(folder / "gone.png")},
        {"a folder", true, WatermarkKind::Image, folder.Path(), UnreadableWatermark(folder.Path())},
        {"a FIFO", true, WatermarkKind::Image, fifo, UnreadableWatermark(fifo)},
    };
    for (const auto& entry : cases) {
        BatchSettings settings = RunnableFrom(folder / "in");
        settings.useWatermark = entry.useWatermark;
        WatermarkDialogSettings watermark;
        watermark.kind = entry.kind;
        watermark.imagePath = entry.path;
        EXPECT_EQ(ValidateInput(settings, watermark), entry.refusal) << entry.name;
    }
}

}  // namespace
}  // namespace kelvara
