/*
 * Turns photo files and the thumbnails a batch run wrote for them a quarter turn, and words what
 * could not be turned. PhotoFileTurner::Turn first finds the photo's run thumbnails. It then turns
 * the file through TurnFile and TurnImageFile: JPEGs go through TurnJpegFile, other formats are
 * loaded, turned and saved. Last it turns each thumbnail once, and it appends an UnturnedPhoto for
 * every failure or damaged file. RedrawThumbnail and TurnItemThumbnail then give the item its new
 * thumbnail, and UnturnedPhotosMessage sorts the collected entries by reason into one text.
 */
#include "shell/PhotoRotation.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

#include "engine/BatchWorker.h"
#include "forms/RunSummary.h"
#include "platform/Text.h"
#include "shell/ThumbnailDecode.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

using Reason = UnturnedPhoto::Reason;

bool Turn(RasterImage& image, TurnDirection direction) {
    return direction == TurnDirection::Left ? image.RotateLeft90() : image.RotateRight90();
}

// Only entries that land in the first section of UnturnedPhotosMessage use this text. Damaged,
// ThumbnailNotTurned and Stopped have sections of their own, whose headings already say why, so
// they get "".
std::string ReasonText(const UnturnedPhoto& photo) {
    switch (photo.reason) {
        case Reason::NotDecoded: return "the photo could not be read when the folder was loaded";
        case Reason::Unreadable: return "the file can no longer be read";
        case Reason::Animated: return "the file holds several pictures";
        case Reason::NotTurned: return "not enough memory to turn it";
        case Reason::NotWritten:
            // When the writer gave a reason, such as "No space left on device", it is named after
            // the colon.
            if (!photo.detail.empty()) return "the turned photo could not be written: " + photo.detail;
            return "the turned photo could not be written in its format";
        case Reason::Damaged:
        case Reason::ThumbnailNotTurned:
        case Reason::Stopped: return "";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// Maps TurnJpegFile's status onto a failure reason. Both kinds of success, lossless or encoded
// again, mean no failure. An encoder refusal and a failed write both become NotWritten.
std::optional<Reason> ReasonOf(JpegTurnStatus status) {
    switch (status) {
        case JpegTurnStatus::Lossless:
        case JpegTurnStatus::Reencoded: return std::nullopt;
        case JpegTurnStatus::Unreadable: return Reason::Unreadable;
        case JpegTurnStatus::NotTurned: return Reason::NotTurned;
        case JpegTurnStatus::NotEncoded:
        case JpegTurnStatus::NotWritten: return Reason::NotWritten;
    }
    // A status outside the enumerators counts as an unwritten file, never as a success.
    return Reason::NotWritten;
}

// How turning one file went: why it was left as it was, or that it turned but was damaged.
struct FileTurn {
    // Set when the file was left as it was. When it is empty, the file turned.
    std::optional<Reason> failure;
    // Meaningful only when failure is empty: the file turned but was cut short or corrupt.
    bool damaged = false;
    std::string detail{};  // what the writer said when the file could not be written
};

// A freshly loaded image: its attributes are those a save of a new load writes.
FileTurn TurnImageFile(const std::string& path, ImageFormat format, TurnDirection direction) {
    if (format == ImageFormat::Jpeg) {
        const JpegFileTurn turned = TurnJpegFile(path.c_str(), direction);
        return {ReasonOf(turned.status), turned.damaged, turned.reason};
    }
    RasterImage picture(format);
    if (!picture.LoadFile(path.c_str(), format)) return {Reason::Unreadable};
    // Refused because saving one turned frame would replace every frame or page of the file.
    if (picture.FrameCount() > 1) return {Reason::Animated};
    // Damage is read before the turn and reported only if the save then succeeds.
    const bool damaged = picture.IsDamaged();
    if (!Turn(picture, direction)) return {Reason::NotTurned};
    // The writer's error text travels along as the detail that ReasonText appends.
    if (!picture.SaveFile(path.c_str(), format)) return {Reason::NotWritten, false, picture.ErrorText()};
    return {std::nullopt, damaged};
}

FileTurn TurnFile(const PhotoToTurn& photo, TurnDirection direction) {
    // A photo whose item never decoded is not even opened.
    if (!photo.decoded) return {Reason::NotDecoded};
    return TurnImageFile(photo.path, photo.format, direction);
}

// Fills info for the caller, which compares device and inode afterwards.
bool IsRegularFile(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// The JPEG-named candidate is tried before the bitmap-named one, so a photo can have zero, one or
// two thumbnails. If the photo itself cannot be stat'ed, none are returned.
std::vector<RunThumbnail> RunThumbnailsOf(const std::string& photoPath, const std::string& thumbnailFolder) {
    std::vector<RunThumbnail> thumbnails;
    struct stat photo {};
    if (thumbnailFolder.empty() || ::stat(photoPath.c_str(), &photo) != 0) return thumbnails;
    for (const bool jpeg : {true, false}) {
        const std::string path = BatchThumbnailPath(thumbnailFolder, photoPath, jpeg);
        struct stat thumbnail {};
        if (path.empty() || !IsRegularFile(path, thumbnail)) continue;
        // When the two folders are one, a candidate can be the photo file itself (same device and
        // inode). It is skipped so the photo is not turned twice.
        if (thumbnail.st_dev == photo.st_dev && thumbnail.st_ino == photo.st_ino) continue;
        thumbnails.push_back({path, jpeg ? ImageFormat::Jpeg : ImageFormat::Bmp});
    }
    return thumbnails;
}

PhotoToTurn PhotoToTurnOf(const PhotoItem& item) { return {item.path, item.format, item.Height() != 0}; }

PhotoFileTurner::PhotoFileTurner(TurnDirection direction, std::string thumbnailFolder)
    : direction_(direction), thumbnailFolder_(std::move(thumbnailFolder)) {}

bool PhotoFileTurner::Turn(const PhotoToTurn& photo, std::vector<UnturnedPhoto>& unturned) {
    // Found before the photo turns: the folders may be one, and then a turned photo must not
    // be taken for its own thumbnail.
    const std::vector<RunThumbnail> thumbnails = RunThumbnailsOf(photo.path, thumbnailFolder_);
    // Run thumbnails turn only after their photo turned. When the photo fails, its thumbnails stay
    // as they were and the function returns false.
    const FileTurn turned = TurnFile(photo, direction_);
    if (turned.failure) {
        unturned.push_back({photo.path, *turned.failure, turned.detail});
        return false;
    }
    // A damaged photo still counts as turned. The entry only names it.
    if (turned.damaged) unturned.push_back({photo.path, Reason::Damaged});
    for (const RunThumbnail& thumbnail : thumbnails) {
        // Photos whose names differ after the first "." share one thumbnail name: it turns once.
        if (!thumbnailsTurned_.insert(thumbnail.path).second) continue;
        // A thumbnail that fails adds an entry but does not change the true result, because the
        // photo itself did turn.
        if (TurnImageFile(thumbnail.path, thumbnail.format, direction_).failure) {
            unturned.push_back({thumbnail.path, Reason::ThumbnailNotTurned});
        }
    }
    return true;
}

std::unique_ptr<RasterImage> RedrawThumbnail(const PhotoToTurn& photo, int thumbHeight, std::stop_token stop) {
    // A view without a thumbnail height gets no redraw, and the caller falls back to turning the
    // shown thumbnail.
    if (thumbHeight <= 0) return nullptr;
    std::unique_ptr<PhotoItem> item = LoadPhotoItem(photo.path, photo.format, thumbHeight, stop);
    // The stop is checked after the decode, because a stop may have cut the decode short and left
    // a partial picture. A height of 0 means the file no longer decodes.
    if (stop.stop_requested() || item == nullptr || item->Height() == 0) return nullptr;
    auto thumbnail = std::make_unique<RasterImage>(ImageFormat::Bmp);
    thumbnail->TakeOver(item->thumbnail);
    return thumbnail;
}

void TurnItemThumbnail(PhotoItem& item, TurnDirection direction, int thumbHeight, RasterImage* redrawn) {
    // A redrawn thumbnail without pixels is treated like a missing one.
    if (redrawn != nullptr && redrawn->HasPixels()) {
        item.thumbnail.TakeOver(*redrawn);
        return;
    }
    // The shown thumbnail is turned as a copy, so a failed turn leaves the item's thumbnail
    // untouched.
    RasterImage picture(item.thumbnail, true, false, false);
    if (Turn(picture, direction)) {
        // The turn swaps width and height: a 120×90 thumbnail at height 90 becomes 90×120. It is
        // therefore scaled back to thumbHeight.
        ScaleToThumbnail(picture, picture.Width(), picture.Height(), thumbHeight);
        item.thumbnail.TakeOver(picture);
    }
}

std::string UnturnedPhotosMessage(const std::vector<UnturnedPhoto>& unturned) {
    // Photos left as they were, those a stop left alone, damaged ones that turned, then
    // thumbnails.
    struct Section {
        const char* one;
        const char* several;
        StringList lines;
    };
    Section sections[] = {
        {"This photo was not rotated:\n", "These photos were not rotated:\n", {}},
        {"Rotating was stopped before this photo:\n", "Rotating was stopped before these photos:\n", {}},
        {"Damaged, turned as far as it could be read:\n", "Damaged, turned as far as they could be read:\n", {}},
        {"This thumbnail could not be turned with its photo:\n",
         "These thumbnails could not be turned with their photos:\n", {}},
    };
    for (const UnturnedPhoto& photo : unturned) {
        switch (photo.reason) {
            // Stopped and damaged photos are listed by file name alone, with no reason appended.
            case Reason::Stopped: sections[1].lines.push_back(EscapeControlCharacters(FileNameOf(photo.path))); break;
            case Reason::Damaged: sections[2].lines.push_back(EscapeControlCharacters(FileNameOf(photo.path))); break;
            // A thumbnail keeps its full path, because it lies in the thumbnail folder rather than
            // in the browsed one.
            case Reason::ThumbnailNotTurned: sections[3].lines.push_back(EscapeControlCharacters(photo.path)); break;
            default:
                // Left photos get ": reason", with both parts escaped the same way as the other
                // names.
                sections[0].lines.push_back(EscapeControlCharacters(FileNameOf(photo.path)) + ": " +
                                            EscapeControlCharacters(ReasonText(photo)));
                break;
        }
    }
    std::string text;
    for (const Section& section : sections) {
        if (section.lines.empty()) continue;
        // Sections are separated by a blank line. Each heading ends in "\n" and every name line
        // starts with one, so an empty line also sits between a heading and its first name.
        if (!text.empty()) text += "\n\n";
        text += section.lines.size() == 1 ? section.one : section.several;
        // With 25 names and kSummaryNamesShown at 20, the text lists 20 names and then "and 5
        // more".
        const std::size_t shown = std::min(section.lines.size(), kSummaryNamesShown);
        for (std::size_t i = 0; i < shown; ++i) text.append("\n").append(section.lines[i]);
        if (section.lines.size() > shown) text += Format("\nand %zu more", section.lines.size() - shown);
    }
    return text;
}

}  // namespace kelvara
