#include "engine/BatchFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "engine/BatchLimits.h"
#include "engine/BatchMessages.h"
#include "engine/PhotoEffects.h"
#include "engine/PhotoImage.h"
#include "engine/PictureSize.h"
#include "engine/ShellThumbnails.h"
#include "engine/Watermark.h"
#include "engine/WatermarkTags.h"
#include "imaging/DecodeMemory.h"
#include "imaging/FormatSignature.h"
#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "imaging/draw/ImageBridge.h"
#include "platform/Path.h"
#include "utilities/RegularFile.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr std::uint8_t kThumbnailQuality = 75;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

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

// A JPEG decode that a stop request cancels between rows; any other format decodes whole.
bool DecodeInput(std::FILE* file, ImageFormat format, std::stop_token stop, PhotoImage& image) {
    if (format != ImageFormat::Jpeg) return image.DecodeFile(file, format);
    JpegCodec codec;
    const std::stop_callback cancel(stop, [&codec] { RequestCancel(codec); });
    ImageStream stream(file);
    if (!codec.DecodeStream(&stream)) {
        image.SetErrorText(codec.ErrorText());
        return false;
    }
    image.TakeOver(codec);
    return true;
}

// Why a file failed to load, in plain words where the file itself shows it: nothing in it, no
// picture of any format the program reads, or a picture that ends before its data. Otherwise
// the decoder's own text.
std::string UnreadableReason(const std::string& path, ImageFormat format, const std::string& decoderText) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) return "empty file";
    const std::optional<ImageFormat> signature = ImageFormatOfFile(path);
    if (!signature) return "not a picture";
    // A TIFF name may hold the BMP data the run writes for it.
    const bool expected = *signature == format || (format == ImageFormat::Tiff && *signature == ImageFormat::Bmp);
    if (expected && EndsBeforePictureData(path, *signature)) return "cut short";
    return decoderText;
}

// Why an input could not be opened; a link whose target is gone says so, as the listing
// shows it like any photo.
std::string UnopenedReason(const std::string& path, int error) {
    struct stat info {};
    const bool link = ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    return std::string(link ? "the link leads nowhere: " : "The file cannot be opened: ") + std::strerror(error);
}

// Loads an input as its name says, holding the decode to the memory the file was admitted
// with (`admittedBytes`; 0: no limit): a file that needs more than its header told fails by
// that reason. The program writes TIFF inputs back with the BMP encoder under their own name,
// so a .tif that is no TIFF is tried as BMP before it counts as unreadable. False with the
// reason in `why`.
bool LoadInput(const std::string& path, ImageFormat format, std::int64_t admittedBytes, std::stop_token stop,
               PhotoImage& image, std::string& why) {
    RegularFile file(path);
    const FilePointer stream(file.TakeStream());
    if (stream == nullptr) {
        why = UnopenedReason(path, file.Error());
        return false;
    }
    const DecodeMemoryScope limit(admittedBytes);
    bool loaded = DecodeInput(stream.get(), format, stop, image);
    if (!loaded && format == ImageFormat::Tiff && !limit.Exceeded()) {
        why = image.ErrorText();
        std::rewind(stream.get());
        loaded = image.DecodeFile(stream.get(), ImageFormat::Bmp);
        if (!loaded) image.SetErrorText(why.c_str());
    }
    if (!loaded && limit.Exceeded()) {
        why = kBeyondHeaderMemoryText;
        return false;
    }
    if (!loaded) {
        why = UnreadableReason(path, format, image.ErrorText());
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

// The depth the picture is saved at: JPEG stores no palette but the grey ramp.
int SavedBitsPerPixel(const RasterImage& image, ImageFormat format) {
    if (format == ImageFormat::Jpeg && image.BitsPerPixel() <= 8 && !image.HasGrayPalette()) return 24;
    return image.BitsPerPixel();
}

// Resizes the picture as the settings ask. False, with the reason, when the result cannot be
// made: never is a picture written at another size than asked.
bool Resize(PhotoImage& image, const BatchRunSettings& settings, ImageFormat save, std::string& why) {
    const BatchTarget target = BatchTargetSize(settings, image.Width(), image.Height());
    if (std::optional<std::string> refusal = ResizeRefusal(target, SavedBitsPerPixel(image, save), save)) {
        why = std::move(*refusal);
        return false;
    }
    if (target.kind != BatchTarget::Kind::Resize) return true;
    if (image.Rescale(target.size.width, target.size.height, settings.mode)) return true;
    why = Format("not enough memory to resize the picture to %d x %d pixels", target.size.width, target.size.height);
    return false;
}

// False with why in `why`: the writer's reason ("No space left on device") or the encoder's.
bool SaveImage(RasterImage& image, ImageFormat format, const std::string& path, std::string& why) {
    // A colour operation on a grey JPEG leaves a palette that is no longer a grey ramp, which
    // JPEG cannot store: such a picture is written in full colour.
    if (SavedBitsPerPixel(image, format) != image.BitsPerPixel()) image.IncreaseDepth(24);
    if (image.SaveFile(path.c_str(), format)) return true;
    why = image.ErrorText()[0] != '\0' ? image.ErrorText() : "the file could not be written";
    return false;
}

// Why a file just written does not open again; "" when it opens.
std::string ReopenFailure(const std::string& path) {
    const RegularFile file(path);
    if (file.IsOpen()) return "";
    return std::string("the written file does not open again: ") + std::strerror(file.Error());
}

// The file's work from its name on; the parts of the run it needs, in one place.
class FileWork {
public:
    FileWork(std::size_t index, const std::string& inputPath, const BatchFileContext& context, BatchFileOrder& order,
             BatchFileResult& result)
        : index_(index), inputPath_(inputPath), context_(context), order_(order), result_(result) {}

    bool SaveOutput(PhotoImage& image, ImageFormat format);
    void WriteThumbnail(ImageFormat outputFormat);

private:
    // Writes `path` into `folder` in list order through `write`, which fills `why` when it
    // fails; nothing once the folder refuses files (another thread may have found it so
    // meanwhile). `refused`: the folder, not the file, stood in the way.
    template <class Write>
    OrderedWrites::Outcome WriteInFolder(BatchFolder& folder, const std::string& path, const std::string& why,
                                         bool& refused, Write write);
    bool StampAndSave(PhotoImage& image, ImageFormat format, std::string& why);
    bool WriteThumbnailFile(ImageFormat outputFormat, const std::string& path, std::string& why) const;
    void Notice(BatchNotice notice) { result_.notices.push_back(std::move(notice)); }

    std::size_t index_;
    const std::string& inputPath_;
    const BatchFileContext& context_;
    BatchFileOrder& order_;
    BatchFileResult& result_;
};

bool FileWork::SaveOutput(PhotoImage& image, ImageFormat format) {
    const std::string& outputPath = *result_.outputPath;
    std::string why;
    // Never replace an input, this file's (output folder equal to the input's) or another's
    // ("a b.jpg" is written as "a_b.jpg"), which may not have been read yet.
    bool refused = false;
    const OrderedWrites::Outcome outcome = WriteInFolder(order_.outputs, outputPath, why, refused, [&] {
        if (!context_.inputs.Holds(outputPath)) return StampAndSave(image, format, why);
        why = kReplacesInputText;
        return false;
    });
    if (outcome == OrderedWrites::Outcome::Written) why = ReopenFailure(outputPath);
    const bool written = outcome == OrderedWrites::Outcome::Superseded ||
                         (outcome == OrderedWrites::Outcome::Written && why.empty());
    if (written) {
        result_.written = 1;
    } else if (refused) {
        result_.outputRefused = true;
    } else {
        Notice(WM_BATCH_WRITE_FAILED{outputPath, why});
    }
    return written;
}

template <class Write>
OrderedWrites::Outcome FileWork::WriteInFolder(BatchFolder& folder, const std::string& path, const std::string& why,
                                               bool& refused, Write write) {
    return order_.writes.Write(path, index_, [&] {
        if (!folder.Takes(index_)) {
            refused = true;
            return false;
        }
        if (write()) return true;
        refused = folder.Refuses(index_, why);
        return false;
    });
}

bool FileWork::StampAndSave(PhotoImage& image, ImageFormat format, std::string& why) {
    const std::string& outputPath = *result_.outputPath;
    if (!context_.settings.useWatermark) return SaveImage(image, format, outputPath, why);
    // The picture moves into the record and is stamped there, without the channel planes
    // that only drawing reads: one full-size picture is held, not a copy and planes besides.
    PhotoRecord record;
    record.photo.TakeOver(image);
    record.path = outputPath;  // "<fn>" names the output
    StampWatermark(record, *context_.watermark, LocalTimeOf(std::time(nullptr)), PlaneUpdate::Leave);
    return SaveImage(record.photo, format, outputPath, why);
}

void FileWork::WriteThumbnail(ImageFormat outputFormat) {
    if (context_.thumbnailFolder.empty()) return;
    const std::string& outputPath = *result_.outputPath;
    const std::string path = BatchThumbnailPath(context_.thumbnailFolder, outputPath, context_.settings.jpegThumbnails);
    std::string why;
    bool refused = false;
    const OrderedWrites::Outcome outcome =
        WriteInFolder(order_.thumbnails, path, why, refused, [&] { return WriteThumbnailFile(outputFormat, path, why); });
    if (outcome != OrderedWrites::Outcome::Failed) {
        result_.thumbnails = 1;
    } else if (refused) {
        result_.thumbnailRefused = true;
    } else {
        Notice(WM_BATCH_THUMBNAIL_FAILED{path, outputPath, why});
    }
}

bool FileWork::WriteThumbnailFile(ImageFormat outputFormat, const std::string& path, std::string& why) const {
    // A thumbnail folder that is the input's own folder would put thumbnails over the photos
    // themselves (one that is the output folder, or the folder the inputs were listed from,
    // the run refuses as a whole); a listed input may also lie in the thumbnail folder.
    if (SameFile(context_.thumbnailFolder, FolderOf(inputPath_))) {
        why = kThumbnailInPhotoFolderText;
        return false;
    }
    if (context_.inputs.Holds(path)) {
        why = kReplacesInputText;
        return false;
    }
    // Made from the file just written, whatever its name (".beach.jpg" included).
    const BatchRunSettings& settings = context_.settings;
    const BitmapHandle bitmap =
        MakeFileThumbnail(*result_.outputPath, outputFormat, SIZE{settings.thumbnailSize, settings.thumbnailSize});
    if (bitmap.IsNull()) {
        why = "the written output could not be read back";
        return false;
    }
    if (!settings.jpegThumbnails) return SaveShellThumbnail(bitmap, path, &why);
    RasterImage thumbnail(ImageFormat::Bmp);
    if (!FromQImage(bitmap.Image(), thumbnail)) {
        why = "not enough memory for the thumbnail";
        return false;
    }
    thumbnail.SetCompressionQuality(kThumbnailQuality);
    if (thumbnail.SaveFile(path.c_str(), ImageFormat::Jpeg)) return true;
    why = thumbnail.ErrorText()[0] != '\0' ? thumbnail.ErrorText() : "the file could not be written";
    return false;
}

void ProcessFile(std::size_t index, const std::string& inputPath, const BatchFileContext& context,
                 BatchFileOrder& order, const BatchFilePlan& plan, BatchFileResult& result) {
    const std::stop_token stop = order.names.Begin(index);
    NamingDecision naming(order.names, index);
    const std::optional<BatchFileFormat> format = BatchFormatForPath(inputPath);
    // Without an output folder nothing is loaded or written, and there is no output to
    // make a thumbnail of.
    if (!format || context.outputFolder.empty()) return;
    const BatchRunSettings& settings = context.settings;

    PhotoImage image;
    std::string why = plan.refusal.value_or("");
    // Nothing is read for an output its folder would refuse.
    const bool refused = !order.outputs.Takes(index);
    const bool loaded = !stop.stop_requested() && !refused && !plan.refusal &&
                        LoadInput(inputPath, format->load, plan.bytes, stop, image, why);
    if (stop.stop_requested()) {
        naming.Stop();
        result.leftAtStop = true;
        return;
    }
    if (refused) {
        result.outputRefused = true;
        return;
    }
    if (!loaded) {
        result.notices.push_back(WM_BATCH_FILE_FAILED{inputPath, why});
        return;
    }
    const bool damaged = image.IsDamaged();
    if (format->applyEffect) ApplyEffect(settings.effect, &image);
    if (!Resize(image, settings, format->save, why)) {
        result.notices.push_back(WM_BATCH_FILE_FAILED{inputPath, why});
        return;
    }
    if (format->setQuality) image.SetCompressionQuality(static_cast<std::uint8_t>(settings.quality));

    const std::optional<int> number = naming.Name();
    if (!number) {
        result.leftAtStop = true;
        return;
    }
    result.size = PixelSize{image.Width(), image.Height()};
    result.outputPath = BatchOutputPath(context.outputFolder, inputPath, settings.renameBase, *number);
    FileWork work(index, inputPath, context, order, result);
    const bool written = work.SaveOutput(image, format->save);
    if (written && damaged) result.notices.push_back(WM_BATCH_FILE_DAMAGED{inputPath, *result.outputPath});
    // At most one full-size picture per file in flight: free it before the thumbnail is made.
    image.FreeStorage();

    if (context.sample) {
        result.endsRun = true;
        return;
    }
    if (written) work.WriteThumbnail(format->save);
}

}  // namespace

BatchInputFiles::BatchInputFiles(const StringList& paths) {
    for (const std::string& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) files_.emplace(info.st_dev, info.st_ino);
    }
}

bool BatchInputFiles::Holds(const std::string& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && files_.count({info.st_dev, info.st_ino}) != 0;
}

BatchFileResult ProcessBatchFile(std::size_t index, const std::string& inputPath, const BatchFileContext& context,
                                 BatchFileOrder& order, const BatchFilePlan& plan) {
    BatchFileResult result;
    try {
        ProcessFile(index, inputPath, context, order, plan, result);
    } catch (...) {
        result.notices.push_back(WM_BATCH_FILE_FAILED{inputPath, ReasonOf(std::current_exception())});
    }
    return result;
}

}  // namespace kelvara
