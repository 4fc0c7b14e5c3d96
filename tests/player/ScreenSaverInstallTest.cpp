#include "player/ScreenSaverInstall.h"

#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// desktop-file-validate's verdict: empty when the entry is valid, its complaints otherwise.
std::string DesktopEntryComplaints(const std::string& path) {
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {QString::fromStdString(path)});
    if (!validator.waitForFinished(30000)) return "desktop-file-validate did not run";
    const std::string output = validator.readAll().toStdString();
    return validator.exitCode() == 0 && output.empty() ? std::string() : output;
}

TEST(ScreenSaverInstall, DataFolderFollowsTheDesktopConvention) {
    ScopedEnvironment home("HOME", "/home/ana");
    {
        ScopedEnvironment data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(UserDataFolder(), "/home/ana/.local/share");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/data/ana");
        EXPECT_EQ(UserDataFolder(), "/data/ana");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", "relative/ignored");
        EXPECT_EQ(UserDataFolder(), "/home/ana/.local/share");
    }
    ScopedEnvironment noHome("HOME", nullptr);
    ScopedEnvironment data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(UserDataFolder(), "");
}

TEST(ScreenSaverInstall, PlansAProgramAndADesktopEntryUnderTheDataFolder) {
    InstalledScreenSaver plan;
    std::string error;
    ASSERT_TRUE(PlanScreenSaverInstall("saver_03-07-2026.exe", "/home/ana/.local/share", plan, error));
    EXPECT_EQ(plan.programPath, "/home/ana/.local/share/kelvara/screensavers/saver_03-07-2026.scr");
    EXPECT_EQ(plan.desktopEntryPath, "/home/ana/.local/share/applications/kelvara-screensaver-saver_03-07-2026.desktop");

    ASSERT_TRUE(PlanScreenSaverInstall("my saver (1).exe", "/d", plan, error));
    EXPECT_EQ(plan.programPath, "/d/kelvara/screensavers/my saver (1).scr");
    EXPECT_EQ(plan.desktopEntryPath, "/d/applications/kelvara-screensaver-my-saver--1-.desktop");

    // A C1 control (U+0085, a line break to readers that know Unicode) is refused as C0 is,
    // and the refusal names the program on one line.
    const std::pair<std::string, std::string> refused[] = {
        {"", "/d"}, {"..", "/d"}, {"line\nbreak.exe", "/d"}, {"next\xc2\x85line.exe", "/d"}, {"saver.exe", ""}};
    for (const auto& [name, folder] : refused) {
        error.clear();
        EXPECT_FALSE(PlanScreenSaverInstall(name, folder, plan, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(error.find_first_of("\n\r"), std::string::npos) << error;
    }
    error.clear();
    PlanScreenSaverInstall("next\xc2\x85line.exe", "/d", plan, error);
    EXPECT_EQ(error, "cannot install a program named next\\u0085line.exe");
}

TEST(ScreenSaverInstall, WritesTheProgramAndAValidDesktopEntry) {
    // Names a desktop entry must quote or escape: blanks, quotes, $, backslash, %.
    const std::string names[] = {"saver_03-07-2026.exe", "my \"best\" $HOME 100% \\ saver.exe"};
    for (const std::string& name : names) {
        TempDir folder;
        const std::string source = folder / "source";
        WriteFile(source, std::string("\x7f" "ELF program bytes\0\x01", 21));
        InstalledScreenSaver plan;
        std::string error;
        ASSERT_TRUE(PlanScreenSaverInstall(name, folder / "share", plan, error)) << error;
        ASSERT_TRUE(InstallScreenSaver(source, plan, error)) << error;

        EXPECT_EQ(ReadFile(plan.programPath), ReadFile(source)) << name;
        struct stat status {};
        ASSERT_EQ(::stat(plan.programPath.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0755u) << name;
        EXPECT_EQ(DesktopEntryComplaints(plan.desktopEntryPath), "") << name;

        const std::string entry = ReadFile(plan.desktopEntryPath);
        EXPECT_NE(entry.find("Type=Application\n"), std::string::npos);
        EXPECT_NE(entry.find(" /s\n"), std::string::npos) << entry;
    }
}

TEST(ScreenSaverInstall, ExecLineQuotesThePath) {
    const std::string entry = ScreenSaverDesktopEntry("/home/a b/\"q\" $x 5% \\.scr", "Title");
    // Quoted for the Exec parser (\" \$ \\ and %%), then backslashes doubled for the file.
    EXPECT_NE(entry.find("Exec=\"/home/a b/\\\\\"q\\\\\" \\\\$x 5%% \\\\\\\\.scr\" /s\n"), std::string::npos) << entry;
}

TEST(ScreenSaverInstall, AnUnreadableSourceWritesNothing) {
    TempDir folder;
    InstalledScreenSaver plan;
    std::string error;
    ASSERT_TRUE(PlanScreenSaverInstall("saver.exe", folder / "share", plan, error));
    EXPECT_FALSE(InstallScreenSaver(folder / "missing", plan, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_FALSE(FileExists(plan.programPath));
    EXPECT_FALSE(FileExists(plan.desktopEntryPath));
}

TEST(ScreenSaverInstall, AFolderThatCannotBeMadeIsAnError) {
    TempDir folder;
    const std::string source = folder / "source";
    WriteFile(source, "program");
    WriteFile(folder / "share", "a file where the data folder should be");
    InstalledScreenSaver plan;
    std::string error;
    ASSERT_TRUE(PlanScreenSaverInstall("saver.exe", folder / "share", plan, error));
    EXPECT_FALSE(InstallScreenSaver(source, plan, error));
    EXPECT_NE(error.find("cannot create the folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace kelvara::test
