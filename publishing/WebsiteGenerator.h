// The photo website: a folder named after its template inside the output folder, holding the
// template's files, one page per group of images ("index.htm", "page2.htm", ...) and copies
// of the images and their thumbnails in "images" and "thumbs".
//
// Generation checks every step: the page pattern is read before anything is created, and
// the first folder, copy or page that cannot be written ends the run with a text that names
// it. Images are paired with the thumbnail of the same base name (the name before its first
// '.', as the batch run names thumbnails); an image without one is left out and counted. An
// image, or a thumbnail, that the publishing rule refuses (PublishedFile.h: no picture can be
// read from it, or the upload could not send its name) is left out and named with the reason,
// so the site never links a broken picture, before or after its upload; so is a template
// file whose name the upload could not send (FtpClient.h, IsSendableFtpName).
//
// The site is built in a staged folder beside its place and moved there only when complete
// (StagedFolder.h): a generation that fails or is stopped leaves nothing half written, and an
// earlier site of that template as it was. Files of an earlier site that the new one does
// not name stay.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "publishing/PublishedFile.h"

namespace kelvara {

inline constexpr const char* kDefaultWebsiteTitle = "My Photo Website";
inline constexpr std::int32_t kDefaultImagesPerPage = 10;
inline constexpr std::int32_t kMinImagesPerPage = 1;
inline constexpr std::int32_t kMaxImagesPerPage = 1000;
// The images a website takes from the output folder, by the folder scanner's rule.
inline constexpr const char* kWebsiteImageExtensions = "jpg,bmp,png,gif";

inline constexpr const char* kNoTemplateMessage = "You need to select a template to generate a website.";

std::int32_t ClampImagesPerPage(std::int32_t imagesPerPage);

// An image of the output folder and the thumbnail it is shown with (bare names).
struct WebsiteImage {
    std::string image;
    std::string thumbnail;
};

// Pairs each image, in order, with the first thumbnail whose base name equals its own.
// Images without one are not returned; their number goes to `withoutThumbnail`.
std::vector<WebsiteImage> PairWithThumbnails(const StringList& images, const StringList& thumbnails,
                                             std::int32_t& withoutThumbnail);

struct WebsiteRequest {
    std::string outputFolder;     // the processed images; the site is created inside it
    std::string thumbnailFolder;  // their thumbnails
    std::string templateName;     // the site folder's name
    std::string templateFolder;   // where the template lies; empty: found in searchFolders
    StringList searchFolders;     // where the generation looks for the template (FindTemplateFolder)
    std::int32_t imagesPerPage = kDefaultImagesPerPage;
    std::string websiteTitle = kDefaultWebsiteTitle;
    // Called after each image copied with its thumbnail: the images copied, and how many
    // the site shows.
    std::function<void(std::size_t copied, std::size_t count)> progress;
    // Asked between files and within a file's copy; a stopped generation writes nothing.
    std::stop_token stop;
};

struct WebsiteResult {
    bool created = false;
    bool stopped = false;  // ended by a stop request: nothing was written
    std::string siteFolder;
    StringList pages;  // full paths, the first page first, once the site is in place
    std::int32_t imagesShown = 0;
    std::int32_t imagesWithoutThumbnail = 0;
    std::vector<LeftOutPhoto> leftOut;  // images the rule refused, in list order
    std::string error;  // what failed, when nothing was created
};

WebsiteResult GenerateWebsite(const WebsiteRequest& request);

// The request of a generation from the template chooser's values; the generation looks for
// the template in the search folders (TemplateSearchFolders in the program), on its own
// thread. Nothing, with the reason in `result.error`, for an empty name.
std::optional<WebsiteRequest> MakeWebsiteRequest(const std::string& outputFolder, const std::string& thumbnailFolder,
                                                 const std::string& templateName, std::int32_t imagesPerPage,
                                                 const std::string& websiteTitle, const StringList& searchFolders,
                                                 WebsiteResult& result);

// Generation from the template chooser's values: the template is looked for in the search
// folders (TemplateSearchFolders in the program); an empty name or one that is not found
// ends with the reason and creates nothing.
WebsiteResult CreateWebsite(const std::string& outputFolder, const std::string& thumbnailFolder,
                            const std::string& templateName, std::int32_t imagesPerPage,
                            const std::string& websiteTitle, const StringList& searchFolders);

// The text of the box shown at the end: on success, where the site is, how many images were
// left out for want of a thumbnail, those the rule refused by name with the reason (the
// first 20, then "and N more"), and the question whether to show the site (Yes opens the
// first page); after a stop, that nothing was written; on failure, the reason.
std::string WebsiteOutcomeMessage(const WebsiteResult& result);

}  // namespace kelvara
