#include "publishing/WebsiteGenerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "engine/BatchWorker.h"
#include "platform/FileException.h"
#include "publishing/GalleryPage.h"
#include "publishing/TemplateCatalog.h"
#include "utilities/FolderScanner.h"
#include "utilities/RegularFile.h"
#include "utilities/StringHelpers.h"
#include "utilities/TextFiles.h"

namespace kelvara {
namespace {

constexpr const char* kImagesFolder = "images";
constexpr const char* kThumbsFolder = "thumbs";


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

// Copies a regular file over the target, which is created or truncated. Only regular files
// are opened on either side; a target that already is the source (a hard link) is left
// alone, since truncating it would destroy the source. Returns 0 or the errno value.
int CopyRegularFile(const std::string& source, const std::string& target) {
    RegularFile input(source);
    if (!input.IsOpen()) return input.Error();
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return NotRegularFileError(status);
        if (status.st_dev == input.Status().st_dev && status.st_ino == input.Status().st_ino) return 0;
    }
    const int output =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (output < 0) return errno;
    int error = 0;
    char buffer[64 * 1024];
    for (;;) {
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

// The steps of one generation; the first that fails leaves its reason in `result_.error`.
class SiteWriter {
public:
    explicit SiteWriter(WebsiteResult& result) : result_(result) {}

    bool CreateFolder(const std::string& path) {
        errno = 0;
        if (kelvara::CreateFolder(path)) return true;
        return Fail(Format("cannot create the folder \"%s\"%s", path.c_str(), Reason(errno).c_str()));
    }

    bool Copy(const std::string& folder, const std::string& name, const std::string& targetFolder) {
        const std::string source = JoinPath(folder, name);
        const std::string target = JoinPath(targetFolder, name);
        const int error = CopyRegularFile(source, target);
        if (error == 0) return true;
        return Fail(Format("cannot copy \"%s\" to \"%s\"%s", source.c_str(), target.c_str(), Reason(error).c_str()));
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

private:
    WebsiteResult& result_;
};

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

WebsiteResult GenerateWebsite(const WebsiteRequest& request) {
    WebsiteResult result;
    SiteWriter writer(result);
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

    const std::vector<WebsiteImage> images =
        PairWithThumbnails(ListFiles(request.outputFolder, kWebsiteImageExtensions),
                           ListFiles(request.thumbnailFolder, kWebsiteImageExtensions),
                           result.imagesWithoutThumbnail);
    const StringList templateFiles = ListFiles(request.templateFolder, "");

    result.siteFolder = JoinPath(request.outputFolder, request.templateName);
    const std::string imagesFolder = JoinPath(result.siteFolder, kImagesFolder);
    const std::string thumbsFolder = JoinPath(result.siteFolder, kThumbsFolder);
    if (!writer.CreateFolder(result.siteFolder) || !writer.CreateFolder(imagesFolder) ||
        !writer.CreateFolder(thumbsFolder)) {
        return result;
    }
    for (const std::string& name : templateFiles) {
        // The pattern is not copied: the first page takes its place.
        if (name != kTemplatePageName && !writer.Copy(request.templateFolder, name, result.siteFolder)) return result;
    }

    const std::int32_t perPage = ClampImagesPerPage(request.imagesPerPage);
    const auto imageCount = static_cast<std::int32_t>(images.size());
    const std::int32_t pageCount = std::max<std::int32_t>(1, (imageCount + perPage - 1) / perPage);
    const PageNavigation navigation(pageCount);
    auto next = images.begin();
    for (std::int32_t number = 1; number <= pageCount; ++number) {
        GalleryPage page(number, navigation.Line(number), request.websiteTitle);
        for (std::int32_t onPage = 0; onPage < perPage && next != images.end(); ++onPage, ++next) {
            if (!writer.Copy(request.outputFolder, next->image, imagesFolder) ||
                !writer.Copy(request.thumbnailFolder, next->thumbnail, thumbsFolder)) {
                return result;
            }
            page.AddImage(next->image, next->thumbnail);
            ++result.imagesShown;
        }
        const std::string path = JoinPath(result.siteFolder, PageFileName(number));
        if (!writer.WritePage(path, page.Fill(pattern))) return result;
        result.pages.push_back(path);
    }
    result.created = true;
    return result;
}

WebsiteResult CreateWebsite(const std::string& outputFolder, const std::string& thumbnailFolder,
                            const std::string& templateName, std::int32_t imagesPerPage,
                            const std::string& websiteTitle, const StringList& searchFolders) {
    WebsiteRequest request{outputFolder, thumbnailFolder, templateName, "", imagesPerPage, websiteTitle};
    if (templateName.empty()) {
        WebsiteResult result;
        result.error = kNoTemplateMessage;
        return result;
    }
    request.templateFolder = FindTemplateFolder(searchFolders, templateName);
    if (request.templateFolder.empty()) {
        WebsiteResult result;
        result.error = Format("the template \"%s\" was not found", templateName.c_str());
        return result;
    }
    return GenerateWebsite(request);
}

std::string WebsiteOutcomeMessage(const WebsiteResult& result) {
    if (!result.created) {
        if (result.error == kNoTemplateMessage) return result.error;
        return "The website could not be created: " + result.error + ".";
    }
    std::string message = Format("Your website was created in the output directory '%s'.\n\n", result.siteFolder.c_str());
    if (result.imagesWithoutThumbnail == 1) {
        message += "1 image without a thumbnail was left out.\n\n";
    } else if (result.imagesWithoutThumbnail > 1) {
        message += Format("%d images without a thumbnail were left out.\n\n", result.imagesWithoutThumbnail);
    }
    return message + "Would you like to see the website?";
}

}  // namespace kelvara
