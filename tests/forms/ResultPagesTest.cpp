/*
 * Pins the HTML of the results window's pages and the text helpers they are built from. Size text
 * switches from kilobytes to megabytes at a thousand and ignores the locale's decimal comma, and a
 * run's size is estimated from one sample. File URLs percent-encode each byte that could end or
 * change the address, while names in the markup are HTML-escaped. Sample pages show the sample,
 * its size and the estimate, with a TIFF note only in the form. Folder pages list the images of
 * one level by final extension and fall back to fixed texts when nothing is shown.
 */
#include "forms/ResultPages.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "forms/FormGlobals.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

// An image as the pages write it: the name, HTML-escaped by the caller, is its title.
std::string Tag(const std::string& url, const std::string& name) {
    // The name goes into alt and title unchanged, so callers pass it already escaped, as the pages
    // are expected to have done.
    return "<img src=\"" + url + "\" alt=\"" + name + "\" title=\"" + name + "\">";
}
// A folder page's image, captioned with its name.
std::string Figure(const std::string& url, const std::string& name) {
    return "<figure>" + Tag(url, name) + "<figcaption>" + name + "</figcaption></figure>";
}
// Every folder page starts with this head; the no-sample page does not, so it is compared with
// kNoSamplePage instead.
const std::string kFolderStart = std::string("<html>") + kPageHead + "<body>\n";

TEST(ResultPages, SizesAreKilobytesUpToAThousandThenMegabytes) {
    // Under a comma-decimal locale, output such as "2.5" shows the formatter ignores the locale's
    // decimal point.
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the test scripts generate " << test::kCommaDecimalLocale;
    const struct {
        double kilobytes;
        const char* text;
    } cases[] = {
        {0.0, "0 KBytes"},         {2.5, "2.5 KBytes"},        {123.4567, "123.457 KBytes"},
        {999.9, "999.9 KBytes"},   {1000.0, "1 MBytes"},       {10000.0, "10 MBytes"},
        {1234.5, "1.2345 MBytes"}, {2.5e6, "2500 MBytes"},
    };
    // Below 1000 the value stays in KBytes; from 1000 it is divided by 1000, so 1234.5 becomes
    // 1.2345 MBytes. Up to six significant digits are kept (123.4567 gives 123.457), and trailing
    // zeros are dropped.
    for (const auto& entry : cases) EXPECT_EQ(FormatKilobytes(entry.kilobytes), entry.text) << entry.kilobytes;

    const struct {
        std::optional<std::uint64_t> bytes;
        std::int64_t files;
        SampleEstimate expected;
    } estimates[] = {
        {250000, 40, {"250 KBytes", "10 MBytes", 40}},
        {1000000, 1, {"1 MBytes", "1 MBytes", 1}},
        {2500, 3, {"2.5 KBytes", "7.5 KBytes", 3}},
        {std::nullopt, 5, {"unknown size", "unknown size", 5}},
    };
    // The sample's bytes become KBytes, and the run estimate is that size times the file count:
    // 250000 bytes is 250 KBytes, and times 40 is 10000 KBytes, shown as 10 MBytes. Without a
    // size, both texts read "unknown size".
    for (const auto& entry : estimates) {
        EXPECT_EQ(EstimateRunSize(entry.bytes, entry.files), entry.expected) << entry.files;
    }
}

TEST(ResultPages, FileUrlsEncodeEveryByteThatCouldEndOrChangeTheAddress) {
    const struct {
        const char* path;
        const char* url;
    } cases[] = {
        {"/photos/a.jpg", "file:///photos/a.jpg"},
        {"/p/my photo.jpg", "file:///p/my%20photo.jpg"},
        {"/p/a\"b<c>&d#e?f%g.jpg", "file:///p/a%22b%3Cc%3E%26d%23e%3Ff%25g.jpg"},
        {"/p/caf\xC3\xA9/\xFF.jpg", "file:///p/caf%C3%A9/%FF.jpg"},  // bytes, UTF-8 or not
    };
    for (const auto& entry : cases) EXPECT_EQ(FileUrl(entry.path), entry.url) << entry.path;
    // A relative path is resolved against the current directory before it is encoded.
    EXPECT_EQ(FileUrl("rel/a.jpg"), FileUrl((std::filesystem::current_path() / "rel/a.jpg").string()));
    // All five characters that can change HTML meaning are escaped, the apostrophe as a numeric
    // reference.
    EXPECT_EQ(EscapeHtml("<b>\"Tom's\" & co</b>"), "&lt;b&gt;&quot;Tom&#39;s&quot; &amp; co&lt;/b&gt;");
}

TEST(ResultPages, SamplePageShowsTheSampleAndTheEstimate) {
    test::TempDir folder;
    const std::string input = folder / "in";
    std::filesystem::create_directories(input + "/out");
    std::filesystem::create_directories(input + "/sub");
    test::WriteFile(input + "/a.jpg", "x");
    test::WriteFile(input + "/b.png", "x");
    // The count is 3: every plain file directly in the input folder, of any type, while the out
    // and sub folders and the files inside them are left out.
    test::WriteFile(input + "/notes.txt", "x");  // every file of the folder counts
    test::WriteFile(input + "/sub/deep.jpg", "x");  // sub-folders do not
    const std::string sample = input + "/out/a \"<b>\" & #1?.jpg";
    // A 2500-byte sample gives 2.5 KBytes, and times the 3 files gives the "~7.5 KBytes resized"
    // expected below.
    test::WriteFile(sample, std::string(2500, 's'));

    const std::string page = SamplePage(sample, "640 x 480 pixels, quality = 75", input, PageHost::Form);
    // Only the part after the input folder is spelled out; each space, quote, angle bracket,
    // ampersand, hash and question mark is percent-encoded.
    const std::string url = FileUrl(input) + "/out/a%20%22%3Cb%3E%22%20%26%20%231%3F.jpg";
    EXPECT_EQ(page, std::string("<html>") + kPageHead +
                        "<body><b>2.5 KBytes, 640 x 480 pixels, quality = 75</b><br>3 files in directory "
                        "~7.5 KBytes resized<br><br>" +
                        Tag(url, "a &quot;&lt;b&gt;&quot; &amp; #1?.jpg") + "<br><br><a href=\"" + kProductSiteAddress + "\">" + kProductSiteText +
                        "</a>\n");
    // The raw name contains <b>", so not finding it proves the name in the page was escaped.
    EXPECT_EQ(page.find("<b>\""), std::string::npos);

    // The description is text, not markup.
    EXPECT_NE(BuildSamplePage(sample, "<i>big</i>", {}, PageHost::Dialog).find("&lt;i&gt;big&lt;/i&gt;"),
              std::string::npos);
    // Without a sample path the page is the fixed no-sample page, whatever the folder holds.
    EXPECT_EQ(SamplePage("", "", input, PageHost::Form), kNoSamplePage);
}

// The note appears only for the Form host, only for a final .tif or .tiff extension in any case,
// and never for a folder named like a TIFF or an extension that only starts with "tiff".
TEST(ResultPages, OnlyTheFormsSamplePageNotesATiffSample) {
    const SampleEstimate estimate{"1 KBytes", "2 KBytes", 2};
    const std::string note = "<b><center>This is a TIFF file.";
    const struct {
        const char* path;
        PageHost host;
        bool noted;
    } cases[] = {
        {"/p/out/a.tif", PageHost::Form, true},
        {"/p/out/A.TIFF", PageHost::Form, true},
        {"/p/out/a.tif", PageHost::Dialog, false},
        {"/p/x.tif/a.jpg", PageHost::Form, false},
        {"/p/out/a.tiffany", PageHost::Form, false},
    };
    for (const auto& entry : cases) {
        const std::string page = BuildSamplePage(entry.path, "d", estimate, entry.host);
        EXPECT_EQ(page.starts_with(note), entry.noted) << entry.path;
        // The note comes before the rest of the page; the same body follows whether or not it is
        // shown.
        EXPECT_NE(page.find("<body><b>1 KBytes, d</b><br>2 files in directory ~2 KBytes"), std::string::npos);
    }
}

TEST(ResultPages, FolderPageShowsTheImagesOfOneLevelByTheirFinalExtension) {
    test::TempDir folder;
    // The folder's own name ends in .gif and a subfolder ends in .jpg; neither is listed, and
    // nothing below the first level is read.
    const std::string album = folder / "album.gif";  // a folder name that looks like an image
    std::filesystem::create_directories(album + "/sub.jpg");
    // Only the final extension counts, in any case: x.gif.txt and y.jpg.bak are skipped, and
    // .JPEG, .Png and .TIF are kept.
    for (const char* name : {"A.JPEG", "b.jpeg", "c.Png", "d.gif", "e.TIF", "notes.txt", "x.gif.txt", "y.jpg.bak"}) {
        test::WriteFile(album + "/" + name, "x");
    }
    test::WriteFile(album + "/sub.jpg/deep.jpg", "x");
    const std::string base = FileUrl(album) + "/";

    const std::string images = Figure(base + "A.JPEG", "A.JPEG") + "\n" + Figure(base + "b.jpeg", "b.jpeg") + "\n" +
                               Figure(base + "c.Png", "c.Png") + "\n" + Figure(base + "d.gif", "d.gif") + "\n";
    // In Form mode the TIFF note opens the page and the TIFF image is listed.
    EXPECT_EQ(FolderPage(album, PageHost::Form),
              kFolderStart +
                  "<b><center>This directory contains TIFF files. InternetExplorer may not display TIFF "
                  "files correctly because they are used for large images that are inefficient to send over the "
                  "internet.</center></b><br><br>" +
                  images + Figure(base + "e.TIF", "e.TIF") + "\n");
    // In Dialog mode the TIFF image and the note are both left out, and a trailing slash on the
    // folder gives the same addresses.
    EXPECT_EQ(FolderPage(album + "/", PageHost::Dialog), kFolderStart + images);
}

TEST(ResultPages, FolderPageEscapesNamesAndSaysWhenNothingIsShown) {
    test::TempDir folder;
    test::WriteFile(folder / "q\"><script>&#?.jpg", "x");
    const std::string page = FolderPage(folder.Path(), PageHost::Form);
    // The same name is percent-encoded in the address but only HTML-escaped in the caption, where
    // # and ? stay as they are.
    EXPECT_EQ(page, kFolderStart +
                        Figure(FileUrl(folder.Path()) + "/q%22%3E%3Cscript%3E%26%23%3F.jpg",
                               "q&quot;&gt;&lt;script&gt;&amp;#?.jpg") +
                        "\n");

    const struct {
        const char* name;
        StringList files;
        PageHost host;
        std::string page;
    } cases[] = {
        {"no image", {"/p/notes.txt"}, PageHost::Form,
         kFolderStart + "<br><br><center>No image files were found in directory.</center>"},
        {"a TIFF only, Dialog mode", {"/p/a.tif"}, PageHost::Dialog,
         kFolderStart + "<br><br><center>No image files were found in directory.</center>"},
        {"no file at all", {}, PageHost::Form, kNoSamplePage},
    };
    // A list without any image, or with only a TIFF in Dialog mode, gives the "No image files"
    // page; an empty list gives the no-sample page.
    for (const auto& entry : cases) EXPECT_EQ(BuildFolderPage(entry.files, entry.host), entry.page) << entry.name;

    test::TempDir empty;
    // An empty folder and a folder that does not exist both give the no-sample page rather than an
    // error.
    EXPECT_EQ(FolderPage(empty.Path(), PageHost::Form), kNoSamplePage);
    EXPECT_EQ(FolderPage(empty / "missing", PageHost::Dialog), kNoSamplePage);
}

}  // namespace
}  // namespace kelvara
