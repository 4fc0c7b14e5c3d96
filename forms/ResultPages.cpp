/*
 * Builds the results window's HTML as strings: a sample page with the sample's size and an
 * estimate for the whole run, and a folder page of captioned images. The Build functions work only
 * from their arguments, while SamplePage and FolderPage first read the disk (the folder listing
 * and the sample's size) and then call them. The host decides whether TIFF files are shown and
 * warned about. File names are HTML-escaped, and paths become encoded file URLs, before either
 * enters markup.
 */
#include "forms/ResultPages.h"

#include <ctime>

#include "engine/PhotoImage.h"
#include "forms/FormGlobals.h"
#include "utilities/FolderScanner.h"
#include "utilities/StringHelpers.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {
namespace {

constexpr char kSampleTiffNote[] =
    "<b><center>This is a TIFF file. InternetExplorer may not display TIFF files correctly because they are "
    "used for large images that are inefficient to send over the internet.</center></b><br><br>";
constexpr char kFolderTiffNote[] =
    "<b><center>This directory contains TIFF files. InternetExplorer may not display TIFF files correctly "
    "because they are used for large images that are inefficient to send over the internet.</center></b>"
    "<br><br>";
constexpr char kNoImagePage[] = "<br><br><center>No image files were found in directory.</center>";
constexpr char kUnknownSize[] = "unknown size";

bool IsTiff(const std::string& path) { return ImageFormatFromPath(path) == ImageFormat::Tiff; }

// The formats a page shows as images.
bool IsPageImage(const std::string& path, PageHost host) {
    const std::optional<ImageFormat> format = ImageFormatFromPath(path);
    if (!format) return false;
    switch (*format) {
        case ImageFormat::Jpeg:
        case ImageFormat::Bmp:
        case ImageFormat::Png:
        case ImageFormat::Gif: return true;
        // TIFF counts as an image only on the form's pages; the dialog's pages skip TIFF files,
        // and any other format falls through to false.
        case ImageFormat::Tiff: return host == PageHost::Form;
        default: return false;
    }
}

// The image with its name as its title and its text for when it does not load.
std::string ImageTag(const std::string& path) {
    const std::string name = EscapeHtml(FileNameOf(path));
    // The name serves as both alt and title, so an image that fails to load still shows which file
    // it was.
    return "<img src=\"" + EscapeHtml(FileUrl(path)) + "\" alt=\"" + name + "\" title=\"" + name + "\">";
}

std::string Figure(const std::string& path) {
    return "<figure>" + ImageTag(path) + "<figcaption>" + EscapeHtml(FileNameOf(path)) + "</figcaption></figure>";
}

// The files directly in the folder (not in its sub-folders), as full paths.
StringList FilesIn(const std::string& folder) {
    StringList files;
    // An empty folder name gives an empty list without scanning, and the pages show kNoSamplePage
    // for it.
    if (folder.empty()) return files;
    FolderScanner scanner;
    std::string root = folder;
    scanner.SetRoot(root, false);
    scanner.CollectFilePaths(files, "", false);
    return files;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::time_t created = 0;
    // Only the size is used; the times come along because GetFileTimes returns them together. A
    // failed read gives nullopt, which the estimate shows as "unknown size".
    if (!GetFileTimes(path, size, modified, created)) return std::nullopt;
    return size;
}

}  // namespace

std::string FileUrl(const std::string& path) { return LocalFileUrl(path).toEncoded().toStdString(); }

std::string FormatKilobytes(double kilobytes) {
    // Megabytes are counted in thousands, as kilobytes are: 1500 becomes "1.5 MBytes", while 999
    // stays "999 KBytes".
    if (kilobytes >= 1000.0) return FormatDouble(kilobytes / 1000.0) + " MBytes";
    return FormatDouble(kilobytes) + " KBytes";
}

SampleEstimate EstimateRunSize(std::optional<std::uint64_t> sampleBytes, std::int64_t fileCount) {
    SampleEstimate estimate;
    estimate.fileCount = fileCount;
    if (!sampleBytes) {
        estimate.sampleSize = kUnknownSize;
        estimate.runSize = kUnknownSize;
        return estimate;
    }
    // Kilobytes are bytes divided by 1000, and the run estimate is the sample times the file
    // count. For example, a 250000-byte sample in a folder of 40 files gives "250 KBytes" and
    // 10000 KB, shown as "10 MBytes".
    const double kilobytes = static_cast<double>(*sampleBytes) / 1000.0;
    estimate.sampleSize = FormatKilobytes(kilobytes);
    estimate.runSize = FormatKilobytes(static_cast<double>(fileCount) * kilobytes);
    return estimate;
}

std::string BuildSamplePage(const std::string& samplePath, const std::string& description,
                            const SampleEstimate& estimate, PageHost host) {
    // An empty sample path means the sample found no image, so the plain no-files page is returned
    // with no estimate.
    if (samplePath.empty()) return kNoSamplePage;
    std::string page;
    // The TIFF note is placed before the <html> markup, so it heads the page.
    if (host == PageHost::Form && IsTiff(samplePath)) page += kSampleTiffNote;
    // The count is cast to long long to match %lld whatever std::int64_t is on the platform.
    page += Format("<html>%s<body><b>%s, %s</b><br>%lld files in directory ~%s resized<br><br>", kPageHead,
                   EscapeHtml(estimate.sampleSize).c_str(), EscapeHtml(description).c_str(),
                   static_cast<long long>(estimate.fileCount), EscapeHtml(estimate.runSize).c_str());
    page += ImageTag(samplePath);
    page += "<br><br>";
    page += Format("<a href=\"%s\">%s</a>", kProductSiteAddress, kProductSiteText);
    page += '\n';
    return page;
}

std::string BuildFolderPage(const StringList& filePaths, PageHost host) {
    // An empty list gets the full no-files page, whereas files with no image among them get
    // kNoImagePage after the head.
    if (filePaths.empty()) return kNoSamplePage;
    std::string page = std::string("<html>") + kPageHead + "<body>\n";
    if (host == PageHost::Form) {
        for (const std::string& path : filePaths) {
            // One note is enough however many TIFF files there are, so the scan stops at the first
            // one.
            if (IsTiff(path)) {
                page += kFolderTiffNote;
                break;
            }
        }
    }
    int images = 0;
    for (const std::string& path : filePaths) {
        if (!IsPageImage(path, host)) continue;
        page += Figure(path);
        page += '\n';
        ++images;
    }
    if (images == 0) page += kNoImagePage;
    return page;
}

std::string SamplePage(const std::string& samplePath, const std::string& description,
                       const std::string& inputFolder, PageHost host) {
    if (samplePath.empty()) return kNoSamplePage;
    // The file count comes from the unfiltered listing, so every file in the input folder counts
    // toward the estimate, image or not.
    const SampleEstimate estimate =
        EstimateRunSize(FileSize(samplePath), static_cast<std::int64_t>(FilesIn(inputFolder).size()));
    return BuildSamplePage(samplePath, description, estimate, host);
}

std::string FolderPage(const std::string& folder, PageHost host) { return BuildFolderPage(FilesIn(folder), host); }

}  // namespace kelvara
