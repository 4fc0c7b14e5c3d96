#include "shell/PhotoRotation.h"

#include <optional>

#include "platform/Path.h"
#include "shell/ThumbnailDecode.h"

namespace kelvara {
namespace {

bool Turn(RasterImage& image, TurnDirection direction) {
    return direction == TurnDirection::Left ? image.RotateLeft90() : image.RotateRight90();
}

const char* ReasonText(UnturnedPhoto::Reason reason) {
    switch (reason) {
        case UnturnedPhoto::Reason::NotDecoded: return "the photo could not be read when the folder was loaded";
        case UnturnedPhoto::Reason::Unreadable: return "the file can no longer be read";
        case UnturnedPhoto::Reason::Animated: return "the file holds several pictures";
        case UnturnedPhoto::Reason::NotTurned: return "not enough memory to turn it";
        case UnturnedPhoto::Reason::NotWritten: return "the turned photo could not be written in its format";
    }
    return "";
}

std::optional<UnturnedPhoto::Reason> TurnFile(const PhotoItem& item, TurnDirection direction) {
    if (item.Height() == 0) return UnturnedPhoto::Reason::NotDecoded;
    // A freshly loaded image: its attributes are those a save of a new load writes (a JPEG
    // at the default quality).
    RasterImage picture(item.format);
    if (!picture.LoadFile(item.path.c_str(), item.format)) return UnturnedPhoto::Reason::Unreadable;
    if (picture.FrameCount() > 1) return UnturnedPhoto::Reason::Animated;
    if (!Turn(picture, direction)) return UnturnedPhoto::Reason::NotTurned;
    if (!picture.SaveFile(item.path.c_str(), item.format)) return UnturnedPhoto::Reason::NotWritten;
    return std::nullopt;
}

}  // namespace

std::vector<UnturnedPhoto> TurnPhotoItems(const std::vector<PhotoItem*>& items, TurnDirection direction,
                                          int thumbHeight) {
    std::vector<UnturnedPhoto> unturned;
    for (PhotoItem* item : items) {
        if (const auto reason = TurnFile(*item, direction)) {
            unturned.push_back({item->path, *reason});
            continue;
        }
        RasterImage thumbnail(item->thumbnail, true, false, false);
        if (Turn(thumbnail, direction)) {
            ScaleToThumbnail(thumbnail, thumbnail.Width(), thumbnail.Height(), thumbHeight);
            item->thumbnail.TakeOver(thumbnail);
        }
    }
    return unturned;
}

std::string UnturnedPhotosMessage(const std::vector<UnturnedPhoto>& unturned) {
    if (unturned.empty()) return "";
    std::string text = unturned.size() == 1 ? "This photo was not rotated:\n" : "These photos were not rotated:\n";
    for (const UnturnedPhoto& photo : unturned) {
        const std::size_t slash = photo.path.rfind(kPathSeparator);
        const std::string name = slash == std::string::npos ? photo.path : photo.path.substr(slash + 1);
        text += "\n" + name + ": " + ReasonText(photo.reason);
    }
    return text;
}

}  // namespace kelvara
