#include "shell/AboutDialog.h"
#include "shell/SpareDialogs.h"

#include "controls/ImageButton.h"
#include "forms/FormGlobals.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"

#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

#include <filesystem>

namespace kelvara {
namespace {

TEST(AboutDialog, ButtonsOpenTheHelpAndTheProjectPage) {
    FakeServices services;
    AboutDialog dialog;
    ASSERT_NE(FindControlAs<ImageButton>(&dialog, AboutDialog::kHelpButton), nullptr);
    FindControlAs<QAbstractButton>(&dialog, AboutDialog::kWebsiteButton)->click();
    ASSERT_EQ(services.launcher.opened.size(), 1u);
    EXPECT_EQ(services.launcher.opened[0].toString().toStdString(), kProductSiteAddress);
    FindControlAs<QAbstractButton>(&dialog, AboutDialog::kHelpButton)->click();
    const std::string help = AboutDialog::HelpFilePath();
    if (help.empty()) {
        EXPECT_EQ(services.launcher.opened.size(), 1u);  // no README to open
    } else {
        ASSERT_EQ(services.launcher.opened.size(), 2u);
        EXPECT_EQ(services.launcher.opened[1].toLocalFile().toStdString(), help);
    }
    FindControlAs<QAbstractButton>(&dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(AboutDialog, FindsTheHelpInstalledBesideTheProgramOrInTheSourceOfItsBuild) {
    test::TempDir root;
    const auto make = [&root](const std::string& file, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root / file).parent_path());
        test::WriteFile(root / file, text);
    };
    make("prefix/share/doc/kelvara/README.md", "installed");
    make("prefix/bin/README.md", "beside");
    make("beside/README.md", "beside");
    make("src/README.md", "source");
    make("build/CMakeCache.txt", "# This is the CMakeCache file.\nKelvara_BINARY_DIR:STATIC=x\nCMAKE_HOME_DIRECTORY:INTERNAL=" +
                                     root / "src" + "\nCMAKE_BUILD_TYPE:STRING=Release\n");
    make("gone/CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + root / "no-such-source" + "\n");
    make("strange/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Release\n");
    std::filesystem::create_directories(root / "strange/shell");
    std::filesystem::create_directories(root / "empty/bin");
    std::filesystem::create_directories(root / "folder/README.md");
    const struct {
        const char* name;
        std::string programFolder;
        std::string help;
    } cases[] = {
        {"installed, before the one beside", root / "prefix/bin/", root / "prefix/bin/../share/doc/kelvara/README.md"},
        {"beside the program", root / "beside/", root / "beside/README.md"},
        {"a build tree's program", root / "build/shell/", root / "src/README.md"},
        {"a program deeper in the build tree", root / "build/tools/devtool/", root / "src/README.md"},
        {"a build whose source has gone", root / "gone/shell/", ""},
        {"a cache that names no source", root / "strange/shell/", ""},
        {"nothing anywhere", root / "empty/bin/", ""},
        {"a folder named like the file", root / "folder/", ""},
        {"no program folder", "", ""},
    };
    for (const auto& entry : cases) EXPECT_EQ(AboutDialog::FindHelpFile(entry.programFolder), entry.help) << entry.name;
}

TEST(AboutDialog, HelpThatIsMissingOrCannotBeOpenedIsSaidInABox) {
    FakeServices services;
    test::TempDir folder;
    const std::string readme = folder / "README.md";
    test::WriteFile(readme, "help");

    AboutDialog::OpenHelp(nullptr, readme);
    ASSERT_EQ(services.launcher.opened.size(), 1u);
    EXPECT_EQ(services.launcher.opened[0].toLocalFile().toStdString(), readme);
    EXPECT_TRUE(services.messageBoxes.shown.empty());

    AboutDialog::OpenHelp(nullptr, "");
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_NE(services.messageBoxes.shown[0].text.find("README.md was not found"), std::string::npos);
    EXPECT_EQ(services.launcher.opened.size(), 1u);

    services.launcher.answer = false;
    AboutDialog::OpenHelp(nullptr, readme);
    ASSERT_EQ(services.messageBoxes.shown.size(), 2u);
    EXPECT_EQ(services.messageBoxes.shown[1].text,
              "The help file " + readme + " could not be opened: no program of the desktop shows it.");
}

TEST(SpareDialogs, ListStylesStayDisabledAndTheTiffChoiceChangesNothing) {
    for (int command = 59408; command <= 59413; ++command) {
        EXPECT_TRUE(IsListStyleCommand(command));
        EXPECT_FALSE(ListStyleCommandEnabled(command));
    }
    EXPECT_FALSE(IsListStyleCommand(59414));

    FakeServices services;
    services.pickers.filesAnswer = {"/photos/scan.tif"};
    TiffTestDialog dialog;
    FindControlAs<QAbstractButton>(&dialog, 1078)->click();
    ASSERT_EQ(services.pickers.fileRequests.size(), 1u);
    EXPECT_EQ(services.pickers.fileRequests[0].filter, QStringLiteral("TIFF File (*.tif *.tiff)"));
    EXPECT_TRUE(services.messageBoxes.shown.empty());
    for (const int id : {1026, 1077}) FindControlAs<QAbstractButton>(&dialog, id)->click();
    EXPECT_TRUE(services.launcher.opened.empty());

    CLumoView view;
    view.show();
    view.grab();  // draws it
    ASSERT_EQ(view.count(), 1);
    EXPECT_EQ(view.item(0)->text(), QStringLiteral("Item!"));
    HelpDialog help;
    SpareDialog spare;
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Help"));
    EXPECT_NE(FindControl(&spare, 212), nullptr);
}

}  // namespace
}  // namespace kelvara
