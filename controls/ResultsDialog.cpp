#include "controls/ResultsDialog.h"

#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPlacement.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace kelvara {

ResultsDialog::ResultsDialog(QWidget* parent) : QDialog(parent), layout_(new QVBoxLayout(this)) {
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    layout_->setContentsMargins(0, 0, 0, 0);
    ApplyDialogTemplateSize(this, kTemplateId);
    // The artwork may be missing: the window then keeps the application's icon.
    const QIcon icon = LoadIconResource(kIconId);
    if (!icon.isNull()) setWindowIcon(icon);
    // Once the page is clicked the browser engine holds the focus and keeps Escape to itself,
    // so the dialog's own Escape handling never sees it: a window-wide shortcut does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
}

ResultsDialog::~ResultsDialog() = default;

void ResultsDialog::ShowHtml(const std::string& html) {
    html_ = html;
    Apply(html);
}

void ResultsDialog::Navigate(const std::string& address) { Apply(AddressToUrl(address)); }

void ResultsDialog::setVisible(bool visible) {
    // Before the first show, while its position is still its frame's; later the window opens
    // where it was left.
    if (visible && !placed_) {
        placed_ = true;
        PlaceCentred(this, parentWidget());
    }
    QDialog::setVisible(visible);
}

void ResultsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!browser_) CreateBrowser();
}

void ResultsDialog::CreateBrowser() {
    browser_ = CurrentHtmlViewFactory()(this);
    QWidget* widget = browser_->Widget();
    SetControlId(widget, kBrowserId);
    MarkWindowBoundary(widget);
    layout_->addWidget(widget);
    widget->show();
    if (pending_) {
        const Request request = std::move(*pending_);
        pending_.reset();
        Apply(request);
    } else {
        browser_->Navigate(BlankPageUrl());
    }
}

void ResultsDialog::Apply(const Request& request) {
    if (!browser_) {
        pending_ = request;
        return;
    }
    if (const auto* html = std::get_if<std::string>(&request)) {
        browser_->ShowHtml(*html);
    } else {
        browser_->Navigate(std::get<QUrl>(request));
    }
}

}  // namespace kelvara
