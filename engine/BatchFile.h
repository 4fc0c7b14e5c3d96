// The work a batch run does for one file, as a plain function: load, effect, resize, name,
// watermark, save, check, thumbnail. It reports in its result, not by posting: the run hands
// the results on in input order, whichever thread made them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/BatchFolder.h"
#include "engine/BatchMessages.h"
#include "engine/BatchOrdering.h"
#include "engine/BatchWorker.h"
#include "engine/JobRecord.h"
#include "platform/Text.h"

namespace kelvara {

// The files a run reads, known by device and inode as its set-up found them, so that no write
// of the run lands on one of them whatever path names it: a link, another spelling of the
// folder, a listed file of the output folder.
class BatchInputFiles {
public:
    BatchInputFiles() = default;
    // Files that do not exist (yet) are left out.
    explicit BatchInputFiles(const StringList& paths);

    // Whether the path names an existing file that is one of the inputs.
    bool Holds(const std::string& path) const;

private:
    std::set<std::pair<dev_t, ino_t>> files_;
};

// Why a write was refused though its folder takes files.
inline constexpr char kReplacesInputText[] = "it would replace an input of the run";
inline constexpr char kThumbnailInPhotoFolderText[] = "the thumbnail folder is the photo's own folder";
// Why a run refuses its whole thumbnail folder: a thumbnail there could replace a photo.
inline constexpr char kThumbnailsInOutputFolderText[] = "it is the output folder, where thumbnails would replace the photos";
inline constexpr char kThumbnailsInInputFolderText[] = "it is the input folder, where thumbnails would replace the photos";

// What every file of a run shares; read only while the run goes.
struct BatchFileContext {
    BatchRunSettings settings;
    std::string outputFolder;     // empty: nothing is loaded or written
    std::string thumbnailFolder;  // empty: no thumbnails
    const WatermarkSettings* watermark = nullptr;  // loaded once for the run
    BatchInputFiles inputs;                        // never written over
    bool sample = false;
    std::int64_t machineMemory = 0;  // bytes; a file that would hold more is not made
};

// What the run knows of a file before it starts it, from the file's header alone.
struct BatchFilePlan {
    std::int64_t bytes = 0;              // what the file holds at its peak, by estimate; its
                                         // decode may allocate no more (0: no limit)
    std::optional<std::string> refusal;  // why its output cannot be made: nothing is decoded
};

// What ties a file to the others of its run.
struct BatchFileOrder {
    NamingSequence& names;
    OrderedWrites& writes;
    BatchFolder& outputs;     // the output folder, while it takes files
    BatchFolder& thumbnails;  // the thumbnail folder, the same
};

// One message the file's work asks the run to post.
using BatchNotice = std::variant<WM_BATCH_FILE_FAILED, WM_BATCH_WRITE_FAILED, WM_BATCH_FILE_DAMAGED, WM_BATCH_THUMBNAIL_FAILED>;

struct BatchFileResult {
    std::vector<BatchNotice> notices;  // in the order they are to be posted
    int written = 0;                   // the output was saved and opens again
    int thumbnails = 0;                // its thumbnail was written
    std::optional<std::string> outputPath;  // the output the file was named
    std::optional<PixelSize> size;          // the picture's size after its resize
    bool endsRun = false;     // a test sample: the first file that loaded
    bool leftAtStop = false;  // a stop request came before anything was written for it
    // Its output, or its thumbnail, was not written because the folder refused it: told once
    // for the folder by the run, not by the file.
    bool outputRefused = false;
    bool thumbnailRefused = false;
};

// Does the work of file `index` of the run, planned as `plan` says. A stop request that
// leaves the file (through the token order.names gives it) is honoured up to the moment the
// output is named: the file is then left with nothing written and nothing reported, a JPEG
// decode under way cancelled. From then on the file is finished. An output or thumbnail that
// would land on one of the run's inputs is not written, and reported as failed; so is a file
// whose output cannot be made (refused by its plan, or once its picture is read), one whose
// decode would allocate more than its plan's bytes ("needs more memory than its header says"),
// and a link that leads nowhere. A file whose folder refuses it (before it is read, or at its
// write) is only marked so in the result; nothing more is written into that folder.
BatchFileResult ProcessBatchFile(std::size_t index, const std::string& inputPath, const BatchFileContext& context,
                                 BatchFileOrder& order, const BatchFilePlan& plan);

}  // namespace kelvara
