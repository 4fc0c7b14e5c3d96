/*
 * Decodes a requested picture on the calling worker, reduces it to the size it is kept at, then
 * makes a second copy fitted to its pane, checking for a stop between steps. The loader wraps a
 * queue-one LatestRequest: each Load posts a task that calls the hook with the path and then
 * decodes, and each delivered result goes to the arrived callback.
 */
#include "forms/WatermarkPictureLoader.h"

#include <utility>

#include "controls/ImageView.h"

namespace kelvara {
namespace {

bool HasArea(PictureSize size) { return size.width > 0 && size.height > 0; }

}  // namespace

bool ReduceToFit(const PhotoRecord& source, PictureSize within, PhotoRecord& reduced) {
    const int width = source.photo.Width();
    if (width <= 0 || !HasArea(within)) return false;
    const RECT fitted = FitPhotoRect(width, source.photo.Height(), within.width, within.height, false);
    // A fitted width not below the source's means the picture fits already, since it is never
    // enlarged.
    if (fitted.Width() <= 0 || fitted.Width() >= width) return false;
    PhotoRecord scaled;
    // The scaling is done on a copy, so a failure leaves `reduced` as it was.
    if (!scaled.CopyFrom(source) || !scaled.ResampleToWidth(fitted.Width())) return false;
    return reduced.CopyFrom(scaled);
}

std::unique_ptr<PreparedPicture> PreparePicture(const PictureRequest& request, std::stop_token stop) {
    auto picture = std::make_unique<PreparedPicture>();
    picture->path = request.path;
    PhotoRecord& kept = picture->kept;
    if (!kept.LoadFromPath(request.path) || stop.stop_requested()) {
        // Nothing of a picture that failed, or that nobody waits for any more.
        auto nothing = std::make_unique<PreparedPicture>();
        nothing->path = request.path;
        nothing->kept.path = request.path;
        return nothing;
    }
    // Taken before any reduction, so the preview's scale refers to the picture as decoded.
    picture->fullWidth = kept.photo.Width();
    PhotoRecord reduced;
    if (ReduceToFit(kept, request.keepWithin, reduced)) kept.CopyFrom(reduced);
    // The pane copy is made from the already reduced `kept`, not from the full decode.
    if (!stop.stop_requested()) ReduceToFit(kept, request.fitWithin, picture->fitted);
    return picture;
}

WatermarkPictureLoader::WatermarkPictureLoader(Arrived arrived)
    : decodes_([arrived = std::move(arrived)](std::unique_ptr<PreparedPicture>& picture) {
                   // With no callback, the picture is freed when this lambda returns.
                   if (arrived) arrived(std::move(picture));
               },
               RequestOverlap::QueueOne) {}

void WatermarkPictureLoader::Load(PictureRequest request) {
    decodes_.Request([request = std::move(request), hook = hook_](std::stop_token stop) {
        if (hook) hook(request.path);
        return PreparePicture(request, stop);
    });
}

void WatermarkPictureLoader::Stop() { decodes_.Drop(); }

}  // namespace kelvara
