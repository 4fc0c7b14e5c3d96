/*
 * Builds the HTML of a photo gallery site one page at a time. PageFileName and PageNavigation give
 * each page its file name and its row of page links. GalleryPage collects four fragments for each
 * added image: full image tags, preload calls, thumbnail links that swap the big picture, and
 * popup links. Fill then puts these and the navigation line into a page pattern in one
 * left-to-right pass. All AddImage calls come before Fill, which only reads what they collected.
 */
#include "publishing/GalleryPage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "utilities/StringHelpers.h"

namespace kelvara {

// Holds kJsImages once; Fill replaces it with the page's preload calls, which create the photoN
// objects whose src changeImage copies into the big picture.
const std::string GalleryScript =
    "<script>\n"
    "function preload(imgObj,imgSrc) {\n"
    "\tif (document.images) {\n"
    "\t\teval(imgObj+' = new Image()')\n"
    "\t\teval(imgObj+'.src = \"'+imgSrc+'\"')\n"
    "\t}\n"
    "}\n"
    "function changeImage(layer,imgName,imgObj) {\n"
    "\tif (document.images) {\n"
    "\t\tif (document.layers && layer!=null) eval('document.'+layer+'.document.images[\"'+imgName+'\"].src = "
    "'+imgObj+'.src')\n"
    "\t\telse document.images[imgName].src = eval(imgObj+\".src\")\n"
    "\t}\n"
    "}\n"
    "\n"
    "lumo_js_images\n"
    "\n"
    "</script>\n";

namespace {

constexpr const char* kImagesFolder = "images";
constexpr const char* kThumbsFolder = "thumbs";

std::string ImageUrl(const std::string& folder, const std::string& name) {
    // Only the name is encoded and the fixed folder stays as it is, so "my pic.jpg" enters the
    // address as "my%20pic.jpg".
    return JoinUrl(folder, EncodeUrlSegment(name));
}

// A javascript: address is percent-decoded before its script runs, so an encoded file name
// inside one is encoded once more to reach the script as the address of the file.
std::string ForJavascriptAddress(const std::string& url) {
    std::string text;
    for (const char c : url) {
        // Only '%' changes: "images/a%20b.jpg" becomes "images/a%2520b.jpg", which one decoding
        // turns back into the encoded address.
        if (c == '%') {
            text += "%25";
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

std::string EncodeUrlSegment(const std::string& segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(segment.size());
    for (const char c : segment) {
        // Unsigned so that a byte of 0x80 or more shifts to an index of 0..15 into kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || std::strchr("-._~", c) != nullptr;
        // strchr also finds the string's terminating NUL, so a zero byte would count as
        // unreserved; the byte != 0 test sends it to %00 instead.
        if (unreserved && byte != 0) {
            encoded += c;
        } else {
            encoded += '%';
            // High nibble, then low nibble: a blank (0x20) gives %20 and '#' (0x23) gives %23.
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

std::string PageFileName(std::int32_t page) {
    return page == 1 ? std::string("index.htm") : Format("page%d.htm", page);
}

PageNavigation::PageNavigation(std::int32_t pageCount) {
    for (std::int32_t page = 1; page <= pageCount; ++page) {
        links_.push_back(Format("<a href=\"%s\">%d</a>", PageFileName(page).c_str(), page));
        underlined_.push_back(Format("<u>%d</u>", page));
    }
}

std::string PageNavigation::Line(std::int32_t page) const {
    const auto count = static_cast<std::int32_t>(links_.size());
    std::string line;
    // Room for each entry at the size of the last one, which has the longest number, plus a blank
    // each and 64 bytes for the two arrows.
    line.reserve(links_.empty() ? 0 : (links_.back().size() + 1) * links_.size() + 64);
    // Page 2 of 3 gives the << link to index.htm, 1 linked, 2 underlined, 3 linked, a blank, and
    // the >> link to page3.htm. Page 1 has no << link, and the last page ends with the blank.
    if (page > 1) line.append("<a href=\"").append(PageFileName(page - 1)).append("\">&lt;&lt;</a> ");
    for (std::int32_t other = 1; other <= count; ++other) {
        if (other > 1) line += ' ';
        line += other == page ? underlined_[other - 1] : links_[other - 1];
    }
    line += ' ';
    if (page < count) line.append("<a href=\"").append(PageFileName(page + 1)).append("\">&gt;&gt;</a>");
    return line;
}

std::string NavigationLine(std::int32_t page, std::int32_t pageCount) { return PageNavigation(pageCount).Line(page); }

GalleryPage::GalleryPage(std::int32_t number, std::string navigationLine, const std::string& websiteTitle)
    : number_(number), navigation_(std::move(navigationLine)), escapedTitle_(EscapeHtml(websiteTitle)) {}

void GalleryPage::AddImage(const std::string& imageName, const std::string& thumbnailName) {
    const std::string image = ImageUrl(kImagesFolder, imageName);
    const std::string thumbnail = ImageUrl(kThumbsFolder, thumbnailName);
    // photo0, photo1 and so on in call order; the same name ties each thumbnail link to the
    // preload that fills its object.
    const std::string variable = Format("photo%d", imageCount_++);
    // The first image added becomes the big picture that Fill names 'theimage', the one
    // changeImage swaps.
    if (firstImageUrl_.empty()) firstImageUrl_ = image;
    images_ += Format("<img src='%s' border=0>\n", image.c_str());
    preloads_ += Format("preload('%s','%s');\n", variable.c_str(), image.c_str());
    thumbs_ += Format("<a href=javascript:changeImage(null,'theimage','%s')><img src='%s' border=0></a>\n",
                      variable.c_str(), thumbnail.c_str());
    popups_ += Format("<a href=javascript:popitup('%s')><img src='%s' border=0></a>\n",
                      ForJavascriptAddress(image).c_str(), thumbnail.c_str());
}

std::string GalleryPage::Fill(const std::string& pattern) const {
    namespace Keyword = GalleryKeyword;
    std::string script = GalleryScript;
    // Works on a copy, so GalleryScript keeps its placeholder for the next page.
    script.replace(script.find(Keyword::kJsImages), std::strlen(Keyword::kJsImages), preloads_);
    // A page without images shows no big picture rather than an image with an empty address.
    const std::string bigImage =
        firstImageUrl_.empty() ? std::string()
                               : Format("<img src='%s' border=0 name='theimage'>", firstImageUrl_.c_str());
    // Longer placeholders before their prefixes: "lumo_images" before "lumo_image".
    const std::string titleTag = std::string(Keyword::kTitleTag) + escapedTitle_ + Format(" page%d", number_);
    // Both tags stay in their replacements: the title text follows <title>, and the script follows
    // </head>.
    const std::string headEnd = std::string(Keyword::kHeadEnd) + script;
    const std::array<std::pair<std::string_view, std::string_view>, 8> replacements = {{
        {Keyword::kTitleTag, titleTag},
        {Keyword::kImages, images_},
        {Keyword::kImage, bigImage},
        {Keyword::kThumbs, thumbs_},
        {Keyword::kPopupImages, popups_},
        {Keyword::kIndexes, navigation_},
        {Keyword::kTitle, escapedTitle_},
        {Keyword::kHeadEnd, headEnd},
    }};

    std::string page;
    page.reserve(pattern.size() + images_.size() + thumbs_.size() + popups_.size() + script.size());
    std::size_t copied = 0;
    // At each position the first entry of replacements that starts there wins, in array order. A
    // character that starts none only advances at and stays pending from copied.
    for (std::size_t at = 0; at < pattern.size();) {
        const auto match = std::find_if(replacements.begin(), replacements.end(), [&](const auto& entry) {
            return std::string_view(pattern).substr(at).starts_with(entry.first);
        });
        if (match == replacements.end()) {
            ++at;
            continue;
        }
        // Flushes the pending pattern text, adds the replacement and skips the placeholder: "a
        // lumo_title b" with title T gives "a T b".
        page.append(pattern, copied, at - copied).append(match->second);
        at += match->first.size();
        copied = at;
    }
    // The text after the last placeholder, or the whole pattern when none matched.
    return page.append(pattern, copied);
}

}  // namespace kelvara
