#include "forms/InputValidation.h"

#include <cerrno>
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

enum class PathKind { Missing, Folder, NotFolder, Unknown };

PathKind KindOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unknown;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::NotFolder;
}

// The folder that holds path; "/" for a folder at the top.
std::string ParentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

InputRefusal NamedFolder(InputField field, const char* message, const std::string& path) {
    return InputRefusal{field, std::string(message) + "\n" + path};
}

// A folder the run writes into: one that exists, or one it can make (its last level only).
std::optional<InputRefusal> ValidateWrittenFolder(const std::string& path, InputField field, const char* notFolder,
                                                  const char* parentMissing) {
    switch (KindOf(path)) {
        case PathKind::NotFolder: return NamedFolder(field, notFolder, path);
        case PathKind::Missing: {
            const PathKind parent = KindOf(ParentFolder(path));
            if (parent == PathKind::Missing || parent == PathKind::NotFolder) return NamedFolder(field, parentMissing, path);
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

std::optional<InputRefusal> ValidateFoldersExist(const BatchSettings& settings) {
    switch (KindOf(settings.inputDirectory)) {
        case PathKind::Missing: return NamedFolder(InputField::InputFolder, kInputMissingMessage, settings.inputDirectory);
        case PathKind::NotFolder:
            return NamedFolder(InputField::InputFolder, kInputNotFolderMessage, settings.inputDirectory);
        default: break;
    }
    if (std::optional<InputRefusal> refusal = ValidateWrittenFolder(
            settings.outputDirectory, InputField::OutputFolder, kOutputNotFolderMessage, kOutputParentMissingMessage)) {
        return refusal;
    }
    if (settings.thumbDirectory.empty()) return std::nullopt;
    return ValidateWrittenFolder(settings.thumbDirectory, InputField::ThumbnailFolder, kThumbsNotFolderMessage,
                                 kThumbsParentMissingMessage);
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
    if (std::optional<InputRefusal> refusal = ValidateFoldersExist(settings)) return refusal;
    // Last: the only check that reads a file.
    return ValidateWatermark(settings, watermark);
}

std::vector<InputField> RefusedValues(const BatchSettings& settings) {
    std::vector<InputField> fields;
    if (std::optional<InputRefusal> refusal = ValidateResizeSize(settings)) fields.push_back(refusal->field);
    if (std::optional<InputRefusal> refusal = ValidateThumbnailSize(settings)) fields.push_back(refusal->field);
    return fields;
}

void RestoreField(BatchSettings& settings, const BatchSettings& previous, InputField field) {
    switch (field) {
        case InputField::InputFolder:
            settings.inputDirectory = previous.inputDirectory;
            if (settings.autoset) {
                settings.outputDirectory = previous.outputDirectory;
                settings.thumbDirectory = previous.thumbDirectory;
            }
            break;
        case InputField::OutputFolder: settings.outputDirectory = previous.outputDirectory; break;
        case InputField::ThumbnailFolder: settings.thumbDirectory = previous.thumbDirectory; break;
        case InputField::Percent: settings.percent = previous.percent; break;
        case InputField::Height: settings.height = previous.height; break;
        case InputField::ShorterSide: settings.heightWidth = previous.heightWidth; break;
        case InputField::ThumbnailSize: settings.thumbSize = previous.thumbSize; break;
        case InputField::Watermark: settings.useWatermark = previous.useWatermark; break;
    }
}

}  // namespace kelvara
