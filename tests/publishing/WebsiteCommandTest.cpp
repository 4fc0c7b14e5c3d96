// The website button of the package dialog: the template chosen in the template dialog, the
// site generated on a worker, and the box it ends with.
#include "publishing/WebsiteCommand.h"

#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "publishing/PackageDialog.h"
#include "publishing/TemplateDialog.h"
#include "tests/publishing/BlockingSource.h"
#include "tests/publishing/JpegTestPhotos.h"
#include "tests/publishing/PublishingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kelvara {
namespace {

// A photo and its thumbnail, an empty file under a photo's name with its own thumbnail, and
// the project's templates under a data folder of the test's own.
TEST(WebsiteCommand, TheChosenTemplateBecomesASiteThatOpensOnYes) {
    test::TempDir work;
    std::filesystem::create_directories(work / "out");
    std::filesystem::create_directories(work / "thumbs");
    const std::string photo = test::EncodedPhoto(test::QuarteredPhoto(40, 30));
    test::WriteFile(work / "out/Paris #1.jpg", photo);
    test::WriteFile(work / "thumbs/Paris #1.jpg", photo);
    test::WriteFile(work / "out/empty.jpg", "");
    test::WriteFile(work / "thumbs/empty.jpg", photo);
    const std::string templates = work / "data/kelvara/templates";
    std::filesystem::create_directories(templates);
    std::filesystem::copy(std::string(KELVARA_SOURCE_DIR) + "/resources/templates", templates,
                          std::filesystem::copy_options::recursive);
    const test::ScopedEnvironment dataHome("XDG_DATA_HOME", (work / "data").c_str());

    FakeServices services;
    services.modal.script = [](QDialog& dialog) {
        auto& chooser = dynamic_cast<TemplateDialogWindow&>(dialog);
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return !chooser.ReadingTemplates(); }));
        FindControlAs<QPushButton>(&dialog, IDOK)->click();
    };
    services.messageBoxes.answers = {IDYES};
    g_templateDialog.templateName = "simple_list";
    PackageDialog dialog;
    dialog.outputFolder = work / "out";
    dialog.thumbnailFolder = work / "thumbs";
    dialog.OnCreateWebsite();
    EXPECT_TRUE(dialog.Busy());
    EXPECT_FALSE(FindControl(&dialog, kCreateWebsiteButton)->isEnabled());
    test::ProcessEventsWhile([&] { return dialog.Busy(); });

    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    const std::string& box = services.messageBoxes.shown[0].text;
    EXPECT_EQ(box.rfind("Your website was created", 0), 0u) << box;
    EXPECT_NE(box.find("Left out, they would not show on the site:\nempty.jpg: empty file\n"), std::string::npos) << box;
    ASSERT_EQ(services.launcher.opened.size(), 1u);
    const std::string page = services.launcher.opened[0].toLocalFile().toStdString();
    EXPECT_TRUE(test::FileExists(page)) << page;
    EXPECT_EQ(page.rfind(work / "out/simple_list/", 0), 0u) << page;
    EXPECT_EQ(test::ReadFile(work / "out/simple_list/images/Paris #1.jpg"), photo);
    EXPECT_FALSE(test::FileExists(work / "out/simple_list/images/empty.jpg"));

    // Cancelled in the template dialog: nothing is made, nothing is asked.
    services.modal.script = nullptr;
    dialog.OnCreateWebsite();
    EXPECT_FALSE(dialog.Busy());
    EXPECT_EQ(services.messageBoxes.shown.size(), 1u);
}

}  // namespace
}  // namespace kelvara
