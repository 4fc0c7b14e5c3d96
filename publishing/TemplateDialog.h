// The "Select a template" dialog. Its values live for the whole process as plain data in
// g_templateDialog (a TemplateChooser), so the chosen template, the images per page and the
// title carry over from one website to the next; the window is built for each opening.
//
// The templates are listed on a worker, so a search folder on a mount that does not answer
// never holds up the window: the list says that it is being read and OK waits for it; a
// listing that answers after the dialog went is dropped.
#pragma once

#include <QDialog>

#include <functional>

#include "platform/qt/LatestRequest.h"
#include "publishing/TemplateCatalog.h"
#include "publishing/TemplateChooser.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kelvara {

inline constexpr int kTemplateDialogId = 140;
inline constexpr int kTemplateListId = 1035;
inline constexpr int kImagesPerPageId = 1036;
inline constexpr int kWebsiteTitleId = 1037;

inline constexpr char kReadingTemplatesText[] = "Reading the templates...";

extern TemplateChooser g_templateDialog;

// How the dialog lists the templates of the search folders; runs on a worker.
using TemplateLister = std::function<StringList(const StringList& searchFolders)>;

class TemplateDialogWindow : public QDialog {
public:
    // Lists the templates of `searchFolders` (by `lister`, on a worker) and selects the
    // remembered one when they arrive.
    TemplateDialogWindow(TemplateChooser& chooser, const StringList& searchFolders, QWidget* parent,
                         TemplateLister lister = ListTemplateNames);

    // OK: takes the values, or shows why the images per page are refused and stays open.
    // Nothing while the templates are still being read.
    void accept() override;

    bool ReadingTemplates() const { return listing_.Pending(); }

private:
    void ShowTemplates(StringList& rows);

    TemplateChooser& chooser_;
    QTreeWidget* list_;
    QLineEdit* imagesPerPage_;
    QLineEdit* title_;
    QPushButton* ok_;
    LatestRequest<StringList> listing_;
};

// Runs the dialog modally over `chooser`; IDOK when its values were taken, else IDCANCEL
// (the values stay as they were).
int RunTemplateDialog(QWidget* parent, TemplateChooser& chooser = g_templateDialog,
                      const StringList& searchFolders = TemplateSearchFolders());

}  // namespace kelvara
