// The thumbnail browser's loader: one worker per view that lists a folder, makes an item of
// every image file (decoded by up to DecodeThreadCount() threads) and posts the items to the
// view in the order of the listing, then posts the end of the load.
//
// A load is a LatestRequest whose worker reports the items as it makes them: every load drops
// the one before it, asking its worker to stop without waiting for it (its JPEG decode is
// cancelled through the image's cancel flag), and only the latest load's items and end reach
// the view, so a replaced load can never add to the new folder. The worker uses nothing of
// the loader but the request's inbox, so a view and its loader may be destroyed while the last
// worker still ends.
//
// The loader only reads, so its workers are abandoned at the program's exit: a folder on a
// mount that does not answer never holds the exit up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/LatestRequest.h"
#include "platform/qt/WorkerThreads.h"
#include "shell/PhotoItem.h"

namespace kelvara {

class ThumbnailLoader {
public:
    using Loads = LatestRequest<PhotoLoadEnd, PhotoLoaded>;
    // Called on the worker at the start of each load with its folder (tests hold a load there).
    using StartHook = std::function<void(const std::string& folder)>;

    // What the view is handed of the current load: each item with its place in the folder's
    // listing, then the end with why the folder could not be read ("" when it was listed).
    struct Receiver {
        std::function<void(std::size_t index, std::unique_ptr<PhotoItem> item)> itemLoaded;
        std::function<void(const std::string& unreadable)> loadDone;
    };

    // The current load's messages are handed to `receiver`, a replaced load's dropped.
    explicit ThumbnailLoader(Receiver receiver);
    // Stops the running load without waiting for it.
    ~ThumbnailLoader() = default;
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // Starts loading `folder` with thumbnails `thumbHeight` pixels high; returns at once with
    // the load's number. "|" and folders that cannot be listed end at once with no item.
    std::uint64_t Load(const std::string& folder, int thumbHeight);
    // Stops the running load; nothing more of it arrives.
    void Stop() { loads_.Drop(); }

    // The latest load's number, and the inbox its worker posts to (tests post as it would).
    std::uint64_t Generation() const { return loads_.LastRequest(); }
    WindowHandle Handle() const { return loads_.Handle(); }

    // The worker of the load under way (benchmarks and tests wait for it to end).
    WorkerId Worker() const { return loads_.Worker(); }
    void SetStartHook(StartHook hook) { startHook_ = std::move(hook); }

    // min(4, processor count), at least 1.
    static int DecodeThreadCount();

private:
    Receiver receiver_;
    StartHook startHook_;
    // Last, so it goes first: nothing arrives into a loader that is going.
    Loads loads_;
};

}  // namespace kelvara
