// The photo website: a folder named after its template inside the output folder, holding the
// template's files, one page per group of images ("index.htm", "page2.htm", ...) and copies
// of the images and their thumbnails in "images" and "thumbs".
//
// Generation checks every step: the page pattern is read before anything is created, and
// the first folder, copy or page that cannot be written ends the run with a text that names
// it. Images are paired with the thumbnail of the same base name (the name before its first
// '.', as the batch run names thumbnails); an image without one is left out and counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Text.h"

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
    std::string templateFolder;   // where the template lies (FindTemplateFolder)
    std::int32_t imagesPerPage = kDefaultImagesPerPage;
    std::string websiteTitle = kDefaultWebsiteTitle;
};

struct WebsiteResult {
    bool created = false;
    std::string siteFolder;
    StringList pages;  // full paths, the first page first
    std::int32_t imagesShown = 0;
    std::int32_t imagesWithoutThumbnail = 0;
    std::string error;  // what failed, when nothing or not everything was created
};

WebsiteResult GenerateWebsite(const WebsiteRequest& request);

// Generation from the template chooser's values: the template is looked for in the search
// folders (TemplateSearchFolders in the program); an empty name or one that is not found
// ends with the reason and creates nothing.
WebsiteResult CreateWebsite(const std::string& outputFolder, const std::string& thumbnailFolder,
                            const std::string& templateName, std::int32_t imagesPerPage,
                            const std::string& websiteTitle, const StringList& searchFolders);

// The text of the box shown at the end: on success, where the site is, how many images were
// left out for want of a thumbnail, and the question whether to show the site (Yes opens the
// first page); on failure, the reason.
std::string WebsiteOutcomeMessage(const WebsiteResult& result);

}  // namespace kelvara
