/*
 * Records each fake view the installed factory builds; each view owns one plain widget.
 */
#include "controls/FakeHtmlView.h"

namespace kelvara {

FakeHtmlView::FakeHtmlView(QWidget* parent) : widget_(new QWidget(parent)) {}

// QPointer reads null once the parent has deleted the widget, so this delete does nothing then.
FakeHtmlView::~FakeHtmlView() { delete widget_.data(); }

FakeHtmlViews::FakeHtmlViews()
    : scope_([this](QWidget* parent) {
          auto view = std::make_unique<FakeHtmlView>(parent);
          created.push_back(view.get());
          return std::unique_ptr<HtmlView>(std::move(view));
      }) {}

}  // namespace kelvara
