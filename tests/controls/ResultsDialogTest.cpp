/*
 * Tests the results dialog against fake HTML views and fake modal services. Before its first show,
 * the dialog takes its caption and size from its template, builds no browser, and keeps only the
 * last ShowHtml or Navigate request, sending that one when the browser is created. After that it
 * forwards every request in order to the same browser, which survives hiding and showing and fills
 * the window at every size. A separate test checks how addresses become URLs.
 */
#include "controls/FakeHtmlView.h"
#include "controls/ResultsDialog.h"

#include "platform/ui/FakeServices.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

using Request = FakeHtmlView::Request;

// A page request is one with an empty URL and the given HTML text.
bool IsPage(const Request& request, const std::string& html) { return request.url.isEmpty() && request.html == html; }

class ResultsDialogTest : public ::testing::Test {
protected:
    // The fixture's fakes stand in for the platform services and browser factory; views.created
    // lists each fake browser built, in creation order.
    FakeServices services;
    FakeHtmlViews views;
};

TEST_F(ResultsDialogTest, TakesCaptionAndSizeFromItsTemplateAndBuildsNoBrowserUntilShown) {
    ResultsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Results"));
    // The template's size is in dialog units, converted to pixels here.
    EXPECT_EQ(dialog.size(), DialogUnitsToPixels(402, 276));
    EXPECT_EQ(dialog.Html(), "");
    dialog.ShowHtml("<p>early</p>");
    dialog.Navigate("about:blank");
    // Requests made before the first show are only stored; no browser exists and none has been
    // built.
    EXPECT_EQ(dialog.Browser(), nullptr);
    EXPECT_TRUE(views.created.empty());
}

TEST_F(ResultsDialogTest, ShowsTheLastRequestMadeBeforeTheFirstShow) {
    // The interfaces navigate to the blank page at creation, then hand over the page.
    ResultsDialog dialog;
    dialog.Navigate("about:blank");
    dialog.ShowHtml("<p>first</p>");
    dialog.ShowHtml("<p>second</p>");
    dialog.show();
    ASSERT_EQ(views.created.size(), 1u);
    EXPECT_EQ(dialog.Browser(), views.created[0]);
    ASSERT_EQ(views.created[0]->requests.size(), 1u);
    // Three requests were made but only the last reaches the new browser; the earlier blank
    // navigation and first page are dropped.
    EXPECT_TRUE(IsPage(views.created[0]->requests[0], "<p>second</p>"));
    EXPECT_EQ(dialog.Html(), "<p>second</p>");

    ResultsDialog photoLast;
    photoLast.ShowHtml("<p>page</p>");
    photoLast.Navigate("/tmp/photo.jpg");
    photoLast.show();
    ASSERT_EQ(views.created.size(), 2u);
    ASSERT_EQ(views.created[1]->requests.size(), 1u);
    // A Navigate after ShowHtml wins the single pending slot, yet Html() still reports the last
    // HTML given.
    EXPECT_EQ(views.created[1]->requests[0].url.toString(QUrl::FullyEncoded), QStringLiteral("file:///tmp/photo.jpg"));
    EXPECT_EQ(photoLast.Html(), "<p>page</p>");
}

TEST_F(ResultsDialogTest, AWindowShownWithNothingToShowShowsTheBlankPage) {
    ResultsDialog dialog;
    dialog.show();
    ASSERT_EQ(views.created.size(), 1u);
    ASSERT_EQ(views.created[0]->requests.size(), 1u);
    // With nothing pending, the first show navigates to the blank page.
    EXPECT_EQ(views.created[0]->requests[0].url, BlankPageUrl());
}

TEST_F(ResultsDialogTest, ALiveWindowPassesEveryRequestOnInOrderAndKeepsItsBrowserWhenHiddenAndShown) {
    ResultsDialog dialog;
    dialog.show();
    ASSERT_EQ(views.created.size(), 1u);
    FakeHtmlView* browser = views.created[0];
    dialog.ShowHtml("<p>one</p>");
    dialog.Navigate("/home/me/a b.jpg");
    dialog.ShowHtml("");
    // Escape hides the dialog without destroying its browser, so the later show reuses it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.ShowHtml("<p>two</p>");
    EXPECT_EQ(views.created.size(), 1u);
    EXPECT_EQ(dialog.Browser(), browser);
    // Five requests: the blank page from the first show, then the four calls in the order made.
    ASSERT_EQ(browser->requests.size(), 5u);
    EXPECT_EQ(browser->requests[0].url, BlankPageUrl());
    EXPECT_TRUE(IsPage(browser->requests[1], "<p>one</p>"));
    // The space in the local path is percent-encoded in the file URL.
    EXPECT_EQ(browser->requests[2].url.toString(QUrl::FullyEncoded), QStringLiteral("file:///home/me/a%20b.jpg"));
    EXPECT_TRUE(IsPage(browser->requests[3], ""));
    EXPECT_TRUE(IsPage(browser->requests[4], "<p>two</p>"));
}

TEST_F(ResultsDialogTest, TheBrowserFillsTheWindowAtEverySize) {
    ResultsDialog dialog;
    dialog.show();
    ASSERT_NE(dialog.Browser(), nullptr);
    QWidget* browser = dialog.Browser()->Widget();
    EXPECT_EQ(ControlId(browser), ResultsDialog::kBrowserId);
    for (const QSize size : {QSize(300, 200), QSize(900, 700), QSize(120, 90)}) {
        dialog.resize(size);
        // Processing events lets the resize reach the browser's geometry before it is compared.
        QApplication::processEvents();
        EXPECT_EQ(browser->geometry(), dialog.rect()) << size.width() << " x " << size.height();
    }
}

TEST_F(ResultsDialogTest, RunModallyItShowsTheTextGivenBeforehand) {
    // The watermark dialog's tag help: the text is given before the window exists.
    std::vector<Request> shownWhileOpen;
    // The script runs while the modal dialog is open and records what its browser had received by
    // then.
    services.modal.script = [&](QDialog& dialog) {
        auto* browser = dynamic_cast<FakeHtmlView*>(static_cast<ResultsDialog&>(dialog).Browser());
        ASSERT_NE(browser, nullptr);
        shownWhileOpen = browser->requests;
    };
    const std::string help = LoadHtmlResource(152);
    ResultsDialog dialog;
    dialog.ShowHtml(help);
    // The help text is given before any window exists, so it must arrive as the browser's only
    // request.
    RunModal(dialog);
    EXPECT_EQ(services.modal.titles, std::vector<std::string>{"Results"});
    ASSERT_EQ(shownWhileOpen.size(), 1u);
    EXPECT_TRUE(IsPage(shownWhileOpen[0], help));
}

TEST(ResultsAddressTest, AboutBlankIsOurBlankPageAndLocalPathsBecomeEncodedFileUrls) {
    EXPECT_EQ(AddressToUrl("about:blank"), BlankPageUrl());
    const struct {
        const char* path;
        const char* url;
    } paths[] = {
        {"/tmp/plain.jpg", "file:///tmp/plain.jpg"},
        {"/tmp/a b#1%25?.png", "file:///tmp/a%20b%231%2525%3F.png"},
        {"/tmp/caf\xE9.png", "file:///tmp/caf%E9.png"},
    };
    for (const auto& example : paths) EXPECT_EQ(AddressToUrl(example.path).toEncoded().toStdString(), example.url) << example.path;
    // Addresses that already carry a scheme pass through unchanged.
    EXPECT_EQ(AddressToUrl("https://example.org/a?b=1").toString(), QStringLiteral("https://example.org/a?b=1"));
}

}  // namespace
}  // namespace kelvara::test
