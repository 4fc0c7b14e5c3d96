#include "publishing/WebsiteCommand.h"

#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "publishing/TemplateDialog.h"
#include "tests/support/TestSupport.h"

#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kelvara {
namespace {

// A photo and its thumbnail, and the project's templates under a data folder of the test's own.
TEST(WebsiteCommand, TheChosenTemplateBecomesASiteThatOpensOnYes) {
    test::TempDir work;
    std::filesystem::create_directories(work / "out");
    std::filesystem::create_directories(work / "thumbs");
    test::WriteFile(work / "out/Paris #1.jpg", "photo");
    test::WriteFile(work / "thumbs/Paris #1.jpg", "thumb");
    const std::string templates = work / "data/kelvara/templates";
    std::filesystem::create_directories(templates);
    std::filesystem::copy(std::string(KELVARA_SOURCE_DIR) + "/resources/templates", templates,
                          std::filesystem::copy_options::recursive);
    const test::ScopedEnvironment dataHome("XDG_DATA_HOME", (work / "data").c_str());

    FakeServices services;
    services.modal.script = [](QDialog& dialog) { FindControlAs<QPushButton>(&dialog, IDOK)->click(); };
    services.messageBoxes.answers = {IDYES};
    g_templateDialog.templateName = "simple_list";
    CreatePhotoWebsite(nullptr, work / "out", work / "thumbs");

    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_NE(services.messageBoxes.shown[0].text.find("Your website was created"), std::string::npos);
    ASSERT_EQ(services.launcher.opened.size(), 1u);
    const std::string page = services.launcher.opened[0].toLocalFile().toStdString();
    EXPECT_TRUE(test::FileExists(page)) << page;
    EXPECT_EQ(page.rfind(work / "out/simple_list/", 0), 0u) << page;

    // Cancelled in the template dialog: nothing is made, nothing is asked.
    services.modal.script = nullptr;
    CreatePhotoWebsite(nullptr, work / "out", work / "thumbs");
    EXPECT_EQ(services.messageBoxes.shown.size(), 1u);
}

}  // namespace
}  // namespace kelvara
