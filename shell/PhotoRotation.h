// Turning browser items a quarter turn, file and thumbnail. The user's file is rewritten only
// when it could be read again and the turned picture was written completely (through a
// temporary file renamed over it); the thumbnail turns only after that. A damaged file is
// turned as far as it can be read and named as such. A JPEG turns without loss where its
// size allows and is otherwise encoded again at its own quality (imaging/JpegTransform.h). The thumbnail a run wrote for the photo into the thumbnail
// folder turns with it, the same way. Files left as they were are collected, so the view can
// name them all in one message.
#pragma once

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
    };
    std::string path;
    Reason reason;
};

// Turns each item's file and then its thumbnail, which is rescaled to thumbHeight. With a
// thumbnail folder, the thumbnails the batch run named after each photo there (JPEG or
// bitmap) are turned as well.
std::vector<UnturnedPhoto> TurnPhotoItems(const std::vector<PhotoItem*>& items, TurnDirection direction,
                                          int thumbHeight, const std::string& thumbnailFolder = {});

struct RunThumbnail {
    std::string path;
    ImageFormat format;  // JPEG or BMP
};

// The thumbnail files in the folder that a run named after the photo; none for an empty
// folder, and never the photo itself (when the folders are one).
std::vector<RunThumbnail> RunThumbnailsOf(const std::string& photoPath, const std::string& thumbnailFolder);

// The one message naming the photos left unchanged, the damaged ones that turned as far as
// they could be read, and the thumbnails that did not turn; "" when there are none.
std::string UnturnedPhotosMessage(const std::vector<UnturnedPhoto>& unturned);

}  // namespace kelvara
