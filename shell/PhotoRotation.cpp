#include "shell/PhotoRotation.h"

#include <optional>
#include <set>
#include <sys/stat.h>

#include "engine/BatchWorker.h"
#include "shell/ThumbnailDecode.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

using Reason = UnturnedPhoto::Reason;

bool Turn(RasterImage& image, TurnDirection direction) {
    return direction == TurnDirection::Left ? image.RotateLeft90() : image.RotateRight90();
}

const char* ReasonText(Reason reason) {
    switch (reason) {
        case Reason::NotDecoded: return "the photo could not be read when the folder was loaded";
        case Reason::Unreadable: return "the file can no longer be read";
        case Reason::Animated: return "the file holds several pictures";
        case Reason::NotTurned: return "not enough memory to turn it";
        case Reason::NotWritten: return "the turned photo could not be written in its format";
        case Reason::ThumbnailNotTurned: return "";
    }
    return "";
}

std::optional<Reason> ReasonOf(JpegTurnStatus status) {
    switch (status) {
        case JpegTurnStatus::Lossless:
        case JpegTurnStatus::Reencoded: return std::nullopt;
        case JpegTurnStatus::Unreadable: return Reason::Unreadable;
        case JpegTurnStatus::NotTurned: return Reason::NotTurned;
        case JpegTurnStatus::NotEncoded:
        case JpegTurnStatus::NotWritten: return Reason::NotWritten;
    }
    return Reason::NotWritten;
}

// A freshly loaded image: its attributes are those a save of a new load writes.
std::optional<Reason> TurnImageFile(const std::string& path, ImageFormat format, TurnDirection direction) {
    if (format == ImageFormat::Jpeg) return ReasonOf(TurnJpegFile(path.c_str(), direction));
    RasterImage picture(format);
    if (!picture.LoadFile(path.c_str(), format)) return Reason::Unreadable;
    if (picture.FrameCount() > 1) return Reason::Animated;
    if (!Turn(picture, direction)) return Reason::NotTurned;
    if (!picture.SaveFile(path.c_str(), format)) return Reason::NotWritten;
    return std::nullopt;
}

std::optional<Reason> TurnFile(const PhotoItem& item, TurnDirection direction) {
    if (item.Height() == 0) return Reason::NotDecoded;
    return TurnImageFile(item.path, item.format, direction);
}

bool IsRegularFile(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::vector<RunThumbnail> RunThumbnailsOf(const std::string& photoPath, const std::string& thumbnailFolder) {
    std::vector<RunThumbnail> thumbnails;
    struct stat photo {};
    if (thumbnailFolder.empty() || ::stat(photoPath.c_str(), &photo) != 0) return thumbnails;
    for (const bool jpeg : {true, false}) {
        const std::string path = BatchThumbnailPath(thumbnailFolder, photoPath, jpeg);
        struct stat thumbnail {};
        if (path.empty() || !IsRegularFile(path, thumbnail)) continue;
        if (thumbnail.st_dev == photo.st_dev && thumbnail.st_ino == photo.st_ino) continue;
        thumbnails.push_back({path, jpeg ? ImageFormat::Jpeg : ImageFormat::Bmp});
    }
    return thumbnails;
}

std::vector<UnturnedPhoto> TurnPhotoItems(const std::vector<PhotoItem*>& items, TurnDirection direction,
                                          int thumbHeight, const std::string& thumbnailFolder) {
    std::vector<UnturnedPhoto> unturned;
    // Photos whose names differ after the first "." share one thumbnail name: it turns once.
    std::set<std::string> thumbnailsTurned;
    for (PhotoItem* item : items) {
        // Found before the photo turns: the folders may be one, and then a turned photo
        // must not be taken for its own thumbnail.
        const std::vector<RunThumbnail> thumbnails = RunThumbnailsOf(item->path, thumbnailFolder);
        if (const auto reason = TurnFile(*item, direction)) {
            unturned.push_back({item->path, *reason});
            continue;
        }
        for (const RunThumbnail& thumbnail : thumbnails) {
            if (!thumbnailsTurned.insert(thumbnail.path).second) continue;
            if (TurnImageFile(thumbnail.path, thumbnail.format, direction)) {
                unturned.push_back({thumbnail.path, Reason::ThumbnailNotTurned});
            }
        }
        RasterImage picture(item->thumbnail, true, false, false);
        if (Turn(picture, direction)) {
            ScaleToThumbnail(picture, picture.Width(), picture.Height(), thumbHeight);
            item->thumbnail.TakeOver(picture);
        }
    }
    return unturned;
}

std::string UnturnedPhotosMessage(const std::vector<UnturnedPhoto>& unturned) {
    std::string photos;
    std::string thumbnails;
    std::size_t photoCount = 0;
    std::size_t thumbnailCount = 0;
    for (const UnturnedPhoto& photo : unturned) {
        if (photo.reason == Reason::ThumbnailNotTurned) {
            thumbnails.append("\n").append(photo.path);
            ++thumbnailCount;
        } else {
            photos.append("\n").append(FileNameOf(photo.path)).append(": ").append(ReasonText(photo.reason));
            ++photoCount;
        }
    }
    std::string text;
    if (photoCount > 0) {
        text += photoCount == 1 ? "This photo was not rotated:\n" : "These photos were not rotated:\n";
        text += photos;
    }
    if (thumbnailCount > 0) {
        if (!text.empty()) text += "\n\n";
        text += thumbnailCount == 1 ? "This thumbnail could not be turned with its photo:\n"
                                    : "These thumbnails could not be turned with their photos:\n";
        text += thumbnails;
    }
    return text;
}

}  // namespace kelvara
