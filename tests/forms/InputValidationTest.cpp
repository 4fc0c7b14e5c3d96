#include "forms/InputValidation.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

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
        std::optional<std::string> message;
    } cases[] = {
        {"percent 0", 0.0, photos, photos + "/out", kPercentZeroMessage},
        {"no input", 50.0, "", photos + "/out", kInputEmptyMessage},
        {"no output", 50.0, photos, "", kOutputEmptyMessage},
        {"nothing at all", 0.0, "", "", kInputEmptyMessage},
        {"input first, then output", 0.0, photos, "", kOutputEmptyMessage},
        {"a field before the same folders", 0.0, photos, photos, kPercentZeroMessage},
        {"output below input", 50.0, photos, photos + "/out", std::nullopt},
        {"another folder", 50.0, photos, folder / "other", std::nullopt},
        {"equal texts", 50.0, photos, photos, kSameFoldersMessage},
        {"letter case only", 50.0, folder / "Photos", folder / "photos", kSameFoldersMessage},
        {"trailing separator", 50.0, photos, photos + "/", kSameFoldersMessage},
        {"dot and dot-dot", 50.0, photos + "/./sub/..", photos, kSameFoldersMessage},
        {"symbolic link", 50.0, folder / "link", photos, kSameFoldersMessage},
        {"link with a trailing separator", 50.0, photos, folder / "link/", kSameFoldersMessage},
        {"missing folder and its spelling", 50.0, missing + "/a/", missing + "/b/../a", kSameFoldersMessage},
        {"two missing folders", 50.0, missing + "/a", missing + "/b", std::nullopt},
    };
    for (const auto& entry : cases) {
        BatchSettings settings;
        settings.percent = entry.percent;
        settings.inputDirectory = entry.input;
        settings.outputDirectory = entry.output;
        EXPECT_EQ(ValidateInput(settings), entry.message) << entry.name;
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
        std::optional<std::string> message;
    } cases[] = {
        {"percent 0", ResizeAction::Percent, 0.0, 250, 250, kPercentZeroMessage},
        {"negative percent", ResizeAction::Percent, -5.0, 250, 250, kPercentZeroMessage},
        {"percent with the others 0", ResizeAction::Percent, 12.5, 0, 0, std::nullopt},
        {"height 0", ResizeAction::Height, 50.0, 0, 250, kHeightZeroMessage},
        {"negative height", ResizeAction::Height, 50.0, -10, 250, kHeightZeroMessage},
        {"height with the percent 0", ResizeAction::Height, 0.0, 120, 0, std::nullopt},
        {"shorter side 0", ResizeAction::ShorterSide, 50.0, 250, 0, kShorterSideZeroMessage},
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
        EXPECT_EQ(ValidateInput(settings), entry.message) << entry.name;
    }
}

}  // namespace
}  // namespace kelvara
