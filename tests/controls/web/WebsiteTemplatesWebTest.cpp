// The website templates in the browser engine, as a visitor's browser shows a generated site
// (scripts on): every image of every page has a size, and the pages log no errors.
#include "controls/WebEngineHtmlView.h"
#include "publishing/WebsiteGenerator.h"

#include "tests/controls/web/PageScript.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestSupport.h"
#include "utilities/ui/ShellHelpers.h"

#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvara::test {
namespace {

[[maybe_unused]] const bool registered = RegisterBeforeApplication(RegisterHtmlViewScheme);

// A page that keeps the console's error lines.
class RecordingPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList errors;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (level == ErrorMessageLevel) errors.push_back(source + ":" + QString::number(line) + " " + message);
    }
};

QVariant Evaluate(QWebEnginePage& page, const QString& script) { return RunPageScript(page, script); }

void WritePhoto(const std::string& path, int width, int height) {
    QImage photo(width, height, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 60));
    ASSERT_TRUE(photo.save(QString::fromStdString(path), "JPEG"));
}

class WebsiteTemplatesWeb : public ::testing::TestWithParam<const char*> {};

TEST_P(WebsiteTemplatesWeb, EveryImageLoadsAndNoPageLogsAnError) {
    TempDir work;
    std::filesystem::create_directories(work / "out");
    std::filesystem::create_directories(work / "thumbs");
    // Names a careless generator would break: a blank, '#', '%' and a comma.
    const std::string names[] = {"Paris #1.jpg", "100% sun.jpg", "Rome, 2004.jpg", "plain.jpg", "x'y.jpg"};
    for (const std::string& name : names) {
        WritePhoto(work / ("out/" + name), 640, 480);
        WritePhoto(work / ("thumbs/" + name), 100, 75);
    }
    const WebsiteResult site = CreateWebsite(work / "out", work / "thumbs", GetParam(), 3, "Trip & <friends>",
                                             {std::string(KELVARA_SOURCE_DIR) + "/resources/templates"});
    ASSERT_TRUE(site.created) << site.error;
    ASSERT_GE(site.pages.size(), 2u);

    QWebEngineProfile profile;
    for (const std::string& path : site.pages) {
        RecordingPage page(&profile);
        bool finished = false;
        bool ok = false;
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool success) {
            finished = true;
            ok = success;
        });
        page.load(LocalFileUrl(path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kPageTimeoutMs)) << path;
        ASSERT_TRUE(ok) << path;
        // Images that load late are given their time. An image without a source (the pop-up
        // viewer's, filled on a click) is no image of the page yet.
        const QString allLoaded = QStringLiteral(
            "Array.from(document.images).filter(i => i.hasAttribute('src'))"
            ".every(i => i.complete && i.naturalWidth > 0)");
        EXPECT_TRUE(QTest::qWaitFor([&] { return Evaluate(page, allLoaded).toBool(); }, kPageTimeoutMs))
            << path << ": "
            << Evaluate(page, QStringLiteral("Array.from(document.images).filter(i => i.hasAttribute('src') && !(i.naturalWidth > 0))"
                                             ".map(i => i.src).join(' ')")).toString().toStdString();
        EXPECT_GT(Evaluate(page, QStringLiteral("document.querySelectorAll('img[src]').length")).toInt(), 0) << path;
        EXPECT_TRUE(page.errors.isEmpty()) << path << ": " << page.errors.join(QStringLiteral("; ")).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, WebsiteTemplatesWeb,
                         ::testing::Values("grid_viewer", "popup_gallery", "simple_list"));

}  // namespace
}  // namespace kelvara::test
