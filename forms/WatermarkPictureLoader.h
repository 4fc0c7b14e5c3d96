// The watermark dialog's pictures, decoded on a program worker: the sample its preview run
// wrote and the watermark image the user names. The window thread only asks and takes what
// arrives, so a picture of many megapixels, a FIFO or a file that is no picture never holds
// it up.
//
// A loader decodes one picture at a time and only the latest request matters: a request that
// comes while a decode is under way asks that decode to stop, drops its result and waits its
// turn, replacing any request that was waiting before it (a LatestRequest that queues one). A
// path typed key by key therefore starts at most one decode beside the one in hand, never one
// per key. A loader (and its window) may go while a decode runs, whose result then finds no
// receiver and is freed.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "engine/PhotoRecord.h"
#include "platform/qt/LatestRequest.h"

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

class WatermarkPictureLoader {
public:
    // Called on the worker before each decode with its path (tests hold a decode there).
    using DecodeHook = std::function<void(const std::string& path)>;
    using Arrived = std::function<void(std::unique_ptr<PreparedPicture> picture)>;

    // `arrived` is called, on the thread that made the loader, with the latest request's
    // picture; a replaced decode's is freed unseen (and the waiting request starts).
    explicit WatermarkPictureLoader(Arrived arrived);
    WatermarkPictureLoader(const WatermarkPictureLoader&) = delete;
    WatermarkPictureLoader& operator=(const WatermarkPictureLoader&) = delete;

    // Decodes on a worker now, or once the decode under way has ended.
    void Load(PictureRequest request);
    // Drops the waiting request and the result of the decode under way.
    void Stop();

    // A decode is under way (or its end has not been delivered yet).
    bool Busy() const { return decodes_.Running(); }
    void SetDecodeHook(DecodeHook hook) { hook_ = std::move(hook); }

private:
    DecodeHook hook_;
    // Last, so it goes first: no picture arrives into a loader that is going (its destructor
    // asks the decode under way to stop, never waiting for it).
    LatestRequest<std::unique_ptr<PreparedPicture>> decodes_;
};

}  // namespace kelvara
