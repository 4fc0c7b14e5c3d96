// The results window on the real browser engine, on a display (these tests run through
// tests/support/run-on-display.sh). What a page shows is read with scripts (PageScript.h).
#include "controls/ResultsDialog.h"
#include "controls/WebEngineHtmlView.h"
#include "forms/ResultPages.h"

#include "tests/controls/web/PageScript.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestSupport.h"
#include "utilities/ui/ShellHelpers.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvara::test {
namespace {

// The initializer runs during static initialization of this file, before main and so before any
// test makes the application; the flag itself is never read.
[[maybe_unused]] const bool registered = RegisterBeforeApplication(RegisterHtmlViewScheme);

// Null when the dialog has no browser yet (Browser() is still null before the first show) or when
// it is not the engine's view, since a dynamic_cast of a null or other pointer gives null.
WebEngineHtmlView* EngineOf(const ResultsDialog& dialog) { return dynamic_cast<WebEngineHtmlView*>(dialog.Browser()); }

::testing::AssertionResult Loaded(const ResultsDialog& dialog) {
    // Returned as an AssertionResult so ASSERT_TRUE(Loaded(...)) prints which of the three steps
    // failed.
    WebEngineHtmlView* view = EngineOf(dialog);
    if (view == nullptr) return ::testing::AssertionFailure() << "no browser engine view";
    // Finished and succeeded are separate: a page can finish loading and still have failed, which
    // the next check catches.
    if (!QTest::qWaitFor([view] { return view->LoadFinished(); }, kPageTimeoutMs)) {
        return ::testing::AssertionFailure() << "the page did not finish loading";
    }
    if (!view->LoadSucceeded()) return ::testing::AssertionFailure() << "the page failed to load";
    return ::testing::AssertionSuccess();
}

// Dereferences the engine view unchecked, so each test calls it only after Loaded has passed,
// which proves the view exists.
QVariant Evaluate(const ResultsDialog& dialog, const QString& script) { return RunPageScript(*EngineOf(dialog)->Page(), script); }

// A document without a body answers '' rather than throwing, so the result is an empty QString.
QString BodyText(const ResultsDialog& dialog) { return Evaluate(dialog, QStringLiteral("document.body ? document.body.textContent : ''")).toString(); }

// Returns the path unchanged so a call can sit inside an initializer, as in the tests below.
std::string WritePicture(const std::string& path, int width, int height, const char* format) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    // Written by its bytes: a name that is not UTF-8 does not survive a QString.
    QByteArray bytes;
    // The image is encoded into memory first and then written through WriteFile, which takes the
    // std::string path as bytes.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a
    // value; the failure is recorded and the path still comes back.
    EXPECT_TRUE(picture.save(&buffer, format)) << path;
    WriteFile(path, bytes.toStdString());
    return path;
}

// Gives the encoded form of the file's URL, so special characters in a name reach the page escaped
// rather than raw.
std::string FileUrlText(const std::string& path) { return LocalFileUrl(path).toEncoded().toStdString(); }

// The number of images of the page, and how many of them decoded.
std::pair<int, int> ImagesAndDecoded(const ResultsDialog& dialog) {
    const QVariantList counts = Evaluate(dialog, QStringLiteral(
        "[document.images.length,"
        " Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0).length]")).toList();
    // A timed-out script gives an empty QVariant and so an empty list; {-1, -1} then fails every
    // comparison with a real count.
    if (counts.size() != 2) return {-1, -1};
    return {counts[0].toInt(), counts[1].toInt()};
}

class ResultsDialogWebTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each test writes into a folder of its own.
    TempDir folder;
};

// The text is given while Browser() is still null, so the dialog must keep it and load it once
// shown.
TEST_F(ResultsDialogWebTest, TextGivenBeforeTheWindowIsShownAppearsWithItsImage) {
    const std::string photo = WritePicture(folder / "sample.jpg", 64, 48, "JPEG");
    ResultsDialog dialog;
    dialog.ShowHtml("<html><body><b>Sample, 64 x 48 pixels</b><br><img src=\"" + photo + "\">");
    EXPECT_EQ(dialog.Browser(), nullptr);
    dialog.show();
    ASSERT_TRUE(Loaded(dialog));
    EXPECT_EQ(BodyText(dialog), QStringLiteral("Sample, 64 x 48 pixels"));
    // A plain local path, as the pages write them, resolves against the disk.
    EXPECT_EQ(Evaluate(dialog, QStringLiteral("document.images[0].naturalWidth")).toInt(), 64);
}

// Two pages are given with no wait between them; only the second may be left showing after the
// load.
TEST_F(ResultsDialogWebTest, OnlyTheLastOfQuickPagesIsShownAndAnEmptyTextBlanks) {
    ResultsDialog dialog;
    dialog.show();
    ASSERT_TRUE(Loaded(dialog));
    dialog.ShowHtml("<p>first page</p>");
    dialog.ShowHtml("<p>second page</p>");
    ASSERT_TRUE(Loaded(dialog));
    EXPECT_EQ(BodyText(dialog), QStringLiteral("second page"));

    // An empty text must leave a blank document, not the previous page.
    dialog.ShowHtml("");
    ASSERT_TRUE(Loaded(dialog));
    EXPECT_EQ(BodyText(dialog), QString());
    EXPECT_EQ(Evaluate(dialog, QStringLiteral("document.images.length")).toInt(), 0);
}

// The name holds a blank and a '#', which a path turned carelessly into a URL would cut at the
// '#'.
TEST_F(ResultsDialogWebTest, APageAfterAPhotoReplacesThePhoto) {
    const std::string photo = WritePicture(folder / "shown alone #1.png", 80, 60, "PNG");
    ResultsDialog dialog;
    dialog.show();
    dialog.Navigate(photo);
    ASSERT_TRUE(Loaded(dialog));
    // The ternary answers 0 when no image exists, so a failed display fails the comparison instead
    // of throwing in the page.
    EXPECT_EQ(Evaluate(dialog, QStringLiteral("document.images.length ? document.images[0].naturalWidth : 0")).toInt(), 80);

    dialog.ShowHtml("<html><body><p>after the photo</p>");
    ASSERT_TRUE(Loaded(dialog));
    EXPECT_EQ(BodyText(dialog), QStringLiteral("after the photo"));
    EXPECT_EQ(Evaluate(dialog, QStringLiteral("document.images.length")).toInt(), 0);
}

TEST_F(ResultsDialogWebTest, APageOverTwoMegabytesShowsAllItsImages) {
    // A folder page of 20,000 files, past the 2 MB where a data URL shows nothing.
    const std::string subfolder = folder / "a folder with a long name to make every tag of the page longer";
    std::filesystem::create_directory(subfolder);
    const std::string pictures[] = {WritePicture(subfolder + "/one.png", 4, 4, "PNG"),
                                    WritePicture(subfolder + "/two.jpg", 5, 5, "JPEG")};
    const int count = 20000;
    std::string page = "<html><body>\n";
    // index % 2 alternates the PNG and the JPEG, so both decoders run over the whole page.
    for (int index = 0; index < count; ++index) page += "<img src=\"" + pictures[index % 2] + "\">\n";
    // 2 MiB over 20,000 lines needs more than about 105 bytes a line; the 62-character subfolder
    // name inside each path is what gets the page there.
    ASSERT_GT(page.size(), 2u * 1024 * 1024);
    page += "<p id=\"end\">end of the page</p>";

    ResultsDialog dialog;
    dialog.show();
    dialog.ShowHtml(page);
    ASSERT_TRUE(Loaded(dialog));
    EXPECT_EQ(ImagesAndDecoded(dialog), std::make_pair(count, count));
    EXPECT_EQ(Evaluate(dialog, QStringLiteral("document.getElementById('end').textContent")).toString(),
              QStringLiteral("end of the page"));
}

TEST_F(ResultsDialogWebTest, FileNamesWithBlanksHashesPercentsAndOtherBytesLoad) {
    // "100%25.png" looks like an already escaped '%', "50%.png" has a bare one, and "caf\xE9.png"
    // holds a byte that is not valid UTF-8 on its own.
    const char* const names[] = {"a b.png", "no#1.png", "100%25.png", "50%.png", "why?.png", "caf\xE9.png"};
    std::string page = "<html><body>\n";
    for (const char* name : names) page += "<img src=\"" + FileUrlText(WritePicture(folder / name, 7, 3, "PNG")) + "\">\n";
    ResultsDialog dialog;
    dialog.ShowHtml(page);
    dialog.show();
    ASSERT_TRUE(Loaded(dialog));
    const int expected = static_cast<int>(std::size(names));
    EXPECT_EQ(ImagesAndDecoded(dialog), std::make_pair(expected, expected));
    for (int index = 0; index < expected; ++index) {
        EXPECT_EQ(Evaluate(dialog, QStringLiteral("document.images[%1].naturalWidth").arg(index)).toInt(), 7) << names[index];
    }
}

// The page's script and its onerror handler would each change what is checked below, so unchanged
// values show that neither ran.
TEST_F(ResultsDialogWebTest, ScriptsOfThePageDoNotRun) {
    ResultsDialog dialog;
    dialog.show();
    dialog.ShowHtml("<html><head><title>quiet <b>x</b></title></head><body><p id=\"text\">as written</p>"
                    "<script>document.getElementById('text').textContent = 'script ran';</script>"
                    "<img src=\"/no/such/picture.png\" onerror=\"document.title = 'handler ran'\">");
    ASSERT_TRUE(Loaded(dialog));
    EXPECT_EQ(Evaluate(dialog, QStringLiteral("document.getElementById('text').textContent")).toString(),
              QStringLiteral("as written"));
    // The title element's content is plain text, so the tags stay as written.
    EXPECT_EQ(Evaluate(dialog, QStringLiteral("document.title")).toString(), QStringLiteral("quiet <b>x</b>"));
    // The window's title is its own, whatever the page calls itself.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Results"));
}

// reject() hides the dialog; the same view and page objects must come back on the next show.
TEST_F(ResultsDialogWebTest, HidingAndShowingKeepsTheBrowser) {
    ResultsDialog dialog;
    dialog.ShowHtml("<p>before hiding</p>");
    dialog.show();
    ASSERT_TRUE(Loaded(dialog));
    WebEngineHtmlView* engine = EngineOf(dialog);
    QWebEnginePage* page = engine->Page();
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.ShowHtml("<p>after showing again</p>");
    ASSERT_TRUE(Loaded(dialog));
    EXPECT_EQ(EngineOf(dialog), engine);
    EXPECT_EQ(engine->Page(), page);
    EXPECT_EQ(BodyText(dialog), QStringLiteral("after showing again"));
}

TEST_F(ResultsDialogWebTest, EscapeClosesTheWindowAlsoAfterAClickIntoThePage) {
    ResultsDialog dialog;
    dialog.ShowHtml("<html><body><p>a page to click into</p>");
    dialog.show();
    ASSERT_TRUE(Loaded(dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The page takes the keys once clicked: the engine's own widget holds the focus.
    QWidget* page = EngineOf(dialog)->Widget()->focusProxy();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, page->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->hasFocus(); }, kPageTimeoutMs));
    QTest::keyClick(page, Qt::Key_Escape);
    // A shorter wait than the page timeout: the key needs no load.
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 5000));
}

// How each image of the shown page is laid out: its drawn size, its natural size, and the text
// of the figure caption under it ("" when none).
struct ShownImage {
    // The drawn size comes from getBoundingClientRect in CSS pixels and may be fractional; the
    // natural size is whole pixels.
    double width = 0, height = 0;
    int naturalWidth = 0, naturalHeight = 0;
    QString caption;
};

// The width the body's content has (the window less its margins and any scroll bar).
double BodyWidth(const ResultsDialog& dialog) {
    return Evaluate(dialog, QStringLiteral("document.body.getBoundingClientRect().width")).toDouble();
}

std::vector<ShownImage> ShownImages(const ResultsDialog& dialog) {
    const QVariantList list = Evaluate(dialog, QStringLiteral(
        "Array.from(document.images).map(i => { const r = i.getBoundingClientRect();"
        " const c = i.closest('figure') && i.closest('figure').querySelector('figcaption');"
        " return [r.width, r.height, i.naturalWidth, i.naturalHeight, c ? c.textContent : '']; })")).toList();
    // An entry that is not a five-element list is dropped, so a malformed answer shows up as a
    // wrong count in the caller.
    std::vector<ShownImage> images;
    for (const QVariant& entry : list) {
        const QVariantList values = entry.toList();
        if (values.size() != 5) continue;
        images.push_back({values[0].toDouble(), values[1].toDouble(), values[2].toInt(), values[3].toInt(),
                          values[4].toString()});
    }
    return images;
}

// Expects the page to list pictures in the order of the pictures array below, since the index
// pairs each drawn image with its picture.
TEST_F(ResultsDialogWebTest, PagesFitTheirImagesToTheWindowWidthAndNameThem) {
    const std::string album = folder / "Holiday 2004";
    std::filesystem::create_directory(album);
    const struct {
        const char* name;
        int width, height;
    } pictures[] = {{"beach.jpg", 1600, 1200}, {"stamp.png", 60, 40}, {"tower <1>.png", 500, 1400}};  // listing order
    for (const auto& picture : pictures) {
        WritePicture(album + "/" + picture.name, picture.width, picture.height,
                     std::string(picture.name).ends_with(".png") ? "PNG" : "JPEG");
    }
    ResultsDialog dialog;
    dialog.ShowHtml(FolderPage(album, PageHost::Form));
    dialog.show();
    ASSERT_TRUE(Loaded(dialog));
    const double pageWidth = BodyWidth(dialog);
    ASSERT_GT(pageWidth, 100.0);
    // Keeps beach.jpg (1600 wide) wider than the page, so the fill branch runs; e.g. at 800 wide
    // beach is drawn 800 x 600, stamp keeps 60 x 40 and tower keeps 500 x 1400.
    ASSERT_LT(pageWidth, 1000.0) << "the window is narrower than the photo";

    const std::vector<ShownImage> shown = ShownImages(dialog);
    ASSERT_EQ(shown.size(), std::size(pictures));
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const ShownImage& image = shown[index];
        const auto& picture = pictures[index];
        ASSERT_EQ(image.naturalWidth, picture.width) << picture.name << " did not load";
        EXPECT_EQ(image.caption, QString::fromUtf8(picture.name));
        EXPECT_LE(image.width, pageWidth + 0.5) << picture.name;
        // The aspect is kept to within a pixel of rounding.
        EXPECT_NEAR(image.height, image.width * picture.height / picture.width, 1.0) << picture.name;
        // A picture narrower than the page is not enlarged: only ones wider than the body are
        // scaled down to it.
        if (picture.width > pageWidth) {
            EXPECT_NEAR(image.width, pageWidth, 1.0) << picture.name << " fills the width";
        } else {
            EXPECT_NEAR(image.width, picture.width, 0.5) << picture.name << " keeps its own size";
        }
    }

    // The sample page fits its image the same way.
    const std::string sample = WritePicture(folder / "sample.jpg", 1800, 900, "JPEG");
    // A 1800 x 900 picture is wider than the page, so it fills the width at half that height.
    dialog.ShowHtml(BuildSamplePage(sample, "1800 x 900 pixels, quality = 75", {"1 KBytes", "2 KBytes", 2}, PageHost::Form));
    ASSERT_TRUE(Loaded(dialog));
    const std::vector<ShownImage> sampleShown = ShownImages(dialog);
    ASSERT_EQ(sampleShown.size(), 1u);
    EXPECT_NEAR(sampleShown[0].width, BodyWidth(dialog), 1.0);
    EXPECT_NEAR(sampleShown[0].height, sampleShown[0].width / 2, 1.0);
    // The title carries the file name alone, without its folder.
    EXPECT_EQ(Evaluate(dialog, QStringLiteral("document.images[0].title")).toString(), QStringLiteral("sample.jpg"));
}

}  // namespace
}  // namespace kelvara::test
