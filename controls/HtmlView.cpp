/*
 * Keeps one process-wide factory slot that ScopedHtmlViewFactory swaps in and restores, falling
 * back to the browser-engine view while the slot is empty. It also maps program addresses to URLs.
 */
#include "controls/HtmlView.h"

#include "controls/WebEngineHtmlView.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {
namespace {

HtmlViewFactory& InstalledFactory() {
    static HtmlViewFactory factory;
    return factory;
}

}  // namespace

HtmlViewFactory CurrentHtmlViewFactory() {
    // An empty std::function tests false, so an empty slot means no override is installed.
    if (InstalledFactory()) return InstalledFactory();
    return [](QWidget* parent) -> std::unique_ptr<HtmlView> { return std::make_unique<WebEngineHtmlView>(parent); };
}

// The previous factory is saved here and restored in the destructor, so nested scopes unwind to
// the one outside them.
ScopedHtmlViewFactory::ScopedHtmlViewFactory(HtmlViewFactory factory) : previous_(std::move(InstalledFactory())) {
    InstalledFactory() = std::move(factory);
}

ScopedHtmlViewFactory::~ScopedHtmlViewFactory() { InstalledFactory() = std::move(previous_); }

QUrl BlankPageUrl() { return QUrl(QString::fromLatin1(kPageScheme) + QStringLiteral(":blank")); }

QUrl AddressToUrl(const std::string& address) {
    if (address == "about:blank") return BlankPageUrl();
    if (!address.empty() && address.front() == '/') return LocalFileUrl(address);
    return QUrl(QString::fromStdString(address));
}

}  // namespace kelvara
