/*
 * Checks where templates are searched for, how names from several folders merge, and how
 * TemplateChooser turns a list of names and typed fields into its remembered settings.
 * TemplateSearchFolders builds the folder order from the program's location and the XDG data
 * variables, and ListTemplateNames and FindTemplateFolder read those folders. Open gives the
 * chooser its rows, InitialRow picks the row to select, and Accept checks the typed fields and
 * updates templateName, imagesPerPage and websiteTitle only when all of them pass.
 */
#include "publishing/TemplateChooser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "publishing/TemplateCatalog.h"
#include "tests/support/TestSupport.h"
#include "utilities/ProgramLocation.h"

namespace kelvara {
namespace {

using test::TempDir;
using test::ScopedEnvironment;
using test::WriteFile;

// The ASSERT ends only this helper on failure, so the calling test goes on.
void MakeFolders(const TempDir& root, std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_EQ(::mkdir((root / name).c_str(), 0755), 0) << name;
}

TEST(TemplateCatalogTest, SearchFoldersStartBesideTheProgramThenFollowTheDataFolders) {
    const std::string program = GetAppPath(false);
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    // GetAppPath(false) is the program's folder with a trailing slash, and GetAppPath(true) starts
    // with it.
    EXPECT_EQ(GetAppPath(true).rfind(program, 0), 0u);

    {
        const ScopedEnvironment home("XDG_DATA_HOME", "/data/home/");
        const ScopedEnvironment dirs("XDG_DATA_DIRS", "/opt/share:relative/share::/usr/share/");
        // The relative entry and the empty one between colons are dropped, and a trailing slash is
        // not doubled before the appended folder.
        EXPECT_EQ(TemplateSearchFolders(),
                  (StringList{program + "templates", program + "../share/kelvara/templates", "/data/home/kelvara/templates", "/opt/share/kelvara/templates",
                              "/usr/share/kelvara/templates"}));
    }
    // With XDG_DATA_HOME unset the user folder comes from HOME/.local/share, and an empty
    // XDG_DATA_DIRS falls back to /usr/local/share and then /usr/share.
    const ScopedEnvironment home("XDG_DATA_HOME", nullptr);
    const ScopedEnvironment user("HOME", "/home/someone");
    const ScopedEnvironment dirs("XDG_DATA_DIRS", "");
    EXPECT_EQ(TemplateSearchFolders(),
              (StringList{program + "templates", program + "../share/kelvara/templates",
                          "/home/someone/.local/share/kelvara/templates",
                          "/usr/local/share/kelvara/templates", "/usr/share/kelvara/templates"}));
}

// Names from every folder, sorted; an earlier folder's template hides a later one of the
// same name, also when the generator looks it up.
TEST(TemplateCatalogTest, EarlierFoldersHideLaterTemplatesOfTheSameName) {
    const TempDir first;
    const TempDir second;
    MakeFolders(first, {"simple_list", "Zoom_view"});
    MakeFolders(second, {"simple_list", "art_deco"});
    WriteFile(first / "notes.txt", "a file is no template");
    const StringList search = {first.Path(), first / "missing", second.Path()};

    // Sorted without regard to case, so Zoom_view follows simple_list; the missing folder and the
    // plain file add nothing.
    EXPECT_EQ(ListTemplateNames(search), (StringList{"art_deco", "simple_list", "Zoom_view"}));
    EXPECT_EQ(FindTemplateFolder(search, "simple_list"), first / "simple_list");
    EXPECT_EQ(FindTemplateFolder(search, "art_deco"), second / "art_deco");
    // This lookup matches case exactly, unlike the chooser's remembered name.
    EXPECT_EQ(FindTemplateFolder(search, "zoom_view"), "");
    EXPECT_EQ(FindTemplateFolder(search, "notes.txt"), "");
}

TEST(TemplateChooserTest, OpensOnTheRememberedTemplateIgnoringCase) {
    const TempDir root;
    MakeFolders(root, {"Blue", "green_frames"});
    TemplateChooser chooser;
    EXPECT_EQ(chooser.imagesPerPage, 10);
    EXPECT_EQ(chooser.websiteTitle, "My Photo Website");
    EXPECT_EQ(chooser.templateName, "");

    chooser.Open(ListTemplateNames({root.Path()}));
    EXPECT_EQ(chooser.Rows(), (StringList{"Blue", "green_frames"}));
    // An empty remembered name selects row 0, and so does a name not in the list; no rows give -1.
    EXPECT_EQ(chooser.InitialRow(), 0);

    chooser.templateName = "GREEN_FRAMES";
    chooser.Open(ListTemplateNames({root.Path()}));
    EXPECT_EQ(chooser.InitialRow(), 1);

    chooser.templateName = "gone_away";
    chooser.Open(ListTemplateNames({root.Path()}));
    EXPECT_EQ(chooser.InitialRow(), 0);

    chooser.Open(ListTemplateNames({root / "missing"}));
    EXPECT_EQ(chooser.InitialRow(), -1);
}

TEST(TemplateChooserTest, OkTakesTheSelectedRowOrTheFirst) {
    const TempDir root;
    MakeFolders(root, {"Blue", "green_frames"});
    TemplateChooser chooser;
    chooser.Open(ListTemplateNames({root.Path()}));

    // An empty return means accepted; the spaces around the number are trimmed.
    EXPECT_EQ(chooser.Accept(1, " 12 ", "Holiday"), "");
    EXPECT_EQ(chooser.templateName, "green_frames");
    EXPECT_EQ(chooser.imagesPerPage, 12);
    EXPECT_EQ(chooser.websiteTitle, "Holiday");

    EXPECT_EQ(chooser.Accept(-1, "12", "Holiday"), "");
    EXPECT_EQ(chooser.templateName, "Blue");

    // With no rows the earlier templateName stays, while the other fields still update.
    chooser.Open(ListTemplateNames({root / "missing"}));
    EXPECT_EQ(chooser.Accept(-1, "3", "Other"), "");
    EXPECT_EQ(chooser.templateName, "Blue");
    EXPECT_EQ(chooser.imagesPerPage, 3);
}

// Images per page outside 1..1000 or not a number keep the dialog open and change nothing.
TEST(TemplateChooserTest, ImagesPerPageMustBeAWholeNumberFromOneToAThousand) {
    const TempDir root;
    MakeFolders(root, {"Blue"});
    TemplateChooser chooser;
    chooser.Open(ListTemplateNames({root.Path()}));
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0", "Please enter an integer between 1 and 1000."},
        {"-5", "Please enter an integer between 1 and 1000."},
        {"1001", "Please enter an integer between 1 and 1000."},
        {"99999999999999999999", "Please enter an integer."},
        {"", "Please enter an integer."},
        {"ten", "Please enter an integer."},
        {"10 pages", "Please enter an integer."},
        {"2.5", "Please enter an integer."},
    };
    // Each refusal returns its message and leaves all three fields at their defaults; a number too
    // large to read counts as not an integer.
    for (const auto& c : cases) {
        EXPECT_EQ(chooser.Accept(0, c.text, "Changed"), c.message) << c.text;
        EXPECT_EQ(chooser.imagesPerPage, 10);
        EXPECT_EQ(chooser.websiteTitle, "My Photo Website");
        EXPECT_EQ(chooser.templateName, "");
    }
    // A leading plus is accepted, and 1000 is the top of the range.
    EXPECT_EQ(chooser.Accept(0, "+1000", "Changed"), "");
    EXPECT_EQ(chooser.imagesPerPage, 1000);
}

}  // namespace
}  // namespace kelvara
