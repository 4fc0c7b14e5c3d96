#include "forms/InputValidation.h"

#include <filesystem>
#include <gtest/gtest.h>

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
        {"two missing folders", 50.0, missing + "/a", missing + "/b", std::nullopt},
    };
    for (const auto& entry : cases) {
        BatchSettings settings;
        settings.percent = entry.percent;
        settings.inputDirectory = entry.input;
        settings.outputDirectory = entry.output;
        EXPECT_EQ(ValidateInput(settings), entry.refusal) << entry.name;
    }
}

// Only the size field of the chosen resize is read by a run, and only that one is editable:
// the others may hold anything. A size that is not above 0 would run at a default size the
// person never chose.
TEST(InputValidation, OnlyTheSizeOfTheChosenResizeIsChecked) {
    test::TempDir folder;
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
    };
    for (const auto& entry : cases) {
        BatchSettings settings;
        settings.inputDirectory = folder / "in";
        settings.outputDirectory = folder / "in/out";
        settings.action = entry.action;
        settings.percent = entry.percent;
        settings.height = entry.height;
        settings.heightWidth = entry.shorterSide;
        EXPECT_EQ(ValidateInput(settings), entry.refusal) << entry.name;
    }
}

}  // namespace
}  // namespace kelvara
