// Turning the browser's selected photos on a program worker, so the window goes on answering
// however many or large they are.
//
// The worker gets copies of what it needs (paths, formats, whether each photo decoded) and
// never an item of the view; it hands results back only through the channel, one
// WM_PHOTO_TURN_STEP per photo and one WM_PHOTO_TURN_ENDED (platform/qt/Channel.h). A
// stop is seen between photos: the photo being turned is finished, written whole through the
// program's atomic writer or not at all, and the photos after it are left untouched and named
// as stopped. So every file is either turned completely or exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"
#include "shell/PhotoRotation.h"

namespace kelvara {

// One photo done, turned or not.
struct PhotoTurnStep {
    std::size_t photo = 0;  // its place in the turn's list
    bool turned = false;    // its file turned: the item's thumbnail is to turn with it
    // The item's new thumbnail drawn from the turned file (the view takes it over); null when
    // it could not be, and the shown one is turned instead.
    std::unique_ptr<RasterImage> thumbnail;
};

// How a turn ended.
struct PhotoTurnOutcome {
    // In list order: photos left as they were (a stop's untouched ones as Reason::Stopped),
    // damaged ones that turned, thumbnails that did not.
    std::vector<UnturnedPhoto> unturned;
    std::size_t turned = 0;  // files turned
    bool stopped = false;
};

// The worker's messages to the view. Each names its turn, so a view that has started
// another, or left the list, knows it for a message of the past.
struct WM_PHOTO_TURN_STEP {
    std::uint64_t turn = 0;
    PhotoTurnStep step;
};
struct WM_PHOTO_TURN_ENDED {
    std::uint64_t turn = 0;
    PhotoTurnOutcome outcome;
};

struct PhotoTurnJob {
    WindowHandle view = kNoWindow;
    std::uint64_t turn = 0;  // carried by every message, so the view knows the turn it waits for
    TurnDirection direction = TurnDirection::Left;
    std::string thumbnailFolder;  // whose run thumbnails turn with their photos ("" for none)
    std::vector<PhotoToTurn> photos;
    int thumbHeight = 0;  // the view's: each turned photo's thumbnail is drawn again at it
    // Called on the worker before each photo with its place in the list (tests hold a turn
    // there).
    std::function<void(std::size_t photo)> beforePhoto;
};

// Turns the job's photos in order on the calling thread, posting a step after each and the
// end once (also when nothing is left to post to). Returns what it posted as the end.
PhotoTurnOutcome RunPhotoTurn(const PhotoTurnJob& job, std::stop_token stop);

// RunPhotoTurn on a program worker; kNoWorker once the program is shutting down.
WorkerId StartPhotoTurn(PhotoTurnJob job);

}  // namespace kelvara
