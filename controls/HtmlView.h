// The browser a results window shows its pages and photos in, behind a small interface so the
// windows that use it are tested without the browser engine (controls/FakeHtmlView.h).
//
// Pages are never written to disk and never written into whatever document happens to be
// shown: each page replaces the content as a fresh document, so a page given right after a
// navigation, or over a photo, is shown whole, and the last request wins.
#pragma once

#include <QUrl>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace kelvara {

class HtmlView {
public:
    virtual ~HtmlView() = default;

    // The widget to place in the window; owned by the view.
    virtual QWidget* Widget() = 0;
    // Shows html as a fresh page, whatever was shown before; "" shows an empty page. Local
    // images load: absolute paths and file URLs in the page resolve against the local disk.
    virtual void ShowHtml(const std::string& html) = 0;
    // Shows an address: a photo's file URL, a web page, or BlankPageUrl().
    virtual void Navigate(const QUrl& url) = 0;
};

using HtmlViewFactory = std::function<std::unique_ptr<HtmlView>(QWidget* parent)>;

// The factory windows build their browser with when they are first shown: the browser
// engine's, unless a ScopedHtmlViewFactory is alive.
HtmlViewFactory CurrentHtmlViewFactory();

// Installs a factory for the lifetime of the object (tests, the screenshot tool).
class ScopedHtmlViewFactory {
public:
    explicit ScopedHtmlViewFactory(HtmlViewFactory factory);
    ~ScopedHtmlViewFactory();
    ScopedHtmlViewFactory(const ScopedHtmlViewFactory&) = delete;
    ScopedHtmlViewFactory& operator=(const ScopedHtmlViewFactory&) = delete;

private:
    HtmlViewFactory previous_;
};

// Where "about:blank" leads: the empty page of our own page scheme.
QUrl BlankPageUrl();

// An address as the program writes it: "about:blank" the blank page, an absolute local path
// its percent-encoded file URL (LocalFileUrl), anything else the URL as written.
QUrl AddressToUrl(const std::string& address);

}  // namespace kelvara
