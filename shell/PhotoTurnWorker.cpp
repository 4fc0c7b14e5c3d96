/*
 * Runs a turn of photos and reports it to the view. RunPhotoTurn turns the job's photos in order
 * with one PhotoFileTurner, posts a step after every photo and posts the end once. StartPhotoTurn
 * runs it on a program worker.
 */
#include "shell/PhotoTurnWorker.h"

#include <memory>
#include <utility>

namespace kelvara {

PhotoTurnOutcome RunPhotoTurn(const PhotoTurnJob& job, std::stop_token stop) {
    PhotoTurnOutcome outcome;
    PhotoFileTurner turner(job.direction, job.thumbnailFolder);
    for (std::size_t photo = 0; photo < job.photos.size(); ++photo) {
        // The hook runs before the stop check, so a test can hold the worker here and request a
        // stop that this very photo then sees.
        if (job.beforePhoto) job.beforePhoto(photo);
        if (stop.stop_requested()) {
            outcome.stopped = true;
            // The photo that saw the stop is counted among the untouched ones too.
            for (std::size_t rest = photo; rest < job.photos.size(); ++rest) {
                outcome.unturned.push_back({job.photos[rest].path, UnturnedPhoto::Reason::Stopped});
            }
            break;
        }
        // A step is posted for every photo, turned or not, so the view's done count advances once
        // per photo.
        PhotoTurnStep step{photo, turner.Turn(job.photos[photo], outcome.unturned), nullptr};
        if (step.turned) {
            ++outcome.turned;
            // A stop during the redraw leaves the thumbnail null, and the view then turns the
            // shown thumbnail instead.
            step.thumbnail = RedrawThumbnail(job.photos[photo], job.thumbHeight, stop);
        }
        Post(job.view, WM_PHOTO_TURN_STEP{job.turn, std::move(step)});
    }
    // The end goes out as a copy. The original is returned to a direct caller.
    Post(job.view, WM_PHOTO_TURN_ENDED{job.turn, outcome});
    return outcome;
}

WorkerId StartPhotoTurn(PhotoTurnJob job) {
    // The job moves into shared ownership, so the lambda keeps it alive for as long as the worker
    // runs it.
    auto shared = std::make_shared<const PhotoTurnJob>(std::move(job));
    return ProgramWorkers().Start([shared](std::stop_token stop) { RunPhotoTurn(*shared, std::move(stop)); });
}

}  // namespace kelvara
