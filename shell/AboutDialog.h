// The About box: the program's mark, name and version, and two buttons that open the help
// (the README installed with the program) and the project's page.
#pragma once

#include <QDialog>

#include <string>

namespace kelvara {

class ImageButton;

class AboutDialog : public QDialog {
public:
    static constexpr int kTemplateId = 100;
    static constexpr int kHelpButton = 1049;
    static constexpr int kWebsiteButton = 1052;

    explicit AboutDialog(QWidget* parent = nullptr);

    void OnHelp();
    void OnWebsite();

    // The README beside the installed program or in the build tree; "" when none is found.
    static std::string HelpFilePath();
};

}  // namespace kelvara
