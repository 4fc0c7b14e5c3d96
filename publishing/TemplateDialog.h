// The "Select a template" dialog. Its values live for the whole process as plain data in
// g_templateDialog (a TemplateChooser), so the chosen template, the images per page and the
// title carry over from one website to the next; the window is built for each opening.
#pragma once

#include <QDialog>

#include "publishing/TemplateCatalog.h"
#include "publishing/TemplateChooser.h"

class QLineEdit;
class QTreeWidget;

namespace kelvara {

inline constexpr int kTemplateDialogId = 140;
inline constexpr int kTemplateListId = 1035;
inline constexpr int kImagesPerPageId = 1036;
inline constexpr int kWebsiteTitleId = 1037;

extern TemplateChooser g_templateDialog;

class TemplateDialogWindow : public QDialog {
public:
    // Lists the templates of `searchFolders` and selects the remembered one.
    TemplateDialogWindow(TemplateChooser& chooser, const StringList& searchFolders, QWidget* parent);

    // OK: takes the values, or shows why the images per page are refused and stays open.
    void accept() override;

private:
    TemplateChooser& chooser_;
    QTreeWidget* list_;
    QLineEdit* imagesPerPage_;
    QLineEdit* title_;
};

// Runs the dialog modally over `chooser`; IDOK when its values were taken, else IDCANCEL
// (the values stay as they were).
int RunTemplateDialog(QWidget* parent, TemplateChooser& chooser = g_templateDialog,
                      const StringList& searchFolders = TemplateSearchFolders());

}  // namespace kelvara
