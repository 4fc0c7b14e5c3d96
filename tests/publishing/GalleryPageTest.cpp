/*
 * Checks the gallery page helpers: HTML escaping, percent-encoding of address segments, the
 * navigation line, page file names, and GalleryPage::Fill, which replaces the lumo_ placeholders
 * of a page pattern in one pass. Each Fill test builds a page from a page number, its navigation
 * line and a title, then adds images. AddImage takes an image name and then a thumbnail name. The
 * test fills kPattern with that page. The two local helpers let a test build the expected page by
 * slower ordered replacement and count what ended up in the result.
 */
#include "publishing/GalleryPage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kelvara {
namespace {

// Counts matches that may overlap, because the search resumes one byte after each match rather
// than after its end: "aa" in "aaa" counts 2.
std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Builds a new string from the pieces between matches, each followed by `to`. Searching resumes in
// the original after the match, so the inserted text is never searched again: replacing "a" by
// "aa" in "aba" gives "aabaa".
void ReplaceEvery(std::string& text, const std::string& from, const std::string& to) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(from, start)) != std::string::npos; start = found + from.size()) {
        result.append(text, start, found - start).append(to);
    }
    // The tail after the last match is appended. With no match at all, the result is the whole
    // text.
    text = result.append(text, start);
}

// Every placeholder, some twice, "lumo_images" beside its prefix.
const std::string kPattern =
    "<html><head><title>(site)</title></head>\n"
    "<body><h1>lumo_title</h1>lumo_indexes\n<div>lumo_image</div>\n<div>lumo_images</div>\n"
    "<div>lumo_thumbs</div>\n<div>lumo_popup_images</div>\nlumo_indexes</body></html>\n";

TEST(GalleryPageTest, TextsAreEscapedAndAddressSegmentsEncoded) {
    const std::vector<std::pair<std::string, std::string>> html = {
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"say \"cheese\" 'now'", "say &quot;cheese&quot; &#39;now&#39;"},
        {"Ünïcode stays", "Ünïcode stays"},
    };
    // The input is streamed into the failure message so a failing case names itself.
    for (const auto& [text, expected] : html) EXPECT_EQ(EscapeHtml(text), expected) << text;

    const std::vector<std::pair<std::string, std::string>> urls = {
        {"Plain-name_1.2~x.jpg", "Plain-name_1.2~x.jpg"},
        {"it's #1 at 50%.jpg", "it%27s%20%231%20at%2050%25.jpg"},
        {"a&b<c>\"d\".jpg", "a%26b%3Cc%3E%22d%22.jpg"},
        {"sub/dir\\x?.jpg", "sub%2Fdir%5Cx%3F.jpg"},
        {"\xC3\xA9t\xC3\xA9.jpg", "%C3%A9t%C3%A9.jpg"},
    };
    for (const auto& [segment, expected] : urls) EXPECT_EQ(EncodeUrlSegment(segment), expected) << segment;
}

// The current page is underlined and every other page is linked. << and >> appear only when a
// previous or next page exists. Page 1 is index.htm, and page n is pagen.htm.
TEST(GalleryPageTest, NavigationLinksNeighboursAndEveryPage) {
    EXPECT_EQ(NavigationLine(1, 1), "<u>1</u> ");
    EXPECT_EQ(NavigationLine(2, 3),
              "<a href=\"index.htm\">&lt;&lt;</a> <a href=\"index.htm\">1</a> <u>2</u> "
              "<a href=\"page3.htm\">3</a> <a href=\"page3.htm\">&gt;&gt;</a>");
    EXPECT_EQ(NavigationLine(3, 3),
              "<a href=\"page2.htm\">&lt;&lt;</a> <a href=\"index.htm\">1</a> <a href=\"page2.htm\">2</a> <u>3</u> ");
    EXPECT_EQ(PageFileName(1), "index.htm");
    EXPECT_EQ(PageFileName(12), "page12.htm");
}

// For ordinary names and titles the one pass gives what replacing the placeholders one after
// the other, in their order, gives.
TEST(GalleryPageTest, OnePassMatchesOrderedReplacementForOrdinaryInput) {
    GalleryPage page(2, NavigationLine(2, 3), "Summer 2024");
    page.AddImage("beach.jpg", "beach.jpg");
    page.AddImage("dunes.png", "dunes.jpg");

    // The expected script preloads each image by its image name, numbering them photo0, photo1 in
    // the order they were added.
    std::string script = GalleryScript;
    ReplaceEvery(script, "lumo_js_images",
                 "preload('photo0','images/beach.jpg');\npreload('photo1','images/dunes.png');\n");
    std::string expected = kPattern;
    // The title and " page2" go in after "<title>", ahead of the pattern's own "(site)".
    ReplaceEvery(expected, "<title>", "<title>Summer 2024 page2");
    // "lumo_images" must be replaced before "lumo_image", its prefix. The other order would leave
    // the big picture followed by a stray "s".
    ReplaceEvery(expected, "lumo_images", "<img src='images/beach.jpg' border=0>\n<img src='images/dunes.png' border=0>\n");
    ReplaceEvery(expected, "lumo_image", "<img src='images/beach.jpg' border=0 name='theimage'>");
    ReplaceEvery(expected, "lumo_thumbs",
                 "<a href=javascript:changeImage(null,'theimage','photo0')><img src='thumbs/beach.jpg' border=0></a>\n"
                 "<a href=javascript:changeImage(null,'theimage','photo1')><img src='thumbs/dunes.jpg' border=0></a>\n");
    ReplaceEvery(expected, "lumo_popup_images",
                 "<a href=javascript:popitup('images/beach.jpg')><img src='thumbs/beach.jpg' border=0></a>\n"
                 "<a href=javascript:popitup('images/dunes.png')><img src='thumbs/dunes.jpg' border=0></a>\n");
    ReplaceEvery(expected, "lumo_indexes", NavigationLine(2, 3));
    ReplaceEvery(expected, "lumo_title", "Summer 2024");
    // The script goes in right after "</head>", which is replaced last so its text is not searched
    // again.
    ReplaceEvery(expected, "</head>", "</head>" + script);

    // The one pass must give exactly what the ordered replacement built.
    EXPECT_EQ(page.Fill(kPattern), expected);
}

// Inserted text is never searched again: a title or a file name holding a placeholder or
// "</head>" appears once, escaped, and the script is inserted once.
TEST(GalleryPageTest, InsertedTextIsNotReplacedAgain) {
    // Fed through ordered replacement, this title would expand its placeholders and duplicate
    // "</head>" and "<title>".
    const std::string title = "lumo_images </head> <title> lumo_title";
    GalleryPage page(1, NavigationLine(1, 1), title);
    page.AddImage("lumo_thumbs.jpg", "lumo_indexes.jpg");
    const std::string filled = page.Fill(kPattern);

    // One of each means only the pattern's own tags are there: nothing inserted was searched
    // again.
    EXPECT_EQ(CountOf(filled, "<script>"), 1u);
    EXPECT_EQ(CountOf(filled, "</head>"), 1u);
    EXPECT_EQ(CountOf(filled, "<title>"), 1u);
    const std::string escaped = "lumo_images &lt;/head&gt; &lt;title&gt; lumo_title";
    // The title keeps its placeholder words literally, with only its angle brackets escaped.
    EXPECT_NE(filled.find("<title>" + escaped + " page1(site)</title>"), std::string::npos);
    EXPECT_NE(filled.find("<h1>" + escaped + "</h1>"), std::string::npos);
    // The image name holds only unreserved characters, so it appears unencoded, and its
    // "lumo_thumbs" is not replaced.
    EXPECT_NE(filled.find("<img src='images/lumo_thumbs.jpg' border=0>\n"), std::string::npos);
    EXPECT_NE(filled.find("<img src='thumbs/lumo_indexes.jpg' border=0>"), std::string::npos);
    EXPECT_NE(filled.find("preload('photo0','images/lumo_thumbs.jpg');"), std::string::npos);
}

// A file name cannot end an attribute or a script string; in a javascript: address, which
// the browser percent-decodes before running it, the encoding survives that decoding.
TEST(GalleryPageTest, FileNamesCannotBreakOutOfAddresses) {
    GalleryPage page(1, NavigationLine(1, 1), "t");
    page.AddImage("x') ;alert(1);('.jpg", "x'><script>.jpg");
    const std::string filled = page.Fill(kPattern);

    EXPECT_EQ(CountOf(filled, "alert(1)"), 0u);
    EXPECT_EQ(CountOf(filled, "<script>"), 1u);
    EXPECT_NE(filled.find("<img src='images/x%27%29%20%3Balert%281%29%3B%28%27.jpg' border=0 name='theimage'>"),
              std::string::npos);
    EXPECT_NE(filled.find("popitup('images/x%2527%2529%2520%253Balert%25281%2529%253B%2528%2527.jpg')"),
              std::string::npos);
    EXPECT_NE(filled.find("src='thumbs/x%27%3E%3Cscript%3E.jpg'"), std::string::npos);
}

TEST(GalleryPageTest, PageWithoutImagesHasNoBigPictureAndNoScriptWithoutHeadEnd) {
    const GalleryPage page(1, NavigationLine(1, 1), "Empty");
    const std::string filled = page.Fill(kPattern);
    EXPECT_EQ(filled.find("<img"), std::string::npos);
    EXPECT_NE(filled.find("<div></div>\n<div></div>\n<div></div>\n<div></div>"), std::string::npos);
    EXPECT_NE(filled.find("<u>1</u> </body>"), std::string::npos);

    EXPECT_EQ(page.Fill("<p>lumo_image</p>"), "<p></p>");
    EXPECT_EQ(page.Fill("<p>lumo_title lumo_js_images</p>"), "<p>Empty lumo_js_images</p>");
}

}  // namespace
}  // namespace kelvara
