#include "engine/BatchWorker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "engine/BatchMessages.h"
#include "engine/PhotoEffects.h"
#include "engine/PhotoImage.h"
#include "engine/ShellThumbnails.h"
#include "engine/Watermark.h"
#include "engine/WatermarkTags.h"
#include "imaging/TiffPages.h"
#include "imaging/draw/ImageBridge.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "utilities/FolderScanner.h"
#include "utilities/RegularFile.h"
#include "utilities/StringHelpers.h"
#include "utilities/TextFiles.h"

namespace kelvara {
namespace {

constexpr const char* kBitmapThumbnailWord = "Bitmap";
constexpr double kDefaultPercent = 25.0;
constexpr int kDefaultSide = 100;
constexpr std::uint8_t kThumbnailQuality = 75;

void ReplaceBlanks(std::string& text) {
    for (char& c : text) {
        if (c == ' ') c = '_';
    }
}

// Whether two paths name the same existing file or folder.
bool SameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string FolderOf(std::string path) {
    if (path.find(kPathSeparator) == std::string::npos) return ".";
    RemoveFileName(path);
    return path;
}

// A side of a resize result, or nothing when the image library could not hold it.
std::optional<int> CheckedSide(std::int64_t side) {
    if (side < 1 || side > kMaxImageDimension) return std::nullopt;
    return static_cast<int>(side);
}

std::optional<PixelSize> CheckedSize(std::int64_t width, std::int64_t height) {
    const std::optional<int> checkedWidth = CheckedSide(width);
    const std::optional<int> checkedHeight = CheckedSide(height);
    if (!checkedWidth || !checkedHeight) return std::nullopt;
    return PixelSize{*checkedWidth, *checkedHeight};
}

std::optional<PixelSize> ScaleByPercent(double percent, int width, int height) {
    if (percent == 100.0) return std::nullopt;
    const double newWidth = width * percent / 100.0;
    const double newHeight = height * percent / 100.0;
    // Compared as doubles first: a huge percent must not overflow the conversion.
    if (!(newWidth < kMaxImageDimension + 1.0) || !(newHeight < kMaxImageDimension + 1.0)) return std::nullopt;
    return CheckedSize(static_cast<std::int64_t>(newWidth), static_cast<std::int64_t>(newHeight));
}

// Loads an input as its name says. The program writes TIFF inputs back with the BMP encoder
// under their own name, so a .tif that is no TIFF is tried as BMP before it counts as
// unreadable. False with the reason in `why`.
bool LoadInput(const std::string& path, ImageFormat format, PhotoImage& image, std::string& why) {
    const RegularFile file(path);
    if (!file.IsOpen()) {
        why = std::string("The file cannot be opened: ") + std::strerror(file.Error());
        return false;
    }
    const bool loaded = format == ImageFormat::Tiff ? image.LoadAs(path, format) : image.LoadFile(path.c_str(), format);
    if (!loaded) {
        why = image.ErrorText();
        return false;
    }
    if (image.HasPixels() && image.Height() > 0) return true;
    why = "The file holds no picture";
    return false;
}

// The reason an exception gives for a file that could not be processed.
std::string ReasonOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "Not enough memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "";
    }
}

bool SaveImage(RasterImage& image, ImageFormat format, const std::string& path) {
    // A colour operation on a grey JPEG leaves a palette that is no longer a grey ramp, which
    // JPEG cannot store: such a picture is written in full colour.
    if (format == ImageFormat::Jpeg && image.BitsPerPixel() <= 8 && !image.HasGrayPalette()) image.IncreaseDepth(24);
    return image.SaveFile(path.c_str(), format);
}

void PostFinished(WindowHandle window, const BatchOutcome& outcome, bool sample, const std::string& outputPath,
                  const std::string& sizeText) {
    StringList texts;
    if (sample) texts = {outputPath, sizeText};
    PostMessage(window, WM_BATCH_FINISHED, sample ? 1 : 0, 0,
                std::make_unique<BatchFinishedPayload>(outcome, std::move(texts)));
}

// One run: the worker's own copy of everything it needs, and its progress through the files.
class BatchRun {
public:
    BatchRun(const JobRecord& job, BatchRunState& state, std::stop_token stop);
    void Run();

private:
    bool StopRequested();
    // True when the run ends after this file (the sample has been written).
    bool ProcessFile(const std::string& inputPath);
    void Resize(PhotoImage& image) const;
    bool SaveOutput(PhotoImage& image, const BatchFileFormat& format, const std::string& inputPath);
    void WriteThumbnail(const std::string& inputPath, ImageFormat outputFormat);
    bool WriteThumbnailFile(const std::string& inputPath, ImageFormat outputFormat, const std::string& path);
    bool ThumbnailWouldOverwrite(const std::string& inputPath) const;
    void Post(MessageId message, StringList texts) const;
    void Finish();

    BatchRunState& state_;
    std::stop_token stop_;
    WatermarkSettings watermark_;
    WindowHandle window_;
    bool sample_;
    std::string outputFolder_;
    std::string thumbnailFolder_;
    BatchRunSettings settings_;
    StringList files_;
    int renameNumber_ = 0;
    BatchOutcome outcome_;
    std::string outputPath_;
    PixelSize sampleSize_;
};

BatchRun::BatchRun(const JobRecord& job, BatchRunState& state, std::stop_token stop)
    : state_(state),
      stop_(std::move(stop)),
      window_(job.notifyWindow),
      sample_(job.sample),
      outputFolder_(job.outputDirectory),
      thumbnailFolder_(job.thumbDirectory),
      settings_(BatchRunSettings::FromJob(job)),
      files_(job.files) {
    state_.running = true;
    watermark_.CopyWatermarkSettings(job.watermark);
    if (job.sampleFlag != nullptr) *job.sampleFlag = false;
    if (files_.empty()) {
        std::string input = job.inputDirectory;
        FolderScanner scanner;
        scanner.SetRoot(input, false);
        scanner.CollectFilePaths(files_, "", false);
    }
    // An existing folder is the normal case; a folder that cannot be made shows in the saves.
    if (!outputFolder_.empty()) CreateFolder(outputFolder_);
    if (!thumbnailFolder_.empty()) CreateFolder(thumbnailFolder_);
}

void BatchRun::Run() {
    const std::size_t count = files_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (StopRequested()) {
            outcome_.stopped = true;
            break;
        }
        state_.progress = static_cast<int>((static_cast<std::uint64_t>(i) + 1) * 100 / count);
        try {
            if (ProcessFile(files_[i])) break;
        } catch (...) {
            Post(WM_BATCH_FILE_FAILED, {files_[i], ReasonOf(std::current_exception())});
        }
    }
    Finish();
}

bool BatchRun::StopRequested() {
    if (state_.cancel.exchange(false)) return true;
    return stop_.stop_requested();
}

bool BatchRun::ProcessFile(const std::string& inputPath) {
    const std::optional<BatchFileFormat> format = BatchFormatForPath(inputPath);
    // Without an output folder nothing is loaded or written, and there is no output to
    // make a thumbnail of.
    if (!format || outputFolder_.empty()) return false;

    PhotoImage image;
    std::string why;
    if (!LoadInput(inputPath, format->load, image, why)) {
        Post(WM_BATCH_FILE_FAILED, {inputPath, why});
        return false;
    }
    const bool damaged = image.IsDamaged();
    if (format->applyEffect) ApplyEffect(settings_.effect, &image);
    Resize(image);
    sampleSize_ = {image.Width(), image.Height()};
    if (format->setQuality) image.SetCompressionQuality(static_cast<std::uint8_t>(settings_.quality));

    outputPath_ = BatchOutputPath(outputFolder_, inputPath, settings_.renameBase, renameNumber_);
    if (!settings_.renameBase.empty()) ++renameNumber_;
    const bool saved = SaveOutput(image, *format, inputPath);
    const bool written = saved && CanOpenFile(outputPath_);
    if (written) {
        ++outcome_.written;
        if (damaged) Post(WM_BATCH_FILE_DAMAGED, {inputPath, outputPath_});
    } else {
        Post(WM_BATCH_WRITE_FAILED, {outputPath_});
    }
    // At most one full-size picture at a time: free it before the thumbnail is made.
    image.FreeStorage();

    if (sample_) return true;
    if (written) WriteThumbnail(inputPath, format->save);
    return false;
}

void BatchRun::Resize(PhotoImage& image) const {
    const std::optional<PixelSize> target = BatchTargetSize(settings_, image.Width(), image.Height());
    if (target) image.Rescale(target->width, target->height, settings_.mode);
}

bool BatchRun::SaveOutput(PhotoImage& image, const BatchFileFormat& format, const std::string& inputPath) {
    // Never replace an input by its processed copy (output folder equal to the input's).
    if (SameFile(inputPath, outputPath_)) return false;
    if (!settings_.useWatermark) return SaveImage(image, format.save, outputPath_);
    // The picture moves into the record and is stamped there, without the channel planes
    // that only drawing reads: one full-size picture is held, not a copy and planes besides.
    PhotoRecord record;
    record.photo.TakeOver(image);
    record.path = outputPath_;  // "<fn>" names the output
    StampWatermark(record, watermark_, LocalTimeOf(std::time(nullptr)), PlaneUpdate::Leave);
    return SaveImage(record.photo, format.save, outputPath_);
}

bool BatchRun::ThumbnailWouldOverwrite(const std::string& inputPath) const {
    return SameFile(thumbnailFolder_, FolderOf(inputPath)) || SameFile(thumbnailFolder_, outputFolder_);
}

void BatchRun::WriteThumbnail(const std::string& inputPath, ImageFormat outputFormat) {
    if (thumbnailFolder_.empty()) return;
    const std::string path = BatchThumbnailPath(thumbnailFolder_, outputPath_, settings_.jpegThumbnails);
    if (WriteThumbnailFile(inputPath, outputFormat, path)) {
        ++outcome_.thumbnails;
    } else {
        Post(WM_BATCH_THUMBNAIL_FAILED, {path, outputPath_});
    }
}

bool BatchRun::WriteThumbnailFile(const std::string& inputPath, ImageFormat outputFormat, const std::string& path) {
    // A thumbnail folder that is the input's or the output's folder would put thumbnails
    // over the photos themselves.
    if (ThumbnailWouldOverwrite(inputPath)) return false;
    // Made from the file just written, whatever its name (".beach.jpg" included).
    const SIZE size{settings_.thumbnailSize, settings_.thumbnailSize};
    const BitmapHandle bitmap = MakeFileThumbnail(outputPath_, outputFormat, size);
    if (bitmap.IsNull()) return false;
    if (!settings_.jpegThumbnails) return SaveShellThumbnail(bitmap, path);
    RasterImage thumbnail(ImageFormat::Bmp);
    if (!FromQImage(bitmap.Image(), thumbnail)) return false;
    thumbnail.SetCompressionQuality(kThumbnailQuality);
    return thumbnail.SaveFile(path.c_str(), ImageFormat::Jpeg);
}

void BatchRun::Post(MessageId message, StringList texts) const {
    PostMessage(window_, message, 1, 0, std::make_unique<MessagePayload>(std::move(texts)));
}

void BatchRun::Finish() {
    state_.progress = 100;
    // Idle before the end message, so a host that starts its next run on that message
    // never finds the old run still marked as running.
    state_.running = false;
    PostFinished(window_, outcome_, sample_, outputPath_, SampleSizeText(sampleSize_.width, sampleSize_.height, settings_.quality));
}

}  // namespace

BatchRunSettings BatchRunSettings::FromJob(const JobRecord& job) {
    BatchRunSettings settings;
    settings.mode = job.fast != 0 ? RescaleMode::Nearest : RescaleMode::Smooth;
    settings.thumbnailSize = job.thumbSize;
    settings.percent = job.percent > 0.0 ? job.percent : kDefaultPercent;  // NaN is not above 0
    settings.height = job.height > 0 ? job.height : kDefaultSide;
    settings.shorterSide = job.heightWidth > 0 ? job.heightWidth : kDefaultSide;
    settings.jpegThumbnails = job.thumbType.find(kBitmapThumbnailWord) == std::string::npos;
    settings.quality = std::clamp(job.quality, 1, 100);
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

std::optional<PixelSize> BatchTargetSize(const BatchRunSettings& settings, int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::int64_t w = width;
    const std::int64_t h = height;
    switch (settings.action) {
        case ResizeAction::Percent: return ScaleByPercent(settings.percent, width, height);
        case ResizeAction::Height: return CheckedSize(w * settings.height / h, settings.height);
        case ResizeAction::ShorterSide: {
            const std::int64_t side = settings.shorterSide;
            if (h > w) return CheckedSize(side, h * side / w);
            return CheckedSize(w * side / h, side);
        }
        default: return std::nullopt;
    }
}

std::string FormatSequenceNumber(int number) { return Format("%05d", number); }

std::string BatchOutputPath(const std::string& outputFolder, const std::string& inputPath,
                            const std::string& renameBase, int renameNumber) {
    std::string name = inputPath;
    GetFileNamePart(name);
    ReplaceBlanks(name);
    std::string path = JoinPath(outputFolder, name);
    if (renameBase.empty()) return path;
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    return JoinPath(outputFolder, renameBase + FormatSequenceNumber(renameNumber), extension);
}

std::string BatchThumbnailStem(const std::string& fileName) {
    std::string stem = fileName;
    CutAtSubstring(stem, ".");
    if (!stem.empty()) return stem;
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string::npos && dot > 0) return fileName.substr(0, dot);
    return fileName;
}

std::string BatchThumbnailPath(const std::string& thumbnailFolder, const std::string& outputPath, bool jpeg) {
    std::string name = outputPath;
    GetFileNamePart(name);
    // The stem may hold a '.' (".beach"), so the extension is added here, not by JoinPath.
    return JoinPath(thumbnailFolder, BatchThumbnailStem(name) + (jpeg ? ".jpg" : ".bmp"));
}

std::string SampleSizeText(int width, int height, int quality) {
    return Format("%d x %d pixels, quality = %d", width, height, quality);
}

void ProcessBatchThread(const JobRecord* job, std::stop_token stop) {
    BatchRunState& state = job != nullptr && job->runState != nullptr ? *job->runState : g_batchRunState;
    state.progress = 5;
    if (job == nullptr) return;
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
                     SampleSizeText(0, 0, std::clamp(job->quality, 1, 100)));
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
