// The resizable window captioned "Results" that shows the program's HTML pages: the outcome
// of a test sample, the images of a folder, a single photo by its address, and (run modally)
// the watermark tag help.
//
// The browser is built the first time the window is shown, so the two interfaces can create
// their results windows hidden at start-up without starting the browser engine. What is asked
// for before that is kept, and the last request is shown when the browser appears.
// OK, Cancel, Escape and the close box hide a modeless window (its owner shows it again with
// the next page, where it was left) and end a modal one. It first opens centred on its owner's
// window, whole on the screen.
#pragma once

#include "controls/HtmlView.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <variant>

class QVBoxLayout;

namespace kelvara {

class ResultsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 130;
    static constexpr int kBrowserId = 1016;
    static constexpr int kIconId = 139;

    explicit ResultsDialog(QWidget* parent = nullptr);
    ~ResultsDialog() override;

    // Keeps html and shows it as a fresh page, at once when the browser exists, else when the
    // window is first shown. "" shows an empty page.
    void ShowHtml(const std::string& html);
    // Shows an address: "about:blank", an absolute local path (a photo), or a URL.
    void Navigate(const std::string& address);

    // The last text given to ShowHtml; "" after construction.
    const std::string& Html() const { return html_; }
    // Null until the window is first shown.
    HtmlView* Browser() const { return browser_.get(); }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Request = std::variant<std::string, QUrl>;

    void CreateBrowser();
    void Apply(const Request& request);

    QVBoxLayout* layout_ = nullptr;
    std::string html_;
    std::optional<Request> pending_;
    std::unique_ptr<HtmlView> browser_;
    bool placed_ = false;
};

}  // namespace kelvara
