#include "controls/WebEngineHtmlView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdlib>
#include <unistd.h>

namespace kelvara {
namespace {

// Put before the page: its images' local paths and file URLs resolve against the disk, and
// the page's bytes are read as UTF-8 (our text convention).
constexpr char kPageHead[] = "<meta charset=\"utf-8\"><base href=\"file:///\">";

QString PagePath(std::uint64_t serial) { return QStringLiteral("page/%1").arg(serial); }

// The head goes after a leading doctype, so a page with one keeps its rendering mode.
QByteArray WithPageHead(const std::string& html) {
    std::size_t start = html.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) start = html.size();
    std::size_t insertAt = 0;
    if (html.size() - start >= 9 && QByteArray::fromStdString(html.substr(start, 9)).toLower() == "<!doctype") {
        const std::size_t end = html.find('>', start);
        if (end != std::string::npos) insertAt = end + 1;
    }
    QByteArray page = QByteArray::fromStdString(html.substr(0, insertAt));
    page += kPageHead;
    page += QByteArray::fromRawData(html.data() + insertAt, static_cast<qsizetype>(html.size() - insertAt));
    return page;
}

}  // namespace

// Serves the one page a view shows now, and the blank page. A request for an older page (one
// superseded while it was loading) is refused, so the last ShowHtml wins.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QUrl SetPage(const std::string& html) {
        ++serial_;
        page_ = WithPageHead(html);
        return QUrl(QString::fromLatin1(kPageScheme) + ':' + PagePath(serial_));
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        if (path == QLatin1String("blank")) {
            Reply(job, QByteArray(kPageHead));
        } else if (serial_ != 0 && path == PagePath(serial_)) {
            Reply(job, page_);
        } else {
            job->fail(QWebEngineUrlRequestJob::RequestAborted);
        }
    }

private:
    static void Reply(QWebEngineUrlRequestJob* job, const QByteArray& bytes) {
        auto* buffer = new QBuffer(job);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html", buffer);
    }

    std::uint64_t serial_ = 0;
    QByteArray page_;
};

void RegisterHtmlViewScheme() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local: web pages cannot reach our pages. Local access: our pages load file:// images
    // (without either flag Chromium blocks them).
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

WebEngineHtmlView::WebEngineHtmlView(QWidget* parent) : profile_(std::make_unique<QWebEngineProfile>()) {
    handler_ = new PageSchemeHandler(profile_.get());
    profile_->installUrlSchemeHandler(kPageScheme, handler_);
    page_ = std::make_unique<QWebEnginePage>(profile_.get());
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    QObject::connect(page_.get(), &QWebEnginePage::loadingChanged, page_.get(), [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || info.url() != requested_) return;
        finished_ = true;
        succeeded_ = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
        if (!succeeded_ && info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            qWarning("Results window: %s could not be shown: %s", qPrintable(info.url().toDisplayString()),
                     qPrintable(info.errorString()));
        }
    });
    view_ = new QWebEngineView(parent);
    view_->setPage(page_.get());
}

WebEngineHtmlView::~WebEngineHtmlView() {
    delete view_.data();
    page_.reset();
    profile_.reset();
}

QWidget* WebEngineHtmlView::Widget() { return view_.data(); }

void WebEngineHtmlView::ShowHtml(const std::string& html) { Load(handler_->SetPage(html)); }

void WebEngineHtmlView::Navigate(const QUrl& url) { Load(url); }

void WebEngineHtmlView::Load(const QUrl& url) {
    requested_ = url;
    finished_ = false;
    succeeded_ = false;
    page_->load(url);
}

}  // namespace kelvara
