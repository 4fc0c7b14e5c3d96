#include "shell/AboutDialog.h"
#include "shell/SpareDialogs.h"

#include "controls/ImageButton.h"
#include "forms/FormGlobals.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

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
