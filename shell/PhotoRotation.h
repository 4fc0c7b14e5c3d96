// Turning browser items a quarter turn, file and thumbnail. The user's file is rewritten only
// when it could be read again and the turned picture was written completely (through a
// temporary file renamed over it); the thumbnail turns only after that. A damaged file is
// turned as far as it can be read and named as such. A JPEG turns without loss where its
// size allows and is otherwise encoded again with its own coding (imaging/JpegTransform.h). The thumbnail a run wrote for the photo into the thumbnail
// folder turns with it, the same way. Files left as they were are collected, so the view can
// name them all in one message.
//
// The work is split so that a worker can do the slow part: PhotoFileTurner turns files from
// plain copies of what the items hold (PhotoToTurn) and never sees an item, and draws each
// turned photo's thumbnail again from the file (RedrawThumbnail); TurnItemThumbnail then puts
// it into the item on the thread that owns the item.
#pragma once

#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "imaging/JpegTransform.h"
#include "imaging/RasterImage.h"
#include "shell/PhotoItem.h"

namespace kelvara {

using TurnDirection = QuarterTurn;

struct UnturnedPhoto {
    enum class Reason {
        NotDecoded,          // the item never had a thumbnail
        Unreadable,          // the file no longer reads in its format
        Animated,            // several frames or pages: one turned frame would replace them all
        NotTurned,           // the turn itself failed (memory)
        NotWritten,          // the encoder refused or the file could not be written
        ThumbnailNotTurned,  // the photo turned, but the run's thumbnail of it (path) did not
        Damaged,             // turned, but the file was cut short or corrupt: written as far as
                             // it could be read
        Stopped,             // not begun: the turning was stopped before this photo
    };
    std::string path;
    Reason reason;
    std::string detail{};  // NotWritten: why, when known ("No space left on device")
};

// What turning a photo's file needs of its item, copied.
struct PhotoToTurn {
    std::string path;
    ImageFormat format = ImageFormat::Bmp;
    bool decoded = false;  // the item has a thumbnail: a photo that never decoded is not touched
};
PhotoToTurn PhotoToTurnOf(const PhotoItem& item);

// Turns the files of one selection, photo after photo. With a thumbnail folder, the
// thumbnails the batch run named after each photo there (JPEG or bitmap) turn as well, each
// once even when photos share its name.
class PhotoFileTurner {
public:
    PhotoFileTurner(TurnDirection direction, std::string thumbnailFolder);

    // Turns the photo's file, then its run thumbnails. True when the file turned (the item's
    // thumbnail is then to turn with it); what was left or damaged is added to `unturned`.
    bool Turn(const PhotoToTurn& photo, std::vector<UnturnedPhoto>& unturned);

private:
    TurnDirection direction_;
    std::string thumbnailFolder_;
    std::set<std::string> thumbnailsTurned_;
};

// The thumbnail of a turned photo drawn again from its file at thumbHeight, as the browser's
// loader draws it, so a thumbnail turned and turned back is the one first shown; null when
// the file no longer decodes or a stop cut the decode short.
std::unique_ptr<RasterImage> RedrawThumbnail(const PhotoToTurn& photo, int thumbHeight, std::stop_token stop = {});

// The item's thumbnail after its file turned: the redrawn one when there is one (taken over),
// else the shown one turned and rescaled to thumbHeight, which loses detail each time.
void TurnItemThumbnail(PhotoItem& item, TurnDirection direction, int thumbHeight, RasterImage* redrawn = nullptr);

struct RunThumbnail {
    std::string path;
    ImageFormat format;  // JPEG or BMP
};

// The thumbnail files in the folder that a run named after the photo; none for an empty
// folder, and never the photo itself (when the folders are one).
std::vector<RunThumbnail> RunThumbnailsOf(const std::string& photoPath, const std::string& thumbnailFolder);

// The one message naming the photos left unchanged, those a stop left alone, the damaged
// ones that turned as far as they could be read, and the thumbnails that did not turn,
// twenty of each and then a count; "" when there are none.
std::string UnturnedPhotosMessage(const std::vector<UnturnedPhoto>& unturned);

}  // namespace kelvara
