// The "Create Photo Website..." command: a template is chosen in the template dialog, the site
// is generated into the output folder, and the outcome is shown, with the offer to open the
// first page.
#pragma once

#include <string>

class QWidget;

namespace kelvara {

void CreatePhotoWebsite(QWidget* owner, const std::string& outputFolder, const std::string& thumbnailFolder);

}  // namespace kelvara
