#include "forms/WatermarkPictureLoader.h"

#include <atomic>
#include <utility>

#include "controls/ImageView.h"

namespace kelvara {
namespace {

// The message a loader's worker posts with its picture.
constexpr MessageId kPictureDecodedMessage = WM_USER + 360;

struct PicturePayload : MessagePayload {
    PicturePayload(std::uint64_t decode, std::unique_ptr<PreparedPicture> picture)
        : decode(decode), picture(std::move(picture)) {}
    std::uint64_t decode;
    std::unique_ptr<PreparedPicture> picture;
};

std::uint64_t NextDecodeNumber() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1) + 1;
}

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
    const std::uint64_t decode = NextDecodeNumber();
    const WindowHandle window = window_;
    worker_ = ProgramWorkers().Start(
        [window, decode, request = std::move(request), hook = hook_](std::stop_token stop) {
            if (hook) hook(request.path);
            PostMessage(window, kPictureDecodedMessage, 0, 0,
                        std::make_unique<PicturePayload>(decode, PreparePicture(request, stop)));
        });
    // A program shutting down starts nothing, so nothing will arrive.
    running_ = worker_ == kNoWorker ? 0 : decode;
    runningWanted_ = running_ != 0;
}

bool WatermarkPictureLoader::Deliver(Message& message, const Arrived& arrived) {
    if (message.id != kPictureDecodedMessage || running_ == 0) return false;
    auto* payload = dynamic_cast<PicturePayload*>(message.payload.get());
    if (payload == nullptr || payload->decode != running_) return false;
    running_ = 0;
    worker_ = kNoWorker;
    if (runningWanted_ && arrived) arrived(std::move(payload->picture));
    if (waiting_) {
        PictureRequest next = std::move(*waiting_);
        waiting_.reset();
        Start(std::move(next));
    }
    return true;
}

}  // namespace kelvara
