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
        case Reason::Damaged:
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

// How turning one file went: why it was left as it was, or that it turned but was damaged.
struct FileTurn {
    std::optional<Reason> failure;
    bool damaged = false;
};

// A freshly loaded image: its attributes are those a save of a new load writes.
FileTurn TurnImageFile(const std::string& path, ImageFormat format, TurnDirection direction) {
    if (format == ImageFormat::Jpeg) {
        const JpegFileTurn turned = TurnJpegFile(path.c_str(), direction);
        return {ReasonOf(turned.status), turned.damaged};
    }
    RasterImage picture(format);
    if (!picture.LoadFile(path.c_str(), format)) return {Reason::Unreadable};
    if (picture.FrameCount() > 1) return {Reason::Animated};
    const bool damaged = picture.IsDamaged();
    if (!Turn(picture, direction)) return {Reason::NotTurned};
    if (!picture.SaveFile(path.c_str(), format)) return {Reason::NotWritten};
    return {std::nullopt, damaged};
}

FileTurn TurnFile(const PhotoItem& item, TurnDirection direction) {
    if (item.Height() == 0) return {Reason::NotDecoded};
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
        const FileTurn turned = TurnFile(*item, direction);
        if (turned.failure) {
            unturned.push_back({item->path, *turned.failure});
            continue;
        }
        if (turned.damaged) unturned.push_back({item->path, Reason::Damaged});
        for (const RunThumbnail& thumbnail : thumbnails) {
            if (!thumbnailsTurned.insert(thumbnail.path).second) continue;
            if (TurnImageFile(thumbnail.path, thumbnail.format, direction).failure) {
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
    // Photos left as they were, then damaged ones that turned, then thumbnails.
    struct Section {
        const char* one;
        const char* several;
        std::string lines;
        std::size_t count = 0;
    };
    Section sections[] = {
        {"This photo was not rotated:\n", "These photos were not rotated:\n", {}, 0},
        {"Damaged, turned as far as it could be read:\n", "Damaged, turned as far as they could be read:\n", {}, 0},
        {"This thumbnail could not be turned with its photo:\n",
         "These thumbnails could not be turned with their photos:\n", {}, 0},
    };
    for (const UnturnedPhoto& photo : unturned) {
        if (photo.reason == Reason::ThumbnailNotTurned) {
            sections[2].lines.append("\n").append(photo.path);
            ++sections[2].count;
        } else if (photo.reason == Reason::Damaged) {
            sections[1].lines.append("\n").append(FileNameOf(photo.path));
            ++sections[1].count;
        } else {
            sections[0].lines.append("\n").append(FileNameOf(photo.path)).append(": ").append(ReasonText(photo.reason));
            ++sections[0].count;
        }
    }
    std::string text;
    for (const Section& section : sections) {
        if (section.count == 0) continue;
        if (!text.empty()) text += "\n\n";
        text += section.count == 1 ? section.one : section.several;
        text += section.lines;
    }
    return text;
}

}  // namespace kelvara
