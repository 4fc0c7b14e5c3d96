// The watermark dialog's pictures, decoded on a program worker: the sample its preview run
// wrote and the watermark image the user names. The window thread only asks and takes what
// arrives, so a picture of many megapixels, a FIFO or a file that is no picture never holds
// it up.
//
// A loader decodes one picture at a time and only the latest request matters: a request that
// comes while a decode is under way asks that decode to stop, drops its result and waits its
// turn, replacing any request that was waiting before it. A path typed key by key therefore
// starts at most one decode beside the one in hand, never one per key. The worker shares
// nothing with the loader but the handle of its inbox; a loader (and its window) may go while
// a decode runs, whose result then finds no receiver and is freed. (Not a LatestRequest: that
// forgets a replaced request, while a loader hears its decode end before it starts the next.)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/PhotoRecord.h"
#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// What a loader is asked for: the picture at `path`, reduced (aspect kept, never enlarged) to
// fit `keepWithin` when that has a size, and a second copy fitted into `fitWithin`, the pane
// that shows it, when that has a size and the kept picture does not fit it as it is.
struct PictureRequest {
    std::string path;
    PictureSize keepWithin;
    PictureSize fitWithin;
};

// A picture as a loader hands it over. `kept` is empty when the file could not be decoded (or
// the decode was asked to stop); `fitted` is empty when `kept` fits the pane as it is.
// `fullWidth` is the width of the picture as decoded, before any reduction.
struct PreparedPicture {
    std::string path;
    PhotoRecord kept;
    PhotoRecord fitted;
    int fullWidth = 0;
};

// Reduces `source` with smooth resampling to fit width x height with its aspect kept, into
// `reduced`. False, with `reduced` left alone, when it fits already or the area is empty.
bool ReduceToFit(const PhotoRecord& source, PictureSize within, PhotoRecord& reduced);

// Decodes and reduces as asked, on the calling thread; a stop request is seen between the
// steps (a decode in hand runs to its end).
std::unique_ptr<PreparedPicture> PreparePicture(const PictureRequest& request, std::stop_token stop);

// What a loader's worker posts to the loader's own inbox: the picture of decode number
// `decode`.
struct WM_WATERMARK_PICTURE_DECODED {
    std::uint64_t decode = 0;
    std::unique_ptr<PreparedPicture> picture;
};

class WatermarkPictureLoader {
public:
    // Called on the worker before each decode with its path (tests hold a decode there).
    using DecodeHook = std::function<void(const std::string& path)>;
    using Arrived = std::function<void(std::unique_ptr<PreparedPicture> picture)>;

    // `arrived` is called, on the thread that made the loader, with the latest request's
    // picture; a replaced decode's is freed unseen (and the waiting request starts).
    explicit WatermarkPictureLoader(Arrived arrived);
    // Asks the decode under way to stop; never waits for it.
    ~WatermarkPictureLoader();
    WatermarkPictureLoader(const WatermarkPictureLoader&) = delete;
    WatermarkPictureLoader& operator=(const WatermarkPictureLoader&) = delete;

    // Decodes on a worker now, or once the decode under way has ended.
    void Load(PictureRequest request);
    // Drops the waiting request and the result of the decode under way.
    void Stop();

    // A decode is under way (or its message has not been delivered yet).
    bool Busy() const { return running_ != 0; }
    void SetDecodeHook(DecodeHook hook) { hook_ = std::move(hook); }

private:
    void Start(PictureRequest request);
    void OnDecoded(WM_WATERMARK_PICTURE_DECODED& message);

    Arrived arrived_;
    // Numbers of this loader's decodes; its inbox takes no other's pictures.
    std::uint64_t lastDecode_ = 0;
    // The number of the decode under way (0: none).
    std::uint64_t running_ = 0;
    WorkerId worker_ = kNoWorker;
    // False once a later request or Stop has made the running decode's picture stale.
    bool runningWanted_ = false;
    std::optional<PictureRequest> waiting_;
    DecodeHook hook_;
    // Last, so it goes first: no picture arrives into a loader that is going.
    Inbox inbox_;
};

}  // namespace kelvara
