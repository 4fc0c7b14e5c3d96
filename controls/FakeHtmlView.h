// A browser that records what it was asked to show, for tests of the windows that show pages
// (no browser engine starts).
#pragma once

#include "controls/HtmlView.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace kelvara {

class FakeHtmlView : public HtmlView {
public:
    // One request: a page (url empty) or an address.
    struct Request {
        std::string html;
        QUrl url;
    };

    explicit FakeHtmlView(QWidget* parent);
    ~FakeHtmlView() override;
    FakeHtmlView(const FakeHtmlView&) = delete;
    FakeHtmlView& operator=(const FakeHtmlView&) = delete;

    QWidget* Widget() override { return widget_.data(); }
    void ShowHtml(const std::string& html) override { requests.push_back({html, {}}); }
    void Navigate(const QUrl& url) override { requests.push_back({{}, url}); }

    std::vector<Request> requests;

private:
    QPointer<QWidget> widget_;
};

// Makes every window shown during its lifetime build a FakeHtmlView. `created` lists them in
// order; each lives as long as its window.
class FakeHtmlViews {
public:
    FakeHtmlViews();

    std::vector<FakeHtmlView*> created;

private:
    ScopedHtmlViewFactory scope_;
};

}  // namespace kelvara
