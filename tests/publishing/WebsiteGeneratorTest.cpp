#include "publishing/WebsiteGenerator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Text.h"
#include "tests/support/TestSupport.h"
#include "utilities/FolderScanner.h"

namespace kelvara {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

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
        WriteFile(output_ + "/" + name, "image " + name);
        if (!thumbnail.empty()) WriteFile(thumbs_ + "/" + thumbnail, "thumbnail " + thumbnail);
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

    EXPECT_EQ(ReadFile(Site("images/img23.jpg")), "image img23.jpg");
    EXPECT_EQ(ReadFile(Site("thumbs/img23.jpg")), "thumbnail img23.jpg");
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
              "2 images without a thumbnail were left out.\n\nWould you like to see the website?");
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

    // A folder where the second page should be written.
    ASSERT_EQ(::mkdir(Site("").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Site("page2.htm").c_str(), 0755), 0);
    result = Generate(1);
    EXPECT_FALSE(result.created);
    EXPECT_EQ(result.pages, StringList{Site("index.htm")});
    EXPECT_NE(result.error.find("cannot write \"" + Site("page2.htm") + "\""), std::string::npos) << result.error;
    EXPECT_EQ(WebsiteOutcomeMessage(result).rfind("The website could not be created: cannot write", 0), 0u);
    ASSERT_EQ(::rmdir(Site("page2.htm").c_str()), 0);

    // A folder where a copy of an image should go.
    ASSERT_EQ(::mkdir(Site("images/p3.jpg").c_str(), 0755), 0);
    result = Generate(1);
    EXPECT_FALSE(result.created);
    EXPECT_NE(result.error.find("cannot copy \"" + output_ + "/p3.jpg\""), std::string::npos) << result.error;
    ASSERT_EQ(::rmdir(Site("images/p3.jpg").c_str()), 0);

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

// A second run overwrites what the first wrote; a copy that is already the source (a hard
// link) is left whole.
TEST_F(WebsiteGeneratorTest, RunningAgainOverwritesAndKeepsLinkedSources) {
    AddImage("a.jpg", "a.jpg");
    ASSERT_TRUE(Generate(10).created);
    WriteFile(output_ + "/a.jpg", "new image");
    ASSERT_TRUE(Generate(10).created);
    EXPECT_EQ(ReadFile(Site("images/a.jpg")), "new image");

    ASSERT_EQ(::unlink(Site("thumbs/a.jpg").c_str()), 0);
    ASSERT_EQ(::link((thumbs_ + "/a.jpg").c_str(), Site("thumbs/a.jpg").c_str()), 0);
    ASSERT_TRUE(Generate(10).created);
    EXPECT_EQ(ReadFile(thumbs_ + "/a.jpg"), "thumbnail a.jpg");
}

}  // namespace
}  // namespace kelvara
