// The About box: the program's mark, name and version, and two buttons that open the help
// page installed with the program (utilities/ui/HelpPage.h) and the project's page.
#pragma once

#include <QDialog>

namespace kelvara {

class ImageButton;

class AboutDialog : public QDialog {
public:
    static constexpr int kTemplateId = 100;
    static constexpr int kHelpButton = 1049;
    static constexpr int kWebsiteButton = 1052;

    explicit AboutDialog(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    void OnHelp();
    void OnWebsite();
};

}  // namespace kelvara
