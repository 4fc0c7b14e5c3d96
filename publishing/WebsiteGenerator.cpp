#include "publishing/WebsiteGenerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/BatchWorker.h"
#include "platform/FileException.h"
#include "platform/TemporaryNames.h"
#include "platform/Text.h"
#include "publishing/FtpClient.h"
#include "publishing/GalleryPage.h"
#include "publishing/StagedFolder.h"
#include "publishing/TemplateCatalog.h"
#include "utilities/FolderScanner.h"
#include "utilities/RegularFile.h"
#include "utilities/StringHelpers.h"
#include "utilities/TextFiles.h"

namespace kelvara {
namespace {

constexpr const char* kImagesFolder = "images";
constexpr const char* kThumbsFolder = "thumbs";
// Files named in the closing message before the rest are only counted ("and 3 more").
constexpr std::size_t kLeftOutNamesShown = 20;


StringList ListFiles(std::string folder, const std::string& extensions) {
    FolderScanner scanner;
    scanner.SetRoot(folder, false);
    StringList names;
    scanner.CollectFiles(names, extensions, false, false);
    return names;
}

std::string Reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

bool WriteAll(int descriptor, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies a regular file to a path of the staged site, which is created or truncated (a
// thumbnail two images share is copied twice). Returns 0 or the errno value, ECANCELED when
// a stop request ended the copy.
int CopyRegularFile(const std::string& source, const std::string& target, const std::stop_token& stop) {
    RegularFile input(source);
    if (!input.IsOpen()) return input.Error();
    const int output = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (output < 0) return errno;
    int error = 0;
    char buffer[64 * 1024];
    for (;;) {
        if (stop.stop_requested()) {
            error = ECANCELED;
            break;
        }
        const ssize_t count = ::read(input.Descriptor(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 || (count > 0 && !WriteAll(output, buffer, static_cast<std::size_t>(count)))) {
            error = errno;
            break;
        }
        if (count == 0) break;
    }
    if (::close(output) != 0 && error == 0) error = errno;
    return error;
}

// The steps of one generation; the first that fails leaves its reason in `result_.error`, a
// stop request marks the result stopped.
class SiteWriter {
public:
    SiteWriter(WebsiteResult& result, std::stop_token stop) : result_(result), stop_(std::move(stop)) {}

    bool CreateFolder(const std::string& path) {
        errno = 0;
        if (kelvara::CreateFolder(path)) return true;
        return Fail(Format("cannot create the folder \"%s\"%s", path.c_str(), Reason(errno).c_str()));
    }

    bool Copy(const std::string& folder, const std::string& name, const std::string& targetFolder) {
        const std::string source = JoinPath(folder, name);
        const std::string target = JoinPath(targetFolder, name);
        const int error = CopyRegularFile(source, target, stop_);
        if (error == 0) return true;
        if (error == ECANCELED && Stopped()) return false;
        return Fail(Format("cannot copy \"%s\"%s", source.c_str(), Reason(error).c_str()));
    }

    bool WritePage(const std::string& path, const std::string& text) {
        errno = 0;
        if (WriteTextFile(path, text)) return true;
        return Fail(Format("cannot write \"%s\"%s", path.c_str(), Reason(errno).c_str()));
    }

    bool Fail(const std::string& error) {
        result_.error = error;
        return false;
    }

    // True when a stop was asked for; the result is then marked stopped.
    bool Stopped() {
        if (stop_.stop_requested()) result_.stopped = true;
        return result_.stopped;
    }

private:
    WebsiteResult& result_;
    std::stop_token stop_;
};

// Why a file of the output folder whose name the image list does not take is left out: by
// its extension, so a run's .tif files are named rather than silently missing.
std::string ExtensionRefusal(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::string taken = "the website takes only .jpg, .bmp, .png and .gif files";
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "no image extension: " + taken;
    return "a " + name.substr(dot) + " file: " + taken;
}

// The files of the output folder the image list leaves out by their names, each with why
// (the generator's own staged folders and temporaries are not the user's files).
void NameFilesLeftOutByExtension(const std::string& outputFolder, const StringList& images, WebsiteResult& result) {
    const std::unordered_set<std::string> taken(images.begin(), images.end());
    for (const std::string& name : ListFiles(outputFolder, "")) {
        if (taken.count(name) != 0 || IsTemporaryName(name)) continue;
        result.leftOut.push_back({JoinPath(outputFolder, name), ExtensionRefusal(name)});
    }
}

// The images the site shows: those with a thumbnail, when the rule takes both. The others
// are counted (no thumbnail) or named with the reason (refused, or not taken by extension).
std::vector<WebsiteImage> PublishableImages(const WebsiteRequest& request, SiteWriter& writer, WebsiteResult& result) {
    const StringList images = ListFiles(request.outputFolder, kWebsiteImageExtensions);
    NameFilesLeftOutByExtension(request.outputFolder, images, result);
    const std::vector<WebsiteImage> paired =
        PairWithThumbnails(images, ListFiles(request.thumbnailFolder, kWebsiteImageExtensions),
                           result.imagesWithoutThumbnail);
    std::vector<WebsiteImage> taken;
    for (const WebsiteImage& item : paired) {
        if (writer.Stopped()) return {};
        const std::string image = JoinPath(request.outputFolder, item.image);
        PublishedFileCheck check = CheckPublishedFile(image, PublishedUse::Website);
        if (check.taken) {
            check = CheckPublishedFile(JoinPath(request.thumbnailFolder, item.thumbnail), PublishedUse::Website);
            if (!check.taken) check.reason = "its thumbnail: " + check.reason;
        }
        if (check.taken) {
            taken.push_back(item);
        } else {
            result.leftOut.push_back({image, check.reason});
        }
    }
    return taken;
}

// Writes the site into `folder`: the template's files, the pages, and the copies of the images
// and thumbnails they show. The names of the pages written go to `pages`.
bool WriteSite(const WebsiteRequest& request, const std::string& pattern, const std::vector<WebsiteImage>& images,
               const std::string& folder, SiteWriter& writer, StringList& pages, WebsiteResult& result) {
    const std::string imagesFolder = JoinPath(folder, kImagesFolder);
    const std::string thumbsFolder = JoinPath(folder, kThumbsFolder);
    if (!writer.CreateFolder(imagesFolder) || !writer.CreateFolder(thumbsFolder)) return false;
    for (const std::string& name : ListFiles(request.templateFolder, "")) {
        // The pattern is not copied: the first page takes its place.
        if (name == kTemplatePageName) continue;
        // The upload could not send it; the site goes without it rather than half-way.
        if (!IsSendableFtpName(name)) {
            result.leftOut.push_back({JoinPath(request.templateFolder, name), kUnsendableNameRefusal});
            continue;
        }
        if (!writer.Copy(request.templateFolder, name, folder)) return false;
    }
    const std::int32_t perPage = ClampImagesPerPage(request.imagesPerPage);
    const auto imageCount = static_cast<std::int32_t>(images.size());
    const std::int32_t pageCount = std::max<std::int32_t>(1, (imageCount + perPage - 1) / perPage);
    const PageNavigation navigation(pageCount);
    auto next = images.begin();
    for (std::int32_t number = 1; number <= pageCount; ++number) {
        GalleryPage page(number, navigation.Line(number), request.websiteTitle);
        for (std::int32_t onPage = 0; onPage < perPage && next != images.end(); ++onPage, ++next) {
            if (writer.Stopped() || !writer.Copy(request.outputFolder, next->image, imagesFolder) ||
                !writer.Copy(request.thumbnailFolder, next->thumbnail, thumbsFolder)) {
                return false;
            }
            page.AddImage(next->image, next->thumbnail);
            ++result.imagesShown;
            if (request.progress) request.progress(static_cast<std::size_t>(result.imagesShown), images.size());
        }
        const std::string name = PageFileName(number);
        if (!writer.WritePage(JoinPath(folder, name), page.Fill(pattern))) return false;
        pages.push_back(name);
    }
    return !writer.Stopped();
}

}  // namespace

std::int32_t ClampImagesPerPage(std::int32_t imagesPerPage) {
    return std::clamp(imagesPerPage, kMinImagesPerPage, kMaxImagesPerPage);
}

std::vector<WebsiteImage> PairWithThumbnails(const StringList& images, const StringList& thumbnails,
                                             std::int32_t& withoutThumbnail) {
    std::unordered_map<std::string, const std::string*> byBase;
    for (const std::string& thumbnail : thumbnails) byBase.emplace(BatchThumbnailStem(thumbnail), &thumbnail);
    std::vector<WebsiteImage> paired;
    paired.reserve(images.size());
    withoutThumbnail = 0;
    for (const std::string& image : images) {
        const auto found = byBase.find(BatchThumbnailStem(image));
        if (found == byBase.end()) {
            ++withoutThumbnail;
        } else {
            paired.push_back({image, *found->second});
        }
    }
    return paired;
}

WebsiteResult GenerateWebsite(const WebsiteRequest& given) {
    WebsiteResult result;
    SiteWriter writer(result, given.stop);
    // Looked for here, on the generation's thread: a search folder on a mount that does not
    // answer never holds up the window that asked.
    WebsiteRequest request = given;
    if (request.templateFolder.empty()) {
        request.templateFolder = FindTemplateFolder(request.searchFolders, request.templateName);
        if (request.templateFolder.empty()) {
            writer.Fail(Format("the template \"%s\" was not found", request.templateName.c_str()));
            return result;
        }
    }
    if (!IsPlainFolderName(request.templateName)) {
        writer.Fail(Format("\"%s\" cannot name a website folder", request.templateName.c_str()));
        return result;
    }

    std::string pattern;
    const std::string patternPath = JoinPath(request.templateFolder, kTemplatePageName);
    try {
        ReadTextFile(patternPath, pattern);
    } catch (const FileException& error) {
        writer.Fail(Format("cannot read the page pattern \"%s\"%s", patternPath.c_str(), Reason(error.Error()).c_str()));
        return result;
    }

    result.siteFolder = JoinPath(request.outputFolder, request.templateName);
    const std::vector<WebsiteImage> images = PublishableImages(request, writer, result);
    if (result.stopped) return result;
    StagedFolder staged;
    std::string error;
    StringList pages;
    if (!staged.Create(result.siteFolder, error)) {
        writer.Fail(error);
        return result;
    }
    if (!WriteSite(request, pattern, images, staged.Path(), writer, pages, result)) {
        result.imagesShown = 0;
        return result;
    }
    if (!staged.MoveIntoPlace(error)) {
        result.imagesShown = 0;
        writer.Fail(error);
        return result;
    }
    for (const std::string& name : pages) result.pages.push_back(JoinPath(result.siteFolder, name));
    result.created = true;
    return result;
}

std::optional<WebsiteRequest> MakeWebsiteRequest(const std::string& outputFolder, const std::string& thumbnailFolder,
                                                 const std::string& templateName, std::int32_t imagesPerPage,
                                                 const std::string& websiteTitle, const StringList& searchFolders,
                                                 WebsiteResult& result) {
    if (templateName.empty()) {
        result.error = kNoTemplateMessage;
        return std::nullopt;
    }
    WebsiteRequest request;
    request.outputFolder = outputFolder;
    request.thumbnailFolder = thumbnailFolder;
    request.templateName = templateName;
    request.imagesPerPage = imagesPerPage;
    request.websiteTitle = websiteTitle;
    request.searchFolders = searchFolders;
    return request;
}

WebsiteResult CreateWebsite(const std::string& outputFolder, const std::string& thumbnailFolder,
                            const std::string& templateName, std::int32_t imagesPerPage,
                            const std::string& websiteTitle, const StringList& searchFolders) {
    WebsiteResult result;
    const std::optional<WebsiteRequest> request =
        MakeWebsiteRequest(outputFolder, thumbnailFolder, templateName, imagesPerPage, websiteTitle, searchFolders, result);
    return request ? GenerateWebsite(*request) : result;
}

std::string WebsiteOutcomeMessage(const WebsiteResult& result) {
    if (result.stopped) {
        return "The website was stopped before it was complete: nothing was written to the output directory.";
    }
    if (!result.created) {
        if (result.error == kNoTemplateMessage) return result.error;
        return "The website could not be created: " + result.error + ".";
    }
    std::string message = Format("Your website was created in the output directory '%s'.\n\n",
                                 EscapeControlCharacters(result.siteFolder).c_str());
    if (result.imagesWithoutThumbnail == 1) {
        message += "1 image without a thumbnail was left out.\n\n";
    } else if (result.imagesWithoutThumbnail > 1) {
        message += Format("%d images without a thumbnail were left out.\n\n", result.imagesWithoutThumbnail);
    }
    if (!result.leftOut.empty()) {
        message += "Left out, they would not show on the site:" + FileReasonLines(result.leftOut, kLeftOutNamesShown) + "\n\n";
    }
    return message + "Would you like to see the website?";
}

}  // namespace kelvara
