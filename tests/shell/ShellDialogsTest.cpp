#include "shell/AboutDialog.h"
#include "shell/SpareDialogs.h"

#include "controls/ImageButton.h"
#include "engine/WatermarkTags.h"
#include "forms/ControlIds.h"
#include "forms/FormGlobals.h"
#include "forms/LumoDlg.h"
#include "platform/RegistryStore.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "utilities/ProgramLocation.h"
#include "utilities/ui/HelpPage.h"
#include "utilities/ui/ShellHelpers.h"

#include "tests/support/ScopedCurrentUser.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace kelvara {
namespace {

// The build puts the page beside the test programs, as it does beside the program.
std::string PageBesideThisProgram() { return GetModulePath(false) + "help/index.html"; }

TEST(HelpPage, TheHelpButtonsOpenTheLocalPageAndAboutKeepsItsSite) {
    ASSERT_EQ(HelpPagePath(), PageBesideThisProgram());
    const QUrl page = LocalFileUrl(PageBesideThisProgram());
    FakeServices services;
    AboutDialog about;
    FindControlAs<QAbstractButton>(&about, AboutDialog::kWebsiteButton)->click();
    FindControlAs<QAbstractButton>(&about, AboutDialog::kHelpButton)->click();
    const test::ScopedCurrentUser user{RegistryStore::CreateInMemory()};
    CLumoDlg dialogMode;
    FindControlAs<QAbstractButton>(&dialogMode, form_ids::kHelp)->click();

    ASSERT_EQ(services.launcher.opened.size(), 3u);
    EXPECT_EQ(services.launcher.opened[0].toString().toStdString(), kProductSiteAddress);
    EXPECT_EQ(services.launcher.opened[1], page);
    EXPECT_TRUE(services.launcher.opened[1].isLocalFile());
    EXPECT_EQ(services.launcher.opened[2], page);
    EXPECT_TRUE(services.messageBoxes.shown.empty());
    FindControlAs<QAbstractButton>(&about, 1)->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(HelpPage, IsFoundBesideTheProgramOrWhereItIsInstalled) {
    test::TempDir root;
    const auto make = [&root](const std::string& file) {
        std::filesystem::create_directories(std::filesystem::path(root / file).parent_path());
        test::WriteFile(root / file, "<html></html>");
    };
    make("prefix/share/kelvara/help/index.html");
    make("both/bin/help/index.html");
    make("both/share/kelvara/help/index.html");
    make("build/shell/help/index.html");
    std::filesystem::create_directories(root / "prefix/bin");
    std::filesystem::create_directories(root / "empty/bin");
    std::filesystem::create_directories(root / "folder/help/index.html");
    const struct {
        const char* name;
        std::string programFolder;
        std::string page;
    } cases[] = {
        {"installed", root / "prefix/bin/", root / "prefix/bin/../share/kelvara/help/index.html"},
        {"beside the program, before the installed one", root / "both/bin/", root / "both/bin/help/index.html"},
        {"a build tree's program", root / "build/shell/", root / "build/shell/help/index.html"},
        {"nothing anywhere", root / "empty/bin/", ""},
        {"a folder named like the page", root / "folder/", ""},
        {"no program folder", "", ""},
    };
    for (const auto& entry : cases) EXPECT_EQ(FindHelpPage(entry.programFolder), entry.page) << entry.name;
}

TEST(HelpPage, APageThatIsMissingOrCannotBeOpenedIsSaidInABox) {
    FakeServices services;
    OpenHelpPage(nullptr, "");
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_NE(services.messageBoxes.shown[0].text.find("The help page was not found."), std::string::npos)
        << services.messageBoxes.shown[0].text;
    EXPECT_TRUE(services.launcher.opened.empty());

    services.launcher.answer = false;
    OpenHelpPage(nullptr, PageBesideThisProgram());
    ASSERT_EQ(services.messageBoxes.shown.size(), 2u);
    EXPECT_EQ(services.messageBoxes.shown[1].text,
              "The help page " + PageBesideThisProgram() + " could not be opened: no program of the desktop shows it.");
}

// The page explains every tag a watermark text may use; a tag added to the program and not to
// the page fails here.
TEST(HelpPage, NamesEveryWatermarkTag) {
    const std::string page = test::ReadFile(PageBesideThisProgram());
    for (const std::string_view tag : WatermarkTags) {
        if (tag == "<fdate>") continue;  // known but never replaced
        const std::string escaped = "&lt;" + std::string(tag.substr(1, tag.size() - 2)) + "&gt;";
        EXPECT_NE(page.find("<code>" + escaped + "</code>"), std::string::npos) << tag;
    }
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

// The ids of the buttons an Enter pressed in window: it goes to the widget with the focus and
// on to its parents, as a typed key does, after `passed` has had the focus and lost it (as
// Tab moving past a button does).
std::vector<int> ButtonsPressedByEnter(QWidget& window, QWidget* passed, QWidget* focus) {
    std::vector<int> pressed;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        QObject::connect(button, &QAbstractButton::pressed, [&pressed, button] { pressed.push_back(ControlId(button)); });
        // What the buttons would do is not this test's business.
        button->disconnect(SIGNAL(clicked(bool)));
        button->disconnect(SIGNAL(clicked()));
    }
    window.show();
    QApplication::setActiveWindow(&window);
    if (passed != nullptr) passed->setFocus(Qt::TabFocusReason);
    focus->setFocus(Qt::TabFocusReason);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(focus, &enter);
    window.hide();
    return pressed;
}

// Enter presses the button each window's definition makes its default, never a button that
// had the focus before and lost it; a window without a default presses nothing.
TEST(DialogDefaults, EnterPressesTheDefaultButtonOnly) {
    FakeServices services;
    const test::ScopedCurrentUser user{RegistryStore::CreateInMemory()};
    struct Case {
        const char* name;
        std::unique_ptr<QWidget> window;
        int passed;  // the id of a control that had the focus first, or 0
        int focus;   // the id of the control with the focus, or 0 for the window itself
        std::vector<int> pressed;
    };
    Case cases[] = {
        {"spare dialog, past Cancel into the edit", std::make_unique<SpareDialog>(), 2, 212, {1}},
        {"spare dialog, past Button1 into the edit", std::make_unique<SpareDialog>(), 1025, 212, {1}},
        {"help dialog", std::make_unique<HelpDialog>(), 0, 0, {1}},
        {"TIFF test dialog: no default", std::make_unique<TiffTestDialog>(), 1078, 0, {}},
        {"Dialog mode, past browse into the percent", std::make_unique<CLumoDlg>(), form_ids::kBrowseInput,
         form_ids::kPercent, {form_ids::kResize}},
    };
    for (Case& c : cases) {
        QWidget* passed = c.passed != 0 ? FindControl(c.window.get(), c.passed) : nullptr;
        QWidget* focus = c.focus != 0 ? FindControl(c.window.get(), c.focus) : c.window.get();
        ASSERT_NE(focus, nullptr) << c.name;
        EXPECT_EQ(ButtonsPressedByEnter(*c.window, passed, focus), c.pressed) << c.name;
    }
}

}  // namespace
}  // namespace kelvara
