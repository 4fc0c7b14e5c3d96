#include "shell/ThumbnailLoader.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/Path.h"
#include "shell/ThumbnailDecode.h"
#include "utilities/FolderScanner.h"

namespace kelvara {
namespace {

// How far the decode threads may run ahead of the item the loader posts next.
constexpr std::size_t kLookAheadPerThread = 4;

struct Candidate {
    std::size_t index;  // in the folder's listing
    std::string path;
    ImageFormat format;
};

struct LoadJob {
    std::string folder;
    int thumbHeight;
    ThumbnailLoader::StartHook startHook;
};

// The image files of the folder, in the order of its listing. `unreadable` is set to the
// system's reason when the folder cannot be opened for listing, which the scanner alone would
// leave as an empty folder.
std::vector<Candidate> ListCandidates(const std::string& folder, std::string& unreadable) {
    std::vector<Candidate> candidates;
    if (folder.empty() || folder == kMyComputerText) return candidates;
    if (DIR* opened = ::opendir(folder.c_str())) {
        ::closedir(opened);
    } else {
        unreadable = std::strerror(errno);
        return candidates;
    }
    FolderScanner scanner;
    std::string root = folder;
    scanner.SetRoot(root, false);
    StringList paths;
    scanner.CollectFilePaths(paths, "", false);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::size_t slash = paths[i].rfind(kPathSeparator);
        const std::string name = slash == std::string::npos ? paths[i] : paths[i].substr(slash + 1);
        if (const auto format = ThumbnailFormatForName(name)) candidates.push_back({i, paths[i], *format});
    }
    return candidates;
}

// The items decoded so far, handed from the decode threads to the loader in listing order.
class DecodeQueue {
public:
    DecodeQueue(std::vector<Candidate> candidates, int thumbHeight, std::stop_token cancel)
        : candidates_(std::move(candidates)), results_(candidates_.size()), done_(candidates_.size(), false),
          thumbHeight_(thumbHeight), cancel_(std::move(cancel)) {}

    std::size_t Size() const { return candidates_.size(); }
    const Candidate& At(std::size_t k) const { return candidates_[k]; }

    // A decode thread: takes the next file within the look-ahead until none is left.
    void DecodeAll(std::size_t window) {
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock lock(mutex_);
                if (!changed_.wait(lock, cancel_, [&] { return next_ >= Size() || next_ < delivered_ + window; })) return;
                if (next_ >= Size()) return;
                k = next_++;
            }
            std::unique_ptr<PhotoItem> item = LoadPhotoItem(candidates_[k].path, candidates_[k].format, thumbHeight_, cancel_);
            {
                std::lock_guard lock(mutex_);
                results_[k] = std::move(item);
                done_[k] = true;
            }
            changed_.notify_all();
        }
    }

    // The loader: the result for file k once decoded (null for a skipped file); nullopt when
    // the load was cancelled first.
    std::optional<std::unique_ptr<PhotoItem>> Take(std::size_t k) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, cancel_, [&] { return done_[k]; })) return std::nullopt;
        delivered_ = k + 1;
        std::unique_ptr<PhotoItem> item = std::move(results_[k]);
        lock.unlock();
        changed_.notify_all();
        return item;
    }

private:
    std::vector<Candidate> candidates_;
    std::vector<std::unique_ptr<PhotoItem>> results_;
    std::vector<bool> done_;
    int thumbHeight_;
    std::stop_token cancel_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::size_t next_ = 0;
    std::size_t delivered_ = 0;
};

// Starts the decode threads; where none can start (the program is shutting down) the loader
// decodes alone, in its own thread.
std::vector<WorkerId> StartDecodeThreads(DecodeQueue& queue, int count, std::stop_source& cancel) {
    std::vector<WorkerId> threads;
    const std::size_t window = kLookAheadPerThread * static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) {
        const WorkerId id = ProgramWorkers().Start(
            [&queue, &cancel, window](std::stop_token own) {
                const std::stop_callback forward(own, [&cancel] { cancel.request_stop(); });
                queue.DecodeAll(window);
            },
            AtExit::Abandon);
        if (id != kNoWorker) threads.push_back(id);
    }
    return threads;
}

// The load on its worker: reports each item, in listing order, and returns the end.
PhotoLoadEnd RunLoad(const LoadJob& job, const std::stop_token& stop, const ThumbnailLoader::Loads::Report& report) {
    if (job.startHook) job.startHook(job.folder);
    std::stop_source cancel;
    const std::stop_callback forward(stop, [&cancel] { cancel.request_stop(); });
    const auto replaced = [&] { return cancel.stop_requested(); };

    std::string unreadable;
    DecodeQueue queue(replaced() ? std::vector<Candidate>{} : ListCandidates(job.folder, unreadable), job.thumbHeight,
                      cancel.get_token());
    const int threadCount = static_cast<int>(std::min<std::size_t>(ThumbnailLoader::DecodeThreadCount(), queue.Size()));
    const std::vector<WorkerId> threads = threadCount > 1 ? StartDecodeThreads(queue, threadCount, cancel)
                                                          : std::vector<WorkerId>{};
    for (std::size_t k = 0; k < queue.Size() && !replaced(); ++k) {
        std::optional<std::unique_ptr<PhotoItem>> item;
        if (threads.empty()) {
            item = LoadPhotoItem(queue.At(k).path, queue.At(k).format, job.thumbHeight, cancel.get_token());
        } else {
            item = queue.Take(k);
        }
        if (!item || replaced()) break;
        if (*item) report(PhotoLoaded{queue.At(k).index, std::move(*item)});
    }
    // Whatever ended the loop, the decode threads end with it.
    cancel.request_stop();
    for (const WorkerId thread : threads) ProgramWorkers().Join(thread);
    return PhotoLoadEnd{std::move(unreadable)};
}

}  // namespace

ThumbnailLoader::ThumbnailLoader(Receiver receiver)
    : receiver_(std::move(receiver)), loads_([this](PhotoLoadEnd& end) {
          if (receiver_.loadDone) receiver_.loadDone(end.unreadable);
      }) {
    loads_.SetReported([this](PhotoLoaded& loaded) {
        if (loaded.item != nullptr && receiver_.itemLoaded) receiver_.itemLoaded(loaded.index, std::move(loaded.item));
    });
}

std::uint64_t ThumbnailLoader::Load(const std::string& folder, int thumbHeight) {
    LoadJob job{folder, thumbHeight, startHook_};
    loads_.Request(Loads::ReportingWork([job = std::move(job)](std::stop_token stop, const Loads::Report& report) {
        return RunLoad(job, stop, report);
    }));
    return loads_.LastRequest();
}

int ThumbnailLoader::DecodeThreadCount() {
    const unsigned processors = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(processors, 1u, 4u));
}

}  // namespace kelvara
