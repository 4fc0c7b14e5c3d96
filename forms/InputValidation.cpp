#include "forms/InputValidation.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "engine/PhotoImage.h"
#include "engine/PictureSize.h"
#include "imaging/RasterImage.h"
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

// The messages name the limit in words.
static_assert(kMaxImageDimension == 65535);

// A percentage of a side gives the run's side in whole pixels, the fraction cut off; between
// 1 and kMaxImageDimension pixels the picture can be made.
bool PercentTooLarge(double percent) { return !(percent / 100.0 < kMaxImageDimension + 1.0); }
bool PercentTooSmall(double percent) { return kMaxImageDimension * percent / 100.0 < 1.0; }

std::optional<InputRefusal> ValidatePercent(double percent) {
    if (!(percent > 0.0)) return InputRefusal{InputField::Percent, kPercentZeroMessage};  // NaN too
    if (PercentTooLarge(percent)) return InputRefusal{InputField::Percent, kPercentTooLargeMessage};
    if (PercentTooSmall(percent)) return InputRefusal{InputField::Percent, kPercentTooSmallMessage};
    return std::nullopt;
}

// A side in pixels: not above 0 would run at the worker's default, which the person never
// chose; above kMaxImageDimension no picture can have it.
std::optional<InputRefusal> ValidateSide(int side, InputField field, const char* zero, const char* tooLarge) {
    if (side <= 0) return InputRefusal{field, zero};
    if (side > kMaxImageDimension) return InputRefusal{field, tooLarge};
    return std::nullopt;
}

// The refusal of the chosen resize's size, nothing when photos can be resized by it.
std::optional<InputRefusal> ValidateResizeSize(const BatchSettings& settings) {
    switch (ResizeSizeField(settings.action)) {
        case InputField::Height:
            return ValidateSide(settings.height, InputField::Height, kHeightZeroMessage, kHeightTooLargeMessage);
        case InputField::ShorterSide:
            return ValidateSide(settings.heightWidth, InputField::ShorterSide, kShorterSideZeroMessage,
                                kShorterSideTooLargeMessage);
        default: return ValidatePercent(settings.percent);
    }
}

// A thumbnail size not above 0 would make no thumbnail.
std::optional<InputRefusal> ValidateThumbnailSize(const BatchSettings& settings) {
    if (!settings.thumbDirectory.empty() && settings.thumbSize <= 0) {
        return InputRefusal{InputField::ThumbnailSize, kThumbSizeZeroMessage};
    }
    return std::nullopt;
}

std::optional<InputRefusal> ValidateFolders(const BatchSettings& settings) {
    if (IsSameFolder(settings.inputDirectory, settings.outputDirectory)) {
        return InputRefusal{InputField::OutputFolder, kSameFoldersMessage};
    }
    const std::string& thumbs = settings.thumbDirectory;
    if (thumbs.empty()) return std::nullopt;
    if (IsSameFolder(settings.inputDirectory, thumbs)) {
        return InputRefusal{InputField::ThumbnailFolder, kSameThumbnailInputMessage};
    }
    if (IsSameFolder(settings.outputDirectory, thumbs)) {
        return InputRefusal{InputField::ThumbnailFolder, kSameThumbnailOutputMessage};
    }
    return std::nullopt;
}

// Read as the run's watermark is loaded (PhotoImage::ByExtension): as the format its name
// says, JPEG for a name that says none, and as a bitmap when that fails.
bool HoldsReadablePicture(const std::string& path) {
    const ImageFormat named = ImageFormatFromPath(path).value_or(ImageFormat::Jpeg);
    return ReadPictureSize(path, named).has_value() ||
           (named != ImageFormat::Bmp && ReadPictureSize(path, ImageFormat::Bmp).has_value());
}

std::optional<InputRefusal> ValidateWatermark(const BatchSettings& settings, const WatermarkDialogSettings& watermark) {
    if (!settings.useWatermark || watermark.kind != WatermarkKind::Image) return std::nullopt;
    if (watermark.imagePath.empty()) return InputRefusal{InputField::Watermark, kWatermarkImageMissingMessage};
    if (!HoldsReadablePicture(watermark.imagePath)) {
        return InputRefusal{InputField::Watermark, std::string(kWatermarkImageUnreadableMessage) + "\n" +
                                                       watermark.imagePath};
    }
    return std::nullopt;
}

}  // namespace

InputField ResizeSizeField(ResizeAction action) {
    switch (action) {
        case ResizeAction::Height: return InputField::Height;
        case ResizeAction::ShorterSide: return InputField::ShorterSide;
        default: return InputField::Percent;
    }
}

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

std::optional<InputRefusal> ValidateInput(const BatchSettings& settings, const WatermarkDialogSettings& watermark) {
    if (settings.inputDirectory.empty()) return InputRefusal{InputField::InputFolder, kInputEmptyMessage};
    if (settings.outputDirectory.empty()) return InputRefusal{InputField::OutputFolder, kOutputEmptyMessage};
    if (std::optional<InputRefusal> refusal = ValidateResizeSize(settings)) return refusal;
    if (std::optional<InputRefusal> refusal = ValidateThumbnailSize(settings)) return refusal;
    if (std::optional<InputRefusal> refusal = ValidateFolders(settings)) return refusal;
    // Last: the only check that reads a file.
    return ValidateWatermark(settings, watermark);
}

}  // namespace kelvara
