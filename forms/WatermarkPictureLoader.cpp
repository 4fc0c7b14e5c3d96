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
    if (fitted.Width() <= 0 || fitted.Width() >= width) return false;
    PhotoRecord scaled;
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
    picture->fullWidth = kept.photo.Width();
    PhotoRecord reduced;
    if (ReduceToFit(kept, request.keepWithin, reduced)) kept.CopyFrom(reduced);
    if (!stop.stop_requested()) ReduceToFit(kept, request.fitWithin, picture->fitted);
    return picture;
}

WatermarkPictureLoader::WatermarkPictureLoader(Arrived arrived) : arrived_(std::move(arrived)) {
    inbox_.On<WM_WATERMARK_PICTURE_DECODED>([this](WM_WATERMARK_PICTURE_DECODED& message) { OnDecoded(message); });
}

WatermarkPictureLoader::~WatermarkPictureLoader() { Stop(); }

void WatermarkPictureLoader::Load(PictureRequest request) {
    if (running_ == 0) {
        Start(std::move(request));
        return;
    }
    runningWanted_ = false;
    ProgramWorkers().RequestStop(worker_);
    waiting_ = std::move(request);
}

void WatermarkPictureLoader::Stop() {
    waiting_.reset();
    if (running_ == 0) return;
    runningWanted_ = false;
    ProgramWorkers().RequestStop(worker_);
}

void WatermarkPictureLoader::Start(PictureRequest request) {
    const std::uint64_t decode = ++lastDecode_;
    const WindowHandle window = inbox_.Handle();
    worker_ = ProgramWorkers().Start(
        [window, decode, request = std::move(request), hook = hook_](std::stop_token stop) {
            if (hook) hook(request.path);
            Post(window, WM_WATERMARK_PICTURE_DECODED{decode, PreparePicture(request, stop)});
        }, AtExit::Abandon);
    // A program shutting down starts nothing, so nothing will arrive.
    running_ = worker_ == kNoWorker ? 0 : decode;
    runningWanted_ = running_ != 0;
}

void WatermarkPictureLoader::OnDecoded(WM_WATERMARK_PICTURE_DECODED& message) {
    if (running_ == 0 || message.decode != running_) return;
    running_ = 0;
    worker_ = kNoWorker;
    if (runningWanted_ && arrived_) arrived_(std::move(message.picture));
    if (waiting_) {
        PictureRequest next = std::move(*waiting_);
        waiting_.reset();
        Start(std::move(next));
    }
}

}  // namespace kelvara
