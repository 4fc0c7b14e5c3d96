#include "publishing/WebsiteGenerator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <stop_token>

#include "platform/Text.h"
#include "tests/publishing/JpegTestPhotos.h"
#include "tests/publishing/PublishingTestSupport.h"
#include "tests/support/TestSupport.h"
#include "utilities/FolderScanner.h"

namespace kelvara {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A small JPEG followed by `tag`: a picture to the publishing rule and to a browser (which
// read up to its end), whose copies can still be told apart.
std::string TaggedPhoto(const std::string& tag) {
    static const std::string photo = test::EncodedPhoto(test::QuarteredPhoto(16, 12));
    return photo + tag;
}

constexpr const char* kPattern =
    "<html><head><title></title></head><body>\n<nav>lumo_indexes</nav>\n<div>lumo_popup_images</div>\n</body></html>\n";

// An output folder, its thumbnail folder and a template "my_site" with a style sheet and a
// subfolder that is not part of the site.
class WebsiteGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(output_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(thumbs_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(template_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((template_ + "/drafts").c_str(), 0755), 0);
        WriteFile(template_ + "/index.htm", kPattern);
        WriteFile(template_ + "/style.css", "body { margin: 0; }\n");
        WriteFile(template_ + "/drafts/old.htm", "old");
    }

    void AddImage(const std::string& name, const std::string& thumbnail) {
        WriteFile(output_ + "/" + name, TaggedPhoto("image " + name));
        if (!thumbnail.empty()) WriteFile(thumbs_ + "/" + thumbnail, TaggedPhoto("thumbnail " + thumbnail));
    }

    WebsiteResult Generate(std::int32_t perPage) {
        WebsiteRequest request;
        request.outputFolder = output_;
        request.thumbnailFolder = thumbs_;
        request.templateName = "my_site";
        request.templateFolder = template_;
        request.imagesPerPage = perPage;
        return GenerateWebsite(request);
    }

    std::string Site(const std::string& name) const { return output_ + "/my_site/" + name; }

    // The images a page shows, by their popup links.
    StringList ShownImages(const std::string& page) const {
        const std::string text = ReadFile(Site(page));
        const std::string link = "popitup('images/";
        StringList names;
        for (std::size_t at = text.find(link); at != std::string::npos; at = text.find(link, at + 1)) {
            const std::size_t start = at + link.size();
            names.push_back(text.substr(start, text.find('\'', start) - start));
        }
        return names;
    }

    TempDir temp_;
    std::string output_ = temp_ / "out";
    std::string thumbs_ = temp_ / "thumbs";
    std::string template_ = temp_ / "my_site";
};

TEST_F(WebsiteGeneratorTest, TwentyThreeImagesAtTenPerPageMakeThreeLinkedPages) {
    for (int i = 1; i <= 23; ++i) AddImage(Format("img%02d.jpg", i), Format("img%02d.jpg", i));

    const WebsiteResult result = Generate(10);

    ASSERT_TRUE(result.created) << result.error;
    EXPECT_EQ(result.pages, (StringList{Site("index.htm"), Site("page2.htm"), Site("page3.htm")}));
    EXPECT_EQ(result.imagesShown, 23);
    EXPECT_FALSE(FileExists(Site("page4.htm")));
    EXPECT_EQ(ShownImages("index.htm").front(), "img01.jpg");
    EXPECT_EQ(ShownImages("index.htm").size(), 10u);
    EXPECT_EQ(ShownImages("page2.htm").front(), "img11.jpg");
    EXPECT_EQ(ShownImages("page2.htm").size(), 10u);
    EXPECT_EQ(ShownImages("page3.htm"), (StringList{"img21.jpg", "img22.jpg", "img23.jpg"}));

    const std::string last = ReadFile(Site("page3.htm"));
    EXPECT_NE(last.find("<a href=\"page2.htm\">&lt;&lt;</a> <a href=\"index.htm\">1</a> "
                        "<a href=\"page2.htm\">2</a> <u>3</u> </nav>"),
              std::string::npos);
    EXPECT_EQ(last.find("&gt;&gt;"), std::string::npos);
    EXPECT_NE(ReadFile(Site("index.htm")).find("<a href=\"page2.htm\">&gt;&gt;</a>"), std::string::npos);
    // Pages are written with CR LF line ends.
    EXPECT_NE(last.find("<title>My Photo Website page3</title></head><script>\r\n"), std::string::npos);

    EXPECT_EQ(ReadFile(Site("images/img23.jpg")), TaggedPhoto("image img23.jpg"));
    EXPECT_EQ(ReadFile(Site("thumbs/img23.jpg")), TaggedPhoto("thumbnail img23.jpg"));
    EXPECT_EQ(ReadFile(Site("style.css")), "body { margin: 0; }\n");
    EXPECT_FALSE(FileExists(Site("drafts")));
}

// The thumbnail of an image has its base name (the name before the first '.', or without its
// extension when that leaves nothing), as the batch run writes it; a thumbnail whose name
// merely begins with it belongs to another image.
TEST_F(WebsiteGeneratorTest, ImagesArePairedWithTheThumbnailOfTheirOwnBaseName) {
    struct Case {
        StringList thumbnails;
        std::string expected;  // "" when the image is left out
    };
    const std::vector<Case> cases = {
        {{"a-b.jpg", "a.jpg"}, "a.jpg"},
        {{"ab.jpg", "a.bmp"}, "a.bmp"},
        {{"a-b.jpg", "ab.jpg", "a_1.jpg"}, ""},
        {{"a.jpg", "a.bmp"}, "a.jpg"},  // the first listed
    };
    for (const Case& c : cases) {
        std::int32_t withoutThumbnail = -1;
        const auto paired = PairWithThumbnails({"a.jpg"}, c.thumbnails, withoutThumbnail);
        if (c.expected.empty()) {
            EXPECT_TRUE(paired.empty()) << c.thumbnails.front();
            EXPECT_EQ(withoutThumbnail, 1);
        } else {
            ASSERT_EQ(paired.size(), 1u);
            EXPECT_EQ(paired[0].thumbnail, c.expected);
            EXPECT_EQ(withoutThumbnail, 0);
        }
    }
    // Names that begin with '.' each keep a thumbnail of their own.
    std::int32_t withoutThumbnail = -1;
    const auto dotted = PairWithThumbnails({".sea.png", ".beach.jpg"}, {".beach.jpg", ".sea.jpg"}, withoutThumbnail);
    ASSERT_EQ(dotted.size(), 2u);
    EXPECT_EQ(dotted[0].thumbnail, ".sea.jpg");
    EXPECT_EQ(dotted[1].thumbnail, ".beach.jpg");
}

TEST_F(WebsiteGeneratorTest, ImagesWithoutThumbnailAreLeftOutCountedAndMakeNoEmptyPages) {
    AddImage("a.jpg", "a-b.jpg");
    AddImage("a-b.jpg", "");
    AddImage("c.png", "c.jpg");
    AddImage("d.jpeg", "d.jpg");  // not a website image type
    AddImage("e.gif", "e.jpg");
    AddImage("f.jpg", "");
    AddImage("g.tif", "g.jpg");   // what a run writes in TIFF: named, not silently missing
    AddImage("notes", "");

    const WebsiteResult result = Generate(3);

    // Five website images, three shown: one page, not one for every image listed.
    ASSERT_TRUE(result.created) << result.error;
    EXPECT_EQ(result.pages.size(), 1u);
    EXPECT_EQ(ShownImages("index.htm"), (StringList{"a-b.jpg", "c.png", "e.gif"}));
    EXPECT_NE(ReadFile(Site("index.htm")).find("popitup('images/a-b.jpg')><img src='thumbs/a-b.jpg'"),
              std::string::npos);
    EXPECT_EQ(result.imagesShown, 3);
    EXPECT_EQ(result.imagesWithoutThumbnail, 2);
    EXPECT_FALSE(FileExists(Site("images/a.jpg")));
    EXPECT_EQ(WebsiteOutcomeMessage(result),
              "Your website was created in the output directory '" + output_ + "/my_site'.\n\n"
              "2 images without a thumbnail were left out.\n\n"
              "Left out, they would not show on the site:\n"
              "d.jpeg: a .jpeg file: the website takes only .jpg, .bmp, .png and .gif files\n"
              "g.tif: a .tif file: the website takes only .jpg, .bmp, .png and .gif files\n"
              "notes: no image extension: the website takes only .jpg, .bmp, .png and .gif files\n\n"
              "Would you like to see the website?");
    EXPECT_EQ(result.leftOut.size(), 3u);
}

TEST_F(WebsiteGeneratorTest, ImagesPerPageIsKeptBetweenOneAndAThousand) {
    EXPECT_EQ(ClampImagesPerPage(0), 1);
    EXPECT_EQ(ClampImagesPerPage(-7), 1);
    EXPECT_EQ(ClampImagesPerPage(1000), 1000);
    EXPECT_EQ(ClampImagesPerPage(1001), 1000);

    for (const char* name : {"x.jpg", "y.jpg", "z.jpg"}) AddImage(name, name);
    const WebsiteResult result = Generate(0);
    ASSERT_TRUE(result.created) << result.error;
    EXPECT_EQ(result.pages.size(), 3u);
    EXPECT_EQ(ShownImages("page3.htm"), StringList{"z.jpg"});
}

TEST_F(WebsiteGeneratorTest, EmptyOutputFolderGivesOnePageAndTheSimpleMessage) {
    const WebsiteResult result = Generate(10);
    ASSERT_TRUE(result.created) << result.error;
    EXPECT_EQ(result.pages, StringList{Site("index.htm")});
    EXPECT_NE(ReadFile(Site("index.htm")).find("<nav><u>1</u> </nav>"), std::string::npos);
    EXPECT_EQ(WebsiteOutcomeMessage(result), "Your website was created in the output directory '" + output_ +
                                                 "/my_site'.\n\nWould you like to see the website?");
}

// Every failure ends the run with a reason naming what failed; a template without its page
// pattern creates nothing at all.
TEST_F(WebsiteGeneratorTest, FailuresAreReportedNotAnnouncedAsSuccess) {
    for (int i = 1; i <= 3; ++i) AddImage(Format("p%d.jpg", i), Format("p%d.jpg", i));

    ASSERT_EQ(::unlink((template_ + "/index.htm").c_str()), 0);
    WebsiteResult result = Generate(1);
    EXPECT_FALSE(result.created);
    EXPECT_NE(result.error.find(template_ + "/index.htm"), std::string::npos) << result.error;
    EXPECT_FALSE(FileExists(Site("")));
    WriteFile(template_ + "/index.htm", kPattern);

    // A folder where the second page should be written: nothing of the site is put in place.
    ASSERT_EQ(::mkdir(Site("").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Site("page2.htm").c_str(), 0755), 0);
    result = Generate(1);
    EXPECT_FALSE(result.created);
    EXPECT_TRUE(result.pages.empty());
    EXPECT_NE(result.error.find("cannot write \"" + Site("page2.htm") + "\""), std::string::npos) << result.error;
    EXPECT_EQ(WebsiteOutcomeMessage(result).rfind("The website could not be created: cannot write", 0), 0u);
    EXPECT_EQ(test::FolderEntries(Site("")), StringList{"page2.htm"});
    ASSERT_EQ(::rmdir(Site("page2.htm").c_str()), 0);

    // A folder where a copy of an image should go.
    ASSERT_EQ(::mkdir(Site("images").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Site("images/p3.jpg").c_str(), 0755), 0);
    result = Generate(1);
    EXPECT_FALSE(result.created);
    EXPECT_NE(result.error.find("cannot write \"" + Site("images/p3.jpg") + "\""), std::string::npos) << result.error;
    EXPECT_EQ(test::FolderEntries(Site("")), StringList{"images"});
    ASSERT_EQ(::rmdir(Site("images/p3.jpg").c_str()), 0);
    // An image that cannot be read.
    ASSERT_EQ(::chmod((output_ + "/p2.jpg").c_str(), 0), 0);
    if (::access((output_ + "/p2.jpg").c_str(), R_OK) != 0) {  // root reads it anyway
        result = Generate(1);
        EXPECT_TRUE(result.created);
        ASSERT_EQ(result.leftOut.size(), 1u);
        EXPECT_EQ(result.leftOut[0].reason, "cannot be opened: Permission denied");
    }
    ASSERT_EQ(::chmod((output_ + "/p2.jpg").c_str(), 0644), 0);

    // An output folder that does not exist cannot hold the site.
    WebsiteRequest request;
    request.outputFolder = temp_ / "missing";
    request.thumbnailFolder = thumbs_;
    request.templateName = "my_site";
    request.templateFolder = template_;
    result = GenerateWebsite(request);
    EXPECT_FALSE(result.created);
    EXPECT_NE(result.error.find("cannot create the folder \"" + request.outputFolder + "/my_site\""),
              std::string::npos)
        << result.error;

    EXPECT_TRUE(Generate(1).created);
}

TEST_F(WebsiteGeneratorTest, CreateWebsiteNeedsATemplateThatIsFound) {
    AddImage("a.jpg", "a.jpg");
    const StringList search = {temp_ / "nowhere", temp_.Path()};

    WebsiteResult result = CreateWebsite(output_, thumbs_, "", 10, "t", search);
    EXPECT_FALSE(result.created);
    EXPECT_EQ(WebsiteOutcomeMessage(result), "You need to select a template to generate a website.");
    for (const char* name : {"other_site", "..", "my_site/../my_site"}) {
        result = CreateWebsite(output_, thumbs_, name, 10, "t", search);
        EXPECT_FALSE(result.created) << name;
        EXPECT_NE(result.error.find("was not found"), std::string::npos) << result.error;
    }
    EXPECT_FALSE(FileExists(Site("")));

    result = CreateWebsite(output_, thumbs_, "my_site", 10, "Holiday & <friends>", search);
    ASSERT_TRUE(result.created) << result.error;
    EXPECT_NE(ReadFile(Site("index.htm")).find("<title>Holiday &amp; &lt;friends&gt; page1</title>"), std::string::npos);
}

// A second run overwrites what the first wrote and keeps what it does not name; a copy that
// is already the source (a hard link) is left whole.
TEST_F(WebsiteGeneratorTest, RunningAgainOverwritesAndKeepsLinkedSources) {
    AddImage("a.jpg", "a.jpg");
    AddImage("b.jpg", "b.jpg");
    ASSERT_TRUE(Generate(10).created);
    WriteFile(Site("about.htm"), "the user's own page");
    WriteFile(output_ + "/a.jpg", TaggedPhoto("new image"));
    ASSERT_EQ(::unlink((output_ + "/b.jpg").c_str()), 0);
    ASSERT_TRUE(Generate(10).created);
    EXPECT_EQ(ReadFile(Site("images/a.jpg")), TaggedPhoto("new image"));
    EXPECT_EQ(ReadFile(Site("about.htm")), "the user's own page");
    EXPECT_EQ(ReadFile(Site("images/b.jpg")), TaggedPhoto("image b.jpg"));

    ASSERT_EQ(::unlink(Site("thumbs/a.jpg").c_str()), 0);
    ASSERT_EQ(::link((thumbs_ + "/a.jpg").c_str(), Site("thumbs/a.jpg").c_str()), 0);
    ASSERT_TRUE(Generate(10).created);
    EXPECT_EQ(ReadFile(thumbs_ + "/a.jpg"), TaggedPhoto("thumbnail a.jpg"));
}

// What a site shows is what the packages would take and the upload can send: the bytes decide
// (a PNG named .jpg and a JPEG named .png are shown), and an image whose file, or thumbnail,
// holds no picture, or whose name the upload refuses, is left out and named, never linked.
TEST_F(WebsiteGeneratorTest, ImagesNoPictureCanBeReadFromOrThatUploadCannotSendAreLeftOutAndNamed) {
    const std::string jpeg = TaggedPhoto("");
    const QImage blue(16, 12, QImage::Format_RGB32);
    const std::string png = test::EncodedPhoto(blue, "PNG");
    // A TIFF file's header (little-endian, its first directory right after it) and a little more.
    const std::string tiff("II*\0\x08\0\0\0\x01\0\0\x01\x03\0\x01\0\0\0\x08\0\0\0", 22);
    // The upload's rule: a name holding any control character fails alone there, so the site
    // leaves it out rather than link what would not arrive.
    const char* const kNoControlCharacters =
        "its name holds a control character (such as a tab or a line break), which the FTP upload cannot send";
    // A template file under such a name is left out the same way.
    WriteFile(template_ + "/tab\tstyle.css", "p {}");
    const struct {
        const char* name;
        std::string image;
        std::string thumbnail;
        const char* reason;  // "" when the image is shown
    } cases[] = {
        {"a-cut.jpg", jpeg.substr(0, jpeg.size() - 30), jpeg, ""},  // a browser shows what arrived
        {"b-empty.jpg", "", jpeg, "empty file"},
        {"c-jpeg.png", jpeg, jpeg, ""},
        {"d-escape\x1b.jpg", jpeg, jpeg, kNoControlCharacters},
        {"d-line\nbreak.jpg", jpeg, jpeg, kNoControlCharacters},
        {"d-next-line\xc2\x85.jpg", jpeg, jpeg, kNoControlCharacters},  // U+0085, a C1 control
        {"d-tab\tname.jpg", jpeg, jpeg, kNoControlCharacters},
        {"e-note.jpg", "a note under a photo's name", jpeg, "not a picture"},
        {"f-png.jpg", png, png, ""},
        {"g-thumbless.jpg", jpeg, "", "its thumbnail: empty file"},
        {"h-tiff.jpg", tiff, jpeg, "a TIFF file, which web browsers do not show"},
        {"i-header.jpg", jpeg.substr(0, 100), jpeg, "cut short or damaged before its picture begins"},
    };
    StringList shown;
    std::vector<LeftOutPhoto> leftOut;
    for (const auto& item : cases) {
        WriteFile(output_ + "/" + item.name, item.image);
        WriteFile(thumbs_ + "/" + item.name, item.thumbnail);
        if (*item.reason == '\0') {
            shown.push_back(item.name);
        } else {
            leftOut.push_back({output_ + "/" + item.name, item.reason});
        }
    }

    leftOut.push_back({template_ + "/tab\tstyle.css", kNoControlCharacters});

    const WebsiteResult result = Generate(20);
    ASSERT_TRUE(result.created) << result.error;
    EXPECT_EQ(ShownImages("index.htm"), shown);
    EXPECT_FALSE(std::filesystem::exists(Site("tab\tstyle.css")));
    EXPECT_TRUE(std::filesystem::exists(Site("style.css")));
    ASSERT_EQ(result.leftOut.size(), leftOut.size());
    for (std::size_t i = 0; i < leftOut.size(); ++i) {
        EXPECT_EQ(result.leftOut[i].path, leftOut[i].path);
        EXPECT_EQ(result.leftOut[i].reason, leftOut[i].reason) << leftOut[i].path;
    }
    EXPECT_EQ(test::FolderEntries(Site("images")), shown);
    EXPECT_EQ(test::FolderEntries(Site("thumbs")), shown);
    const std::string message = WebsiteOutcomeMessage(result);
    EXPECT_NE(message.find("Left out, they would not show on the site:\nb-empty.jpg: empty file\n"
                           "d-escape\\x1b.jpg: " + std::string(kNoControlCharacters) + "\nd-line\\nbreak.jpg: "),
              std::string::npos)
        << message;
}

// A stop, wherever it comes, leaves the output folder as it was: no site, no staged folder,
// and an earlier site of the template whole.
TEST_F(WebsiteGeneratorTest, AStoppedGenerationWritesNothingAndLeavesAnEarlierSiteAsItWas) {
    for (int i = 1; i <= 4; ++i) AddImage(Format("p%d.jpg", i), Format("p%d.jpg", i));
    const StringList outputBefore = test::FolderEntries(output_);
    for (const std::size_t stopAfter : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        for (const bool earlierSite : {false, true}) {
            SCOPED_TRACE(Format("stopped after %zu images%s", stopAfter, earlierSite ? ", over an earlier site" : ""));
            std::error_code ignored;
            std::filesystem::remove_all(Site(""), ignored);
            if (earlierSite) {
                ASSERT_TRUE(Generate(1).created);
            }
            const StringList siteBefore = earlierSite ? test::FolderEntries(Site("")) : StringList{};
            const std::string firstPage = earlierSite ? ReadFile(Site("index.htm")) : "";
            WriteFile(output_ + "/p1.jpg", TaggedPhoto("changed"));

            std::stop_source stop;
            if (stopAfter == 0) stop.request_stop();
            WebsiteRequest request;
            request.outputFolder = output_;
            request.thumbnailFolder = thumbs_;
            request.templateName = "my_site";
            request.templateFolder = template_;
            request.imagesPerPage = 2;
            request.stop = stop.get_token();
            request.progress = [&](std::size_t copied, std::size_t) {
                if (copied == stopAfter) stop.request_stop();
            };
            const WebsiteResult result = GenerateWebsite(request);
            EXPECT_TRUE(result.stopped);
            EXPECT_FALSE(result.created);
            EXPECT_TRUE(result.pages.empty());
            EXPECT_EQ(WebsiteOutcomeMessage(result),
                      "The website was stopped before it was complete: nothing was written to the output directory.");
            StringList expected = outputBefore;
            if (earlierSite) {
                expected.push_back("my_site");
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(test::FolderEntries(Site("")), siteBefore);
                EXPECT_EQ(ReadFile(Site("index.htm")), firstPage);
                EXPECT_EQ(ReadFile(Site("images/p1.jpg")), TaggedPhoto("image p1.jpg"));
            }
            EXPECT_EQ(test::FolderEntries(output_), expected);
            WriteFile(output_ + "/p1.jpg", TaggedPhoto("image p1.jpg"));
        }
    }
}

}  // namespace
}  // namespace kelvara
