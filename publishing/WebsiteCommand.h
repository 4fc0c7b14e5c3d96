// The "Create Photo Website..." command of the package dialog, in its two steps on the
// window's thread: a template is chosen in the template dialog, then, once the site has been
// generated on a worker (PackageWorker.h), the outcome is shown with the offer to open the
// first page.
#pragma once

#include <optional>
#include <string>

#include "publishing/WebsiteGenerator.h"

class QWidget;

namespace kelvara {

// Runs the template dialog; the generation's request for the chosen template, or nothing when
// the dialog was cancelled or no usable template was chosen (the reason is then shown).
std::optional<WebsiteRequest> ChoosePhotoWebsite(QWidget* owner, const std::string& outputFolder,
                                                 const std::string& thumbnailFolder);

// The box a generation ends with: on success a question, and Yes opens the first page.
void ShowWebsiteOutcome(QWidget* owner, const WebsiteResult& result);

}  // namespace kelvara
