// The host's results window and the pages it shows in it.
#include "forms/BatchHost.h"

#include "controls/ResultsDialog.h"

namespace kelvara {

PageHost BatchHost::Pages() const {
    return kind_ == InterfaceKind::ExplorerForm ? PageHost::Form : PageHost::Dialog;
}

ResultsDialog& BatchHost::Results() {
    if (results_ == nullptr) {
        // A child of the host, so it goes with it.
        results_ = new ResultsDialog(this);
        results_->Navigate("about:blank");
    }
    return *results_;
}

void BatchHost::ShowPage(const std::string& html) {
    ResultsDialog& results = Results();
    results.showNormal();
    results.ShowHtml(html);
}

void BatchHost::ShowFolderPage(const std::string& folder) {
    pages_.Request([folder, host = Pages()] { return FolderPage(folder, host); });
}

void BatchHost::ShowSamplePage(const SampleResult& sample, const std::string& inputFolder) {
    pages_.Request([sample, inputFolder, host = Pages()] {
        return SamplePage(sample.path, sample.size, inputFolder, host);
    });
}

void BatchHost::ShowUrl(const std::string& url) {
    if (url.empty()) return;
    pages_.Drop();
    ResultsDialog& results = Results();
    results.showNormal();
    results.Navigate(url);
}

}  // namespace kelvara
