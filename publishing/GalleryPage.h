// One page of a photo website: the HTML fragments made from the page's images and the one
// pass that puts them into the template's page pattern.
//
// Everything taken from outside (file names, the website title) is made inert before it is
// inserted: texts are HTML-escaped, and every file name in an address is percent-encoded, so
// a name with a quote, a blank, '#' or '%' still links to its file and cannot end an
// attribute or a script string.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Text.h"
#include "utilities/StringHelpers.h"

namespace kelvara {

// The placeholders of a page pattern, in the order they are tried: a longer one before its prefix.
namespace GalleryKeyword {
inline constexpr const char* kTitleTag = "<title>";
inline constexpr const char* kImages = "lumo_images";
inline constexpr const char* kImage = "lumo_image";
inline constexpr const char* kThumbs = "lumo_thumbs";
inline constexpr const char* kPopupImages = "lumo_popup_images";
inline constexpr const char* kIndexes = "lumo_indexes";
inline constexpr const char* kTitle = "lumo_title";
inline constexpr const char* kHeadEnd = "</head>";
// The placeholder inside the gallery script, filled with the page's preload list.
inline constexpr const char* kJsImages = "lumo_js_images";
}  // namespace GalleryKeyword

// The script every page gets before "</head>": image preloading and the image swap the
// thumbnail links call. It holds the placeholder GalleryKeyword::kJsImages.
extern const std::string GalleryScript;

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex), '/' included.
std::string EncodeUrlSegment(const std::string& segment);

// "index.htm" for page 1, else "page" + number + ".htm".
std::string PageFileName(std::int32_t page);
// The navigation lines of a site of `pageCount` pages. Every line names every page, so the
// links are made once and each line is put together from them.
class PageNavigation {
public:
    explicit PageNavigation(std::int32_t pageCount);
    // The line of page `page`: the "<<" link, the page numbers (the current one underlined,
    // the others linked) and the ">>" link.
    std::string Line(std::int32_t page) const;

private:
    StringList links_;       // "<a href=...>q</a>" of page q at index q - 1
    StringList underlined_;  // "<u>q</u>"
};

std::string NavigationLine(std::int32_t page, std::int32_t pageCount);

// The fragments of one page, built image by image.
class GalleryPage {
public:
    GalleryPage(std::int32_t number, std::string navigationLine, const std::string& websiteTitle);

    // Adds an image by the bare names of its file in "images" and its thumbnail in "thumbs".
    void AddImage(const std::string& imageName, const std::string& thumbnailName);

    // The page: the pattern with every placeholder replaced in one pass over the pattern, so
    // inserted text is never searched for placeholders again. For ordinary input this gives
    // what replacing the placeholders one after the other gives.
    std::string Fill(const std::string& pattern) const;

private:
    std::int32_t number_;
    std::string navigation_;
    std::string escapedTitle_;
    std::int32_t imageCount_ = 0;
    std::string firstImageUrl_;
    std::string images_;
    std::string thumbs_;
    std::string popups_;
    std::string preloads_;
};

}  // namespace kelvara
