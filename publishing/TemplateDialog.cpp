/*
 * Builds the Qt window over a TemplateChooser. The constructor lays out the list and the two
 * edits, fills the edits from the chooser and starts the listing through listing_, whose reply
 * ShowTemplates puts into the list. Until that reply arrives, OK is disabled and accept() returns
 * early, so Accept never indexes rows left from an earlier opening. accept() passes the edits to
 * TemplateChooser::Accept and closes the dialog only when no message comes back.
 */
#include "publishing/TemplateDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "utilities/ui/ControlHelpers.h"

namespace kelvara {

TemplateChooser g_templateDialog;

TemplateDialogWindow::TemplateDialogWindow(TemplateChooser& chooser, const StringList& searchFolders, QWidget* parent,
                                           TemplateLister lister)
    : QDialog(parent), chooser_(chooser), listing_([this](StringList& rows) { ShowTemplates(rows); }) {
    setWindowTitle(QString::fromUtf8(kTemplateChooserCaption));

    list_ = NewControl<QTreeWidget>(kTemplateListId);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    list_->header()->setStretchLastSection(true);
    AppendListColumn(list_, kTemplateColumnTitle, kTemplateColumnWidth);

    title_ = NewControl<QLineEdit>(kWebsiteTitleId);
    // Room for a title of a few words without scrolling.
    title_->setMinimumWidth(title_->fontMetrics().averageCharWidth() * 36);
    imagesPerPage_ = NewControl<QLineEdit>(kImagesPerPageId);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Website Title"), title_);
    fields->addRow(QStringLiteral("Images Per Page"), imagesPerPage_);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QDialogButtonBox;
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    SetControlId(ok_, IDOK);
    SetControlId(cancel, IDCANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(fields);
    layout->addWidget(line);
    layout->addWidget(buttons);
    ApplyDialogTemplateSize(this, kTemplateDialogId);
    // Set once the button is in the dialog: set before, the dialog never learnt that OK is its
    // default, and a button that had the focus (Cancel, passed by Tab) kept Enter.
    ok_->setDefault(true);

    // The edits are filled from the chooser, so the values taken at the last OK show again.
    title_->setText(ToQString(chooser_.websiteTitle));
    imagesPerPage_->setText(QString::number(chooser_.imagesPerPage));
    list_->setFocus();

    // A greyed row says the list is being read; OK waits for it.
    auto* reading = new QTreeWidgetItem(list_, QStringList{QString::fromUtf8(kReadingTemplatesText)});
    // With no flags, the placeholder row cannot be selected or taken as a template.
    reading->setFlags(Qt::NoItemFlags);
    ok_->setEnabled(false);
    // The lister and the folders are captured by copy, so the worker does not rely on the caller's
    // list. The stop token is not passed on to the lister.
    listing_.Request([lister = std::move(lister), searchFolders](std::stop_token) { return lister(searchFolders); });
}

void TemplateDialogWindow::ShowTemplates(StringList& rows) {
    // clear() removes the reading row before the names go in as rows 0 to n-1.
    list_->clear();
    chooser_.Open(std::move(rows));
    const StringList& names = chooser_.Rows();
    for (std::size_t row = 0; row < names.size(); ++row) {
        InsertListItem(list_, static_cast<int>(row), 0, names[row], -1, 0);
    }
    if (chooser_.InitialRow() >= 0) {
        SelectListItem(list_, chooser_.InitialRow());
        // The current item is set as well, so the keyboard focus row matches the selection.
        list_->setCurrentItem(list_->topLevelItem(chooser_.InitialRow()));
    }
    ok_->setEnabled(true);
}

void TemplateDialogWindow::accept() {
    if (ReadingTemplates()) return;
    const std::string refusal = chooser_.Accept(FindSelectedListItem(list_), FromQString(imagesPerPage_->text()),
                                                FromQString(title_->text()));
    if (!refusal.empty()) {
        ShowMessageBox(this, refusal, MB_OK | MB_ICONEXCLAMATION);
        // Focus and selection go to the refused text so it can be retyped at once; returning
        // before QDialog::accept keeps the dialog open.
        imagesPerPage_->setFocus();
        imagesPerPage_->selectAll();
        return;
    }
    QDialog::accept();
}

int RunTemplateDialog(QWidget* parent, TemplateChooser& chooser, const StringList& searchFolders) {
    TemplateDialogWindow window(chooser, searchFolders, parent);
    // The window lives only for this call. Any other result of RunModal counts as IDCANCEL, and
    // the chooser's three values stay as they were.
    return RunModal(window) == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace kelvara
