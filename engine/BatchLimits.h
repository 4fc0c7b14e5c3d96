// What a batch run can make, and what one of its files holds. The limits a resized picture
// must keep are checked from the file's header before anything is decoded, and again on the
// picture as read; the estimate of what a file holds at its peak is what the run admits its
// files by (engine/BatchAdmission.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/BatchFile.h"
#include "engine/BatchWorker.h"
#include "engine/PictureSize.h"
#include "imaging/RasterImage.h"

namespace kelvara {

// libjpeg's JPEG_MAX_DIMENSION: the longest side a JPEG file can be written with.
inline constexpr int kMaxJpegSide = 65500;

// The longest side a picture saved in the format can have: kMaxJpegSide for JPEG,
// kMaxImageDimension for the others (the run writes TIFF inputs as BMP).
int MaxOutputSide(ImageFormat save);

// The pixel block of a width x height picture at the depth, its rows padded to 4 bytes.
std::int64_t PictureBytes(std::int64_t width, std::int64_t height, int bitsPerPixel);

// Why the target cannot be made `bitsPerPixel` deep and saved in the format: a side beyond
// what the format stores or a pixel block beyond kMaxImageBytes ("the resized picture would
// be 51200 x 32000 pixels, too large"). Nothing when it can, or the picture keeps its size.
std::optional<std::string> ResizeRefusal(const BatchTarget& target, int bitsPerPixel, ImageFormat save);

// What a file holds at its peak: the largest of its steps (the decode with the decoder's own
// memory, the effect's working copy, the resize's two pictures, the text watermark's mask,
// the save's full-colour copy, the thumbnail read back from the output), and a margin for
// the codecs' rows and the rest. An upper bound where the header leaves the depth open.
std::int64_t EstimateBatchFileBytes(const ImageHeader& header, const BatchTarget& target,
                                    const BatchFileFormat& format, const BatchFileContext& context);

// What a file of `fileBytes` bytes whose header cannot be read is reckoned to hold (its decoder
// refuses it too, but for a TIFF name holding another format): the largest picture such a
// file could expand to (deflate's ratio, the most the decoders get from a byte, and at least
// what a run-length BMP may always make), at most the largest pixel block an image holds,
// held with a decoder's copy and a resized picture of its size.
std::int64_t UnknownBatchFileBytes(std::int64_t fileBytes);

// The machine's physical memory, in bytes.
std::int64_t PhysicalMemoryBytes();

// The plan of a file from its header: its estimate, and the refusal of an output that cannot
// be made (beyond what the output format or an image can hold, or a file that would hold
// more than context.machineMemory). Never throws.
BatchFilePlan PlanBatchFile(const std::string& inputPath, const BatchFileContext& context);

}  // namespace kelvara
