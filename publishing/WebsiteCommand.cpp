/*
 * Joins the template dialog to the site generator on the window's thread. ChoosePhotoWebsite turns
 * the dialog's values into a WebsiteRequest, and ShowWebsiteOutcome reports a finished generation
 * with an icon chosen by its kind.
 */
#include "publishing/WebsiteCommand.h"

#include "platform/ui/Services.h"
#include "publishing/TemplateCatalog.h"
#include "publishing/TemplateDialog.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {

std::optional<WebsiteRequest> ChoosePhotoWebsite(QWidget* owner, const std::string& outputFolder,
                                                 const std::string& thumbnailFolder) {
    // The folders are computed once, so the generation looks for the template in the same folders
    // the dialog listed.
    const StringList searchFolders = TemplateSearchFolders();
    if (RunTemplateDialog(owner, g_templateDialog, searchFolders) != IDOK) return std::nullopt;
    WebsiteResult refused;
    std::optional<WebsiteRequest> request =
        MakeWebsiteRequest(outputFolder, thumbnailFolder, g_templateDialog.templateName, g_templateDialog.imagesPerPage,
                           g_templateDialog.websiteTitle, searchFolders, refused);
    // MakeWebsiteRequest refuses only an empty template name, for example after OK on an empty
    // list; the reason is then shown at once.
    if (!request) ShowWebsiteOutcome(owner, refused);
    return request;
}

void ShowWebsiteOutcome(QWidget* owner, const WebsiteResult& result) {
    if (!result.created) {
        ShowMessageBox(owner, WebsiteOutcomeMessage(result), result.stopped ? MB_ICONINFORMATION : MB_OK | MB_ICONSTOP);
        return;
    }
    // A success with files left out or with images lacking a thumbnail gets the warning icon. Yes
    // opens the first page only when one was written.
    const unsigned icon = result.leftOut.empty() && result.imagesWithoutThumbnail == 0 ? MB_ICONQUESTION : MB_ICONWARNING;
    if (ShowMessageBox(owner, WebsiteOutcomeMessage(result), MB_YESNO | icon) == IDYES && !result.pages.empty()) {
        OpenUrl(result.pages.front());
    }
}

}  // namespace kelvara
