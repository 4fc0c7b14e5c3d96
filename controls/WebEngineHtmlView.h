// The results window's browser on QtWebEngine.
//
// Pages are served through our own URL scheme, one fresh address a page, rather than set as
// a data URL (Qt's setHtml), which silently shows nothing above 2 MB: a folder page of 20,000
// files is larger. Each page starts with a base of "file:///", so the local paths and file
// URLs of its images load. The page's JavaScript is off. The engine (and Chromium's
// processes) start when the first view is built, which a window does on its first show.
#pragma once

#include "controls/HtmlView.h"

#include <QPointer>

#include <memory>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace kelvara {

// The scheme our pages are served under ("kelvara:page/N", "kelvara:blank").
inline constexpr char kPageScheme[] = "kelvara";

// Must run before the QApplication exists, in the program and in every test binary that
// builds a WebEngineHtmlView: registers the page scheme and, when the process runs as root
// (CI does), turns off Chromium's sandbox, which refuses to start as root.
void RegisterHtmlViewScheme();

class PageSchemeHandler;

class WebEngineHtmlView : public HtmlView {
public:
    explicit WebEngineHtmlView(QWidget* parent);
    ~WebEngineHtmlView() override;
    WebEngineHtmlView(const WebEngineHtmlView&) = delete;
    WebEngineHtmlView& operator=(const WebEngineHtmlView&) = delete;

    QWidget* Widget() override;
    void ShowHtml(const std::string& html) override;
    void Navigate(const QUrl& url) override;

    QWebEnginePage* Page() const { return page_.get(); }
    // True once the last address asked for has finished loading, successfully or not.
    bool LoadFinished() const { return finished_; }
    bool LoadSucceeded() const { return succeeded_; }

private:
    void Load(const QUrl& url);

    // Destroyed in reverse: the view before its page, the page before its profile (which
    // owns the scheme handler).
    std::unique_ptr<QWebEngineProfile> profile_;
    PageSchemeHandler* handler_ = nullptr;
    std::unique_ptr<QWebEnginePage> page_;
    QPointer<QWebEngineView> view_;
    QUrl requested_;
    bool finished_ = false;
    bool succeeded_ = false;
};

}  // namespace kelvara
