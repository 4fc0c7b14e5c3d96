// Turning browser items a quarter turn, file and thumbnail. The user's file is rewritten only
// when it could be read again and the turned picture was written completely (through a
// temporary file renamed over it); the thumbnail turns only after that. Items whose files were
// left as they were are collected, so the view can name them all in one message.
#pragma once

#include <string>
#include <vector>

#include "shell/PhotoItem.h"

namespace kelvara {

enum class TurnDirection { Left, Right };

struct UnturnedPhoto {
    enum class Reason {
        NotDecoded,   // the item never had a thumbnail
        Unreadable,   // the file no longer reads in its format
        Animated,     // several frames or pages: one turned frame would replace them all
        NotTurned,    // the turn itself failed (memory)
        NotWritten,   // the encoder refused or the file could not be written
    };
    std::string path;
    Reason reason;
};

// Turns each item's file and then its thumbnail, which is rescaled to thumbHeight.
std::vector<UnturnedPhoto> TurnPhotoItems(const std::vector<PhotoItem*>& items, TurnDirection direction,
                                          int thumbHeight);

// The one message naming the photos left unchanged; "" when there are none.
std::string UnturnedPhotosMessage(const std::vector<UnturnedPhoto>& unturned);

}  // namespace kelvara
