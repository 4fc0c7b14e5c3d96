// The thumbnail browser's loader: one worker per view that lists a folder, makes an item of
// every image file (decoded by up to DecodeThreadCount() threads) and posts the items to the
// view in the order of the listing, then posts the end of the load.
//
// The view and its loader share only an atomic generation number. Every load takes a new
// generation and asks the previous worker to stop without waiting for it (its JPEG decode is
// cancelled through the image's cancel flag); every message carries its generation, and the
// loader's own inbox hands on only the current load's, so a replaced load can never add to the
// new folder. The worker uses nothing of the loader but its inbox's handle, so a view and its
// loader may be destroyed while the last worker still ends.
//
// The loader only reads, so its workers are abandoned at the program's exit: a folder on a
// mount that does not answer never holds the exit up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"
#include "shell/PhotoItem.h"

namespace kelvara {

class ThumbnailLoader {
public:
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
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // Starts loading `folder` with thumbnails `thumbHeight` pixels high; returns at once with
    // the load's generation. "|" and folders that cannot be listed end at once with no item.
    std::uint64_t Load(const std::string& folder, int thumbHeight);
    // Stops the running load; its messages are no longer accepted.
    void Stop();

    std::uint64_t Generation() const { return generation_; }
    // The inbox the workers post to (tests post there as a worker would).
    WindowHandle Handle() const { return inbox_.Handle(); }

    // The worker of the latest load (benchmarks and tests wait for it to end).
    WorkerId Worker() const { return worker_; }
    void SetStartHook(StartHook hook) { startHook_ = std::move(hook); }

    // min(4, processor count), at least 1.
    static int DecodeThreadCount();

private:
    Receiver receiver_;
    // The latest generation; the workers keep it alive as long as they run.
    std::shared_ptr<std::atomic<std::uint64_t>> latest_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t generation_ = 0;
    WorkerId worker_ = kNoWorker;
    StartHook startHook_;
    // Last, so it goes first: no message arrives into a loader that is going.
    Inbox inbox_;
};

}  // namespace kelvara
