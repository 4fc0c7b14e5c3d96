// The HTML pages both interfaces show in their results window: the outcome of a test sample
// with an estimate of what the whole run would write, and the images of one folder. Neither
// page is written to disk; they refer to the images by file URLs.
//
// Paths reach a page only as percent-encoded file URLs and texts only HTML-escaped, so no
// file name can break a page or add markup to it. Whether a file is an image is decided by its
// file name's final extension, never by a folder name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Text.h"
#include "utilities/StringHelpers.h"

namespace kelvara {

// Only the form's pages show TIFF images and warn that a browser may not display them.
enum class PageHost { Form, Dialog };

// The head of both pages: every image fits the window's width with its aspect kept (a photo is
// usually far larger than the window), and a folder page's images stand over their names.
inline constexpr char kPageHead[] =
    "<head><style>"
    "img{max-width:100%;height:auto}"
    "figure{margin:0 0 18px 0}"
    "figure img{display:block}"
    "figcaption{padding-top:4px;font:small sans-serif;color:#333}"
    "</style></head>";

// The page for a folder without files, and for a test sample that found no image.
inline constexpr char kNoSamplePage[] =
    "<html><body><table width=\"100%\" height=\"100%\" valign=\"center\"><tr><td><p align=\"center\">"
    "No image files were found in selected input directory.</td></tr><table></p></body></html>\n";

// The encoded file URL of a local path (LocalFileUrl): every byte but the unreserved
// characters and '/' percent-encoded, whatever the encoding of the name.
std::string FileUrl(const std::string& path);

// A size given in kilobytes: "%g" of it with " KBytes", or from 1000 on "%g" of the megabytes
// with " MBytes".
std::string FormatKilobytes(double kilobytes);

// What a test sample tells about its whole run: the sample's size, the estimate for every
// file of the input folder, and their number.
struct SampleEstimate {
    std::string sampleSize;
    std::string runSize;
    std::int64_t fileCount = 0;

    bool operator==(const SampleEstimate&) const = default;
};

// The sample's size in bytes, nullopt when it could not be read, and the number of files
// directly in the input folder (every file counts, image or not).
SampleEstimate EstimateRunSize(std::optional<std::uint64_t> sampleBytes, std::int64_t fileCount);

// The sample page from its parts. `description` is the worker's "W x H pixels, quality = Q".
std::string BuildSamplePage(const std::string& samplePath, const std::string& description,
                            const SampleEstimate& estimate, PageHost host);
// The folder page for the files of one folder, in the order given: each image in a figure
// captioned with its file name, the name also its title.
std::string BuildFolderPage(const StringList& filePaths, PageHost host);

// The pages as the interfaces show them, reading the disk: an empty sample path gives
// kNoSamplePage; the input folder and the folder of the folder page are listed one level
// deep, in the folder listing's order.
std::string SamplePage(const std::string& samplePath, const std::string& description,
                       const std::string& inputFolder, PageHost host);
std::string FolderPage(const std::string& folder, PageHost host);

}  // namespace kelvara
