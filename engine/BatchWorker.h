// The batch worker: one run of a JobRecord on a worker thread. For every image of the run it
// loads, applies the effect, resizes, names, stamps the watermark, saves, checks the written
// file and writes its thumbnail (engine/BatchFile.h), sharing the files among threads of its
// own; it reports through the messages of engine/BatchMessages.h to the job's window, in list
// order, and through the job's run state, and touches no window itself.
//
// The rules of a run are plain functions below, so they can be checked without a run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/EffectNumber.h"
#include "engine/JobRecord.h"
#include "imaging/RasterImage.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara {

// What a run takes from its record, with the record's defaults and clamps applied.
struct BatchRunSettings {
    RescaleMode mode = RescaleMode::Smooth;
    int thumbnailSize = 0;
    bool jpegThumbnails = true;
    int quality = 75;         // 1..100
    double percent = 25.0;    // above 0
    int height = 100;         // above 0
    int shorterSide = 100;    // above 0
    ResizeAction action = ResizeAction::Percent;
    EffectNumber effect = EffectNumber::None;
    std::string renameBase;   // empty: outputs keep their input's name
    bool useWatermark = false;

    static BatchRunSettings FromJob(const JobRecord& job);
};

// How a run treats an input, chosen by the file name's final extension (any case).
struct BatchFileFormat {
    ImageFormat load = ImageFormat::Jpeg;
    ImageFormat save = ImageFormat::Jpeg;  // TIFF inputs are written with the BMP encoder
    bool applyEffect = true;               // GIF files keep their colours
    bool setQuality = true;                // JPEG outputs only
};

// Nothing for a path that names no image the run handles (the file is skipped silently).
std::optional<BatchFileFormat> BatchFormatForPath(const std::string& path);

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// What the resize of a run makes of a picture.
struct BatchTarget {
    enum class Kind {
        Keep,      // the picture keeps its size: percent exactly 100, an unknown action, or a
                   // side that would be 0
        Resize,    // to `size`
        TooLarge,  // a side would pass kMaxImageDimension
    };
    Kind kind = Kind::Keep;
    PixelSize size;             // Resize: the new size
    double wantedWidth = 0.0;   // Resize and TooLarge: the size the resize asks for, in whole
    double wantedHeight = 0.0;  // pixels, however large
    bool operator==(const BatchTarget&) const = default;
};

// The size the resize of the settings gives a width x height image.
BatchTarget BatchTargetSize(const BatchRunSettings& settings, int width, int height);

// "%05d": five digits with leading zeros, more from 100000 on.
std::string FormatSequenceNumber(int number);

// The output path of an input: its file name with blanks as "_" in the output folder, or,
// with a rename base, base + FormatSequenceNumber(renameNumber) + "." + the input's extension
// (whatever the base holds, a '.' included).
std::string BatchOutputPath(const std::string& outputFolder, const std::string& inputPath,
                            const std::string& renameBase, int renameNumber);

// The part of a file name a thumbnail is named after, and by which the website pairs an
// output with its thumbnail: the name cut before its first '.'; when that leaves nothing
// (".beach.jpg"), the name without its extension; the whole name when even that is empty.
// A name that ends, before its extension, in a sequence number of five digits or more keeps
// everything before its extension: a renamed output's number must never be cut away, or every
// output of a base such as "trip.v1" would share one thumbnail.
std::string BatchThumbnailStem(const std::string& fileName);

// The thumbnail path of an output: the stem of its file name with ".jpg" or ".bmp", in the
// thumbnail folder. Blanks stay as the output has them, so the two pair by name.
std::string BatchThumbnailPath(const std::string& thumbnailFolder, const std::string& outputPath,
                               bool jpeg);

// The threads of a run whose record asks for none: the machine's cores, at most 8.
int DefaultBatchThreads();
// The most threads a record may ask for.
inline constexpr int kMaxBatchThreads = 64;
// What the allocator may keep of freed memory in each thread's arena for reuse, and the size
// from which a block has a mapping of its own, given back the moment it is freed. A run
// counts it as held: its files share the budget less this much for each of its threads.
inline constexpr std::int64_t kBatchThreadCacheBytes = std::int64_t{16} << 20;

// The size text of a test-sample run's end message: "W x H pixels, quality = Q".
std::string SampleSizeText(int width, int height, int quality);

// Called on the worker before a run is set up; tests make it throw to check that such a run
// still ends idle with its one end message. Empty in the program.
inline std::function<void(const JobRecord&)> g_batchSetUpProbe;

// Called on a file's thread once the file's work is done, before the next file is taken;
// tests make a folder refuse writes between two files. Empty in the program.
inline std::function<void(std::size_t index)> g_batchFileProbe;

// Carries out one run. The record is the worker's own copy; null ends at once, after setting
// the forms' progress to 5, with nothing posted. A stop token that is set acts as a stop
// request (the program is ending). The files are shared among the record's threads; what
// the run writes and posts is what one thread going through them in order would write and
// post, and it returns once every thread has stopped.
void ProcessBatchThread(const JobRecord* job, std::stop_token stop = {});

// The files a run of the record goes through, in order: the record's own list, else the input
// folder's files and the links in it named like a photo that lead nowhere (named as not written).
StringList ListRunFiles(const JobRecord& job);

// Starts a run of a copy of the record (made now, on the caller's thread) among the
// program's workers.
WorkerId StartBatchThread(const JobRecord& job);

// Writes the picture as an RGB TIFF with PackBits; the number of pixels written, 0 on failure.
std::int64_t WriteImageAsTiff(const std::string& path, const RasterImage& image);

}  // namespace kelvara
