#include "publishing/WebsiteCommand.h"

#include "platform/ui/Services.h"
#include "publishing/TemplateDialog.h"
#include "publishing/WebsiteGenerator.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {

void CreatePhotoWebsite(QWidget* owner, const std::string& outputFolder, const std::string& thumbnailFolder) {
    const StringList searchFolders = TemplateSearchFolders();
    if (RunTemplateDialog(owner, g_templateDialog, searchFolders) != IDOK) return;
    const WebsiteResult result =
        CreateWebsite(outputFolder, thumbnailFolder, g_templateDialog.templateName, g_templateDialog.imagesPerPage,
                      g_templateDialog.websiteTitle, searchFolders);
    if (!result.created) {
        ShowMessageBox(owner, WebsiteOutcomeMessage(result), MB_OK | MB_ICONSTOP);
        return;
    }
    if (ShowMessageBox(owner, WebsiteOutcomeMessage(result), MB_YESNO | MB_ICONQUESTION) == IDYES &&
        !result.pages.empty()) {
        OpenUrl(result.pages.front());
    }
}

}  // namespace kelvara
