// The messages of a turn of browser photos and their typed edge. The turning worker posts one
// step per photo and one end; the view names a handler for each, and Deliver decodes a posted
// message into that call: no handler reads a message number, a parameter or a payload's type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/qt/Messages.h"
#include "shell/PhotoRotation.h"

namespace kelvara {

// One photo done, turned or not.
struct PhotoTurnStep {
    std::size_t photo = 0;  // its place in the turn's list
    bool turned = false;    // its file turned: the item's thumbnail is to turn with it
    // The item's new thumbnail drawn from the turned file (the view takes it over); null when
    // it could not be, and the shown one is turned instead.
    std::shared_ptr<RasterImage> thumbnail;
};

// How a turn ended.
struct PhotoTurnOutcome {
    // In list order: photos left as they were (a stop's untouched ones as Reason::Stopped),
    // damaged ones that turned, thumbnails that did not.
    std::vector<UnturnedPhoto> unturned;
    std::size_t turned = 0;  // files turned
    bool stopped = false;
};

// The view's side. `turn` is the number of the turn the view waits for: a message of another
// is taken and dropped.
struct PhotoTurnReceiver {
    std::function<void(const PhotoTurnStep& step)> photoDone;
    std::function<void(const PhotoTurnOutcome& outcome)> ended;

    // Calls the handler of a message of turn `turn`; false when the message is no turn's.
    bool Deliver(const Message& message, std::uint64_t turn) const;
};

// The worker's side; false when the view has gone (the payload is freed).
bool PostPhotoTurnStep(WindowHandle view, std::uint64_t turn, const PhotoTurnStep& step);
bool PostPhotoTurnEnded(WindowHandle view, std::uint64_t turn, PhotoTurnOutcome outcome);

}  // namespace kelvara
