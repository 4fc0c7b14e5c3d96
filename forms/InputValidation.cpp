#include "forms/InputValidation.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "platform/Text.h"

namespace kelvara {
namespace {

// Absolute, with symbolic links of the existing part resolved, "." and ".." removed and no
// trailing separator; the text itself when it cannot be resolved.
std::string NormalisedFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) return path;
    std::string text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The refusal of the chosen resize's size, nothing when it is above 0. A size that is not
// would run at the worker's default, which the person never chose.
std::optional<InputRefusal> ValidateResizeSize(const BatchSettings& settings) {
    switch (settings.action) {
        case ResizeAction::Height:
            if (settings.height <= 0) return InputRefusal{InputField::Height, kHeightZeroMessage};
            break;
        case ResizeAction::ShorterSide:
            if (settings.heightWidth <= 0) return InputRefusal{InputField::ShorterSide, kShorterSideZeroMessage};
            break;
        default:
            if (!(settings.percent > 0.0)) return InputRefusal{InputField::Percent, kPercentZeroMessage};  // NaN too
            break;
    }
    return std::nullopt;
}

}  // namespace

bool IsSameFolder(const std::string& first, const std::string& second) {
    if (EqualsNoCase(first, second)) return true;
    struct stat firstInfo {};
    struct stat secondInfo {};
    if (::stat(first.c_str(), &firstInfo) == 0 && ::stat(second.c_str(), &secondInfo) == 0) {
        // Both exist: only the file system knows every way to reach one folder twice.
        return firstInfo.st_dev == secondInfo.st_dev && firstInfo.st_ino == secondInfo.st_ino;
    }
    return EqualsNoCase(NormalisedFolder(first), NormalisedFolder(second));
}

std::optional<InputRefusal> ValidateInput(const BatchSettings& settings) {
    if (settings.inputDirectory.empty()) return InputRefusal{InputField::InputFolder, kInputEmptyMessage};
    if (settings.outputDirectory.empty()) return InputRefusal{InputField::OutputFolder, kOutputEmptyMessage};
    if (std::optional<InputRefusal> refusal = ValidateResizeSize(settings)) return refusal;
    if (IsSameFolder(settings.inputDirectory, settings.outputDirectory)) {
        return InputRefusal{InputField::OutputFolder, kSameFoldersMessage};
    }
    return std::nullopt;
}

}  // namespace kelvara
