#include "engine/BatchWorker.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/BatchAdmission.h"
#include "engine/BatchFile.h"
#include "engine/BatchFolder.h"
#include "engine/BatchLimits.h"
#include "engine/BatchMessages.h"
#include "engine/BatchOrdering.h"
#include "engine/PhotoImage.h"
#include "imaging/TiffPages.h"
#include "platform/qt/Channel.h"
#include "platform/Text.h"
#include "utilities/FolderScanner.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr const char* kBitmapThumbnailWord = "Bitmap";
constexpr double kDefaultPercent = 25.0;
constexpr int kDefaultSide = 100;
constexpr int kMostDefaultThreads = 8;

// Under a sanitizer the allocator is the sanitizer's own: glibc's arenas are not used, and
// tuning or trimming them leaves glibc's thread bookkeeping half set up, which aborts the
// process when a thread ends.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcAllocator = false;
#else
constexpr bool kGlibcAllocator = true;
#endif

// glibc raises both thresholds as large blocks are freed (to 32 and 64 MiB); each thread's
// arena then keeps up to 64 MiB of freed memory, which over a run on many threads came to
// hundreds of megabytes beside the budget. Fixed once for the process: any larger picture is
// mapped alone, and an arena keeps at most kBatchThreadCacheBytes.
void BoundAllocatorCaches() {
    if constexpr (!kGlibcAllocator) return;
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kBatchThreadCacheBytes));
        ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kBatchThreadCacheBytes));
    });
}

// Freed memory inside the arenas goes back to the system.
void TrimAllocatorCaches() {
    if constexpr (kGlibcAllocator) ::malloc_trim(0);
}

// The budget the files of a run share: what each thread's arena may keep is counted as held.
std::int64_t FilesBudget(std::int64_t budget, int threads) {
    return budget - threads * kBatchThreadCacheBytes;
}

// Whether two paths name the same existing folder.
bool SameFolder(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return !first.empty() && !second.empty() && ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
           S_ISDIR(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void ReplaceBlanks(std::string& text) {
    for (char& c : text) {
        if (c == ' ') c = '_';
    }
}

// Whether a name without its extension ends as a renamed output does: in a sequence number
// of at least five digits (FormatSequenceNumber).
bool EndsInSequenceNumber(const std::string& stem) {
    constexpr std::size_t kSequenceDigits = 5;
    std::size_t digits = 0;
    for (auto c = stem.rbegin(); c != stem.rend() && *c >= '0' && *c <= '9'; ++c) ++digits;
    return digits >= kSequenceDigits;
}

// The target of a resize to the wanted sides, truncated toward whole pixels. The image
// library refuses a side of 0, so such a picture keeps its size and the run still writes it.
BatchTarget TargetOf(double width, double height) {
    BatchTarget target;
    width = std::trunc(width);
    height = std::trunc(height);
    if (!(width >= 1.0 && height >= 1.0)) return target;
    target.wantedWidth = width;
    target.wantedHeight = height;
    // Compared as doubles: a huge percent must not overflow a conversion.
    if (width > kMaxImageDimension || height > kMaxImageDimension) {
        target.kind = BatchTarget::Kind::TooLarge;
        return target;
    }
    target.kind = BatchTarget::Kind::Resize;
    target.size = PixelSize{static_cast<int>(width), static_cast<int>(height)};
    return target;
}

void PostFinished(WindowHandle window, const BatchOutcome& outcome, bool sample, const std::string& outputPath,
                  const std::string& sizeText) {
    WM_BATCH_FINISHED finished{outcome, std::nullopt};
    if (sample) finished.sample = SampleResult{outputPath, sizeText};
    Post(window, std::move(finished));
}

// The run's settings come first: how the files are named depends on them.
BatchFileContext ContextWithSettings(const JobRecord& job) {
    BatchFileContext context;
    context.settings = BatchRunSettings::FromJob(job);
    return context;
}


// Posts what a folder refused, once, when it refused anything.
void PostFolderFailed(WindowHandle window, const BatchFolder& folder, bool thumbnails, int notWritten) {
    if (notWritten <= 0) return;
    Post(window, WM_BATCH_FOLDER_FAILED{folder.Path(), folder.Reason(), thumbnails, notWritten});
}

// One run: the worker's own copy of everything it needs. Its threads take the files in list
// order, one at a time, and each does a file's whole work (ProcessBatchFile); the results are
// posted in list order as they become ready. The worker's own thread watches for a stop
// request meanwhile and ends the run once every thread has stopped.
class BatchRun {
public:
    BatchRun(const JobRecord& job, BatchRunState& state, std::stop_token stop);
    void Run();

private:
    int ChooseThreads(const JobRecord& job) const;
    // A thumbnail folder that is the output folder (or the folder the inputs are listed
    // from) would put thumbnails over the photos: it takes none.
    void RefuseThumbnailsOverPhotos(const JobRecord& job);
    void Work();
    // Plans file `index`, waits for its admission and does its work.
    BatchFileResult ProcessAdmitted(std::size_t index, BatchFileOrder& order);
    // A stop request of the host (cleared as it is honoured) or of the program becomes the
    // run's own, which every file in flight watches.
    bool StopRequested();
    void WatchUntilDone();
    // Posts one file's messages and counts it; called in list order, one file at a time.
    void HandOn(std::size_t index, BatchFileResult& result);
    // A file that another thread took on while a file before it was being refused by its
    // folder: what it could not write counts as refused too, as on one thread it would have
    // been (what it did write stays written).
    void CountAsOneThreadWould(std::size_t index, BatchFileResult& result) const;
    void Finish();

    BatchRunState& state_;
    std::stop_token programStop_;
    std::stop_source stop_;
    WatermarkSettings watermark_;
    WindowHandle window_;
    bool sample_;
    BatchFileContext context_;
    StringList files_;
    BatchFolder outputs_;
    BatchFolder thumbnails_;
    NamingSequence names_;
    OrderedWrites writes_;
    OrderedResults<BatchFileResult> results_;
    int threads_;
    BatchAdmission admission_;
    std::atomic<std::size_t> nextFile_{0};
    std::atomic<bool> sampleWritten_{false};
    std::mutex workingMutex_;
    std::condition_variable workingChanged_;
    int working_ = 0;
    // Written by HandOn only, read by Finish once the threads have stopped.
    bool leftAtStop_ = false;  // a file was left at a stop request: nothing after it counts
    BatchOutcome outcome_;
    int outputsRefused_ = 0;
    int thumbnailsRefused_ = 0;
    std::string outputPath_;
    PixelSize sampleSize_;
};

BatchRun::BatchRun(const JobRecord& job, BatchRunState& state, std::stop_token stop)
    : state_(state),
      programStop_(std::move(stop)),
      window_(job.notifyWindow),
      sample_(job.sample),
      context_(ContextWithSettings(job)),
      files_(ListRunFiles(job)),
      // Without an output folder nothing is written, nor a thumbnail of it.
      outputs_(job.outputDirectory),
      thumbnails_(job.outputDirectory.empty() ? std::string() : job.thumbDirectory),
      names_(files_.size(), !context_.settings.renameBase.empty()),
      results_(files_.size(), [this](std::size_t index, BatchFileResult& result) { HandOn(index, result); }),
      threads_(ChooseThreads(job)),
      admission_(FilesBudget(job.memoryBudget, threads_)) {
    state_.running = true;
    watermark_.CopyWatermarkSettings(job.watermark);
    if (job.sampleFlag != nullptr) *job.sampleFlag = false;
    context_.outputFolder = job.outputDirectory;
    context_.thumbnailFolder = job.thumbDirectory;
    context_.watermark = &watermark_;
    context_.inputs = BatchInputFiles(files_);
    context_.sample = sample_;
    context_.machineMemory = PhysicalMemoryBytes();
    RefuseThumbnailsOverPhotos(job);
    state_.threads = threads_;
}

void BatchRun::RefuseThumbnailsOverPhotos(const JobRecord& job) {
    const std::string& folder = thumbnails_.Path();
    if (folder.empty() || !thumbnails_.Takes(0)) return;
    if (SameFolder(folder, outputs_.Path())) {
        thumbnails_.Refuse(0, kThumbnailsInOutputFolderText);
    } else if (job.files.empty() && SameFolder(folder, job.inputDirectory)) {
        // Listed files may come from several folders: each is looked at as it goes.
        thumbnails_.Refuse(0, kThumbnailsInInputFolderText);
    }
}

int BatchRun::ChooseThreads(const JobRecord& job) const {
    // A test sample is the first file that loads, so its files go one after the other.
    if (job.sample || job.outputDirectory.empty()) return 1;
    const int wanted = static_cast<int>(
        std::min<std::size_t>(job.threads > 0 ? std::min(job.threads, kMaxBatchThreads) : DefaultBatchThreads(),
                              files_.size()));
    // Memory does not bound the threads: files are admitted by what they hold.
    return std::max(wanted, 1);
}

void BatchRun::Run() {
    if (!files_.empty()) {
        const std::stop_callback programStopped(programStop_, [this] { stop_.request_stop(); });
        // The naming first: a file let through by admission must find itself left at the stop.
        const std::stop_callback runStopped(stop_.get_token(), [this] {
            names_.RequestStop();
            admission_.Open();
        });
        working_ = threads_;
        std::vector<std::jthread> threads;
        for (int i = 0; i < threads_; ++i) threads.emplace_back([this] { Work(); });
        WatchUntilDone();
    }
    Finish();
}

void BatchRun::WatchUntilDone() {
    // The host's stop request is a flag, not a call: it is looked at often, so a decode under
    // way is cancelled within moments rather than at the end of its file.
    constexpr std::chrono::milliseconds kLookInterval{10};
    std::unique_lock lock(workingMutex_);
    while (working_ > 0) {
        workingChanged_.wait_for(lock, kLookInterval);
        StopRequested();
    }
}

bool BatchRun::StopRequested() {
    if (state_.cancel.exchange(false)) stop_.request_stop();
    return stop_.stop_requested();
}

void BatchRun::Work() {
    BatchFileOrder order{names_, writes_, outputs_, thumbnails_};
    while (!StopRequested() && !sampleWritten_) {
        const std::size_t index = nextFile_.fetch_add(1);
        if (index >= files_.size()) break;
        BatchFileResult result = ProcessAdmitted(index, order);
        if (result.endsRun) sampleWritten_ = true;
        results_.Deliver(index, std::move(result));
    }
    {
        const std::lock_guard lock(workingMutex_);
        --working_;
    }
    workingChanged_.notify_all();
}

BatchFileResult BatchRun::ProcessAdmitted(std::size_t index, BatchFileOrder& order) {
    const BatchFilePlan plan = PlanBatchFile(files_[index], context_);
    const BatchAdmission::Ticket admitted = admission_.Admit(index, plan.bytes);
    BatchFileResult result = ProcessBatchFile(index, files_[index], context_, order, plan);
    if (g_batchFileProbe) g_batchFileProbe(index);
    // Before the file's share of the budget goes back, so freed memory cannot pile up beside
    // the budget over a long run.
    TrimAllocatorCaches();
    return result;
}

void BatchRun::HandOn(std::size_t index, BatchFileResult& result) {
    // A one-thread run would not have begun the files after one it left at a stop: a later
    // file that failed to load meanwhile is not reported (none after it was named).
    if (result.leftAtStop) leftAtStop_ = true;
    if (leftAtStop_) return;
    if (BatchFormatForPath(files_[index])) {
        ++outcome_.done;
        CountAsOneThreadWould(index, result);
    }
    for (BatchNotice& notice : result.notices) {
        std::visit([this](auto& message) { Post(window_, std::move(message)); }, notice);
    }
    outcome_.written += result.written;
    outcome_.thumbnails += result.thumbnails;
    if (result.outputRefused) ++outputsRefused_;
    if (result.thumbnailRefused) ++thumbnailsRefused_;
    if (result.outputPath) outputPath_ = *result.outputPath;
    if (result.size) sampleSize_ = *result.size;
    // Never back, and 100 only once the run has ended.
    const int done = static_cast<int>(std::min<std::uint64_t>(99, (std::uint64_t{index} + 1) * 100 / files_.size()));
    if (done > state_.progress) state_.progress = done;
}

void BatchRun::CountAsOneThreadWould(std::size_t index, BatchFileResult& result) const {
    // Every file before this one has been handed on, so whether a folder refused one of them
    // is known for good; a file of its own refused is counted already.
    const auto drop = [&result]<class Message>(std::type_identity<Message>) {
        std::erase_if(result.notices, [](const BatchNotice& notice) { return std::holds_alternative<Message>(notice); });
    };
    if (result.written == 0 && !result.outputRefused && !outputs_.Takes(index)) {
        result.outputRefused = true;
        drop(std::type_identity<WM_BATCH_FILE_FAILED>{});
        drop(std::type_identity<WM_BATCH_WRITE_FAILED>{});
    }
    if (result.written != 0 && result.thumbnails == 0 && !result.thumbnailRefused && !thumbnails_.Takes(index)) {
        result.thumbnailRefused = true;
        drop(std::type_identity<WM_BATCH_THUMBNAIL_FAILED>{});
    }
}

void BatchRun::Finish() {
    const bool filesLeft = leftAtStop_ || nextFile_ < files_.size();
    outcome_.photos = static_cast<int>(
        std::count_if(files_.begin(), files_.end(), [](const std::string& file) { return BatchFormatForPath(file).has_value(); }));
    outcome_.stopped = stop_.stop_requested() && !sampleWritten_ && filesLeft;
    state_.peakFiles = admission_.PeakFiles();
    state_.peakBytes = admission_.PeakBytes();
    state_.progress = 100;
    // Idle before the end message, so a host that starts its next run on that message
    // never finds the old run still marked as running.
    state_.running = false;
    PostFolderFailed(window_, outputs_, false, outputsRefused_);
    PostFolderFailed(window_, thumbnails_, true, thumbnailsRefused_);
    PostFinished(window_, outcome_, sample_, outputPath_,
                 SampleSizeText(sampleSize_.width, sampleSize_.height, context_.settings.quality));
}
}  // namespace

// The links of the folder named like a photo whose target is gone (or a loop of links): the
// listing of files leaves them out, yet a person sees them in the folder and must hear why
// they were not made.
namespace {

StringList BrokenPhotoLinks(const std::string& folder) {
    StringList names;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return names;
    const int descriptor = ::dirfd(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
        struct stat info {};
        if (::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) continue;
        if (::fstatat(descriptor, entry->d_name, &info, 0) == 0) continue;
        if (BatchFormatForPath(entry->d_name)) names.emplace_back(entry->d_name);
    }
    return names;
}

}  // namespace

StringList ListRunFiles(const JobRecord& job) {
    if (!job.files.empty()) return job.files;
    std::string input = job.inputDirectory;
    FolderScanner scanner;
    scanner.SetRoot(input, false);
    StringList names = scanner.FileNames();
    const StringList broken = BrokenPhotoLinks(scanner.Path());
    if (!broken.empty()) {
        // In the listing's order, as if the links were files.
        names.insert(names.end(), broken.begin(), broken.end());
        std::sort(names.begin(), names.end(), LessFoldedThenBytes);
    }
    StringList files;
    files.reserve(names.size());
    for (const std::string& name : names) files.push_back(JoinPath(scanner.Path(), name));
    return files;
}

BatchRunSettings BatchRunSettings::FromJob(const JobRecord& job) {
    BatchRunSettings settings;
    settings.mode = job.fast != 0 ? RescaleMode::Nearest : RescaleMode::Smooth;
    settings.thumbnailSize = job.thumbSize;
    settings.percent = job.percent > 0.0 ? job.percent : kDefaultPercent;  // NaN is not above 0
    settings.height = job.height > 0 ? job.height : kDefaultSide;
    settings.shorterSide = job.heightWidth > 0 ? job.heightWidth : kDefaultSide;
    settings.jpegThumbnails = job.thumbType.find(kBitmapThumbnailWord) == std::string::npos;
    settings.quality = UsedJpegQuality(job.quality);
    settings.action = job.action;
    settings.effect = job.fx;
    if (job.useRename != 0) settings.renameBase = job.rename;
    settings.useWatermark = job.useWatermark != 0;
    return settings;
}

std::optional<BatchFileFormat> BatchFormatForPath(const std::string& path) {
    const std::optional<ImageFormat> format = ImageFormatFromPath(path);
    if (!format) return std::nullopt;
    switch (*format) {
        case ImageFormat::Jpeg: return BatchFileFormat{ImageFormat::Jpeg, ImageFormat::Jpeg, true, true};
        case ImageFormat::Bmp: return BatchFileFormat{ImageFormat::Bmp, ImageFormat::Bmp, true, false};
        case ImageFormat::Png: return BatchFileFormat{ImageFormat::Png, ImageFormat::Png, true, false};
        case ImageFormat::Gif: return BatchFileFormat{ImageFormat::Gif, ImageFormat::Gif, false, false};
        case ImageFormat::Tiff: return BatchFileFormat{ImageFormat::Tiff, ImageFormat::Bmp, true, false};
        default: return std::nullopt;
    }
}

BatchTarget BatchTargetSize(const BatchRunSettings& settings, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    // In 64 bits: a side times the wanted length passes 32 bits.
    const std::int64_t w = width;
    const std::int64_t h = height;
    switch (settings.action) {
        case ResizeAction::Percent:
            if (settings.percent == 100.0) return {};
            return TargetOf(width * settings.percent / 100.0, height * settings.percent / 100.0);
        case ResizeAction::Height:
            return TargetOf(static_cast<double>(w * settings.height / h), settings.height);
        case ResizeAction::ShorterSide: {
            const std::int64_t side = settings.shorterSide;
            if (h > w) return TargetOf(static_cast<double>(side), static_cast<double>(h * side / w));
            return TargetOf(static_cast<double>(w * side / h), static_cast<double>(side));
        }
        default: return {};
    }
}

std::string FormatSequenceNumber(int number) { return Format("%05d", number); }

std::string BatchOutputPath(const std::string& outputFolder, const std::string& inputPath,
                            const std::string& renameBase, int renameNumber) {
    std::string name = inputPath;
    GetFileNamePart(name);
    ReplaceBlanks(name);
    if (!renameBase.empty()) {
        // Built here rather than by JoinPath, which adds an extension only to a name without
        // a '.': a base such as "trip.v1" would leave the output without one.
        const std::size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        name = renameBase + FormatSequenceNumber(renameNumber) + extension;
    }
    return JoinPath(outputFolder, name);
}

std::string BatchThumbnailStem(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    const std::string withoutExtension = dot != std::string::npos && dot > 0 ? fileName.substr(0, dot) : fileName;
    if (EndsInSequenceNumber(withoutExtension)) return withoutExtension;
    std::string stem = fileName;
    CutAtSubstring(stem, ".");
    if (!stem.empty()) return stem;
    return withoutExtension;
}

std::string BatchThumbnailPath(const std::string& thumbnailFolder, const std::string& outputPath, bool jpeg) {
    std::string name = outputPath;
    GetFileNamePart(name);
    // The stem may hold a '.' (".beach"), so the extension is added here, not by JoinPath.
    return JoinPath(thumbnailFolder, BatchThumbnailStem(name) + (jpeg ? ".jpg" : ".bmp"));
}

int DefaultBatchThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, kMostDefaultThreads);
}

std::string SampleSizeText(int width, int height, int quality) {
    return Format("%d x %d pixels, quality = %d", width, height, quality);
}

void ProcessBatchThread(const JobRecord* job, std::stop_token stop) {
    BatchRunState& state = job != nullptr && job->runState != nullptr ? *job->runState : g_batchRunState;
    state.progress = 5;
    if (job == nullptr) return;
    BoundAllocatorCaches();
    std::optional<BatchRun> run;
    try {
        if (g_batchSetUpProbe) g_batchSetUpProbe(*job);
        run.emplace(*job, state, std::move(stop));
    } catch (...) {
        // The host waits for the end message to become idle again: a run that could not be
        // set up still ends like one that found nothing to do.
        state.progress = 100;
        state.running = false;
        if (job->sampleFlag != nullptr) *job->sampleFlag = false;
        PostFinished(job->notifyWindow, BatchOutcome{}, job->sample, "",
                     SampleSizeText(0, 0, UsedJpegQuality(job->quality)));
        return;
    }
    run->Run();
}

WorkerId StartBatchThread(const JobRecord& job) {
    // Shared, as the worker's function object must be copyable; only the worker uses it.
    auto copy = std::make_shared<const JobRecord>(job);
    return ProgramWorkers().Start([copy](std::stop_token stop) { ProcessBatchThread(copy.get(), std::move(stop)); });
}

std::int64_t WriteImageAsTiff(const std::string& path, const RasterImage& image) {
    if (!image.HasPixels()) return 0;
    // The row form addresses rows in whole pixels; a padded 24-bit row is a whole number of
    // pixels only sometimes, so other pictures go through the form that walks each row by
    // its real stride.
    const int stride = image.RowStride();
    if (image.BitsPerPixel() == 24 && stride % 3 == 0) {
        return WriteTiff24(path.c_str(), image.Width(), image.Height(), stride / 3, 24, image.PixelBits());
    }
    return WriteTiff24(path.c_str(), image);
}

}  // namespace kelvara
