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
        {"negative percent passes", -5.0, photos, photos + "/out", std::nullopt},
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

}  // namespace
}  // namespace kelvara
