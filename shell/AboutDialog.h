// The About box: the program's mark, name and version, and two buttons that open the help
// (the program's README) and the project's page.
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

    // The help of the program whose folder is `programFolder` (with its trailing separator):
    // the README installed with it (share/doc/kelvara beside its bin folder), one beside it, or,
    // for a program in a build tree, the README of the source tree that build was made from.
    // "" when there is none.
    static std::string FindHelpFile(const std::string& programFolder);
    // FindHelpFile of the running program.
    static std::string HelpFilePath();
    // Opens the help file through the launcher; a box says when there is none ("") or the
    // desktop could not open it.
    static void OpenHelp(QWidget* owner, const std::string& path);
};

}  // namespace kelvara
