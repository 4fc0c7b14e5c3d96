#include "utilities/ui/ShellHelpers.h"

#include "platform/ui/FakeServices.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace kelvara {
namespace {

TEST(LocalFileUrl, AwkwardPathsStayFileUrlsOfTheSameBytes) {
    const std::string paths[] = {
        "/photos/Trip 2004/a b.jpg", "/photos/#1.jpg", "/photos/100%.jpg", "/photos/what?.jpg",
        "/-rf /", "/photos/,comma,.jpg", std::string("/photos/caf\xE9.jpg"),  // Latin-1, not UTF-8
    };
    for (const std::string& path : paths) {
        const QUrl url = LocalFileUrl(path);
        EXPECT_TRUE(url.isValid()) << path;
        EXPECT_EQ(url.scheme(), QStringLiteral("file")) << path;
        EXPECT_TRUE(url.query().isEmpty() && url.fragment().isEmpty()) << path;
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.toEncoded(QUrl::RemoveScheme)).toStdString(), "//" + path) << path;
    }
    const std::string relative = LocalFileUrl("-rf").toLocalFile().toStdString();
    EXPECT_EQ(relative.front(), '/');
    EXPECT_EQ(relative.substr(relative.size() - 4), "/-rf");
}

TEST(ShellHelpers, EverythingReachesTheLauncherAsAUrl) {
    FakeServices services;
    test::TempDir folder;
    const std::string photo = folder / "-a #1.jpg";
    test::WriteFile(photo, "x");
    OpenFolderInExplorer(folder.Path());
    FindInFolder(nullptr, folder.Path());
    EXPECT_EQ(PreviewFile(nullptr, photo), ERROR_SUCCESS);
    EXPECT_EQ(PreviewFile(nullptr, folder / "missing.jpg"), ERROR_FILE_NOT_FOUND);
    services.launcher.answer = false;
    EXPECT_EQ(ShowFileProperties(nullptr, photo), ERROR_NO_ASSOCIATION);
    PrintFile(photo);
    OpenUrl("https://example.org/help.html");
    ASSERT_EQ(services.launcher.opened.size(), 4u);
    EXPECT_EQ(services.launcher.opened[0].toLocalFile().toStdString(), folder.Path());
    EXPECT_EQ(services.launcher.opened[2].toLocalFile().toStdString(), photo);
    EXPECT_EQ(services.launcher.opened[3].host(), QStringLiteral("example.org"));
    EXPECT_EQ(services.launcher.properties, std::vector<std::string>{photo});
    EXPECT_EQ(services.launcher.printed, std::vector<std::string>{photo});
}

TEST(ShellHelpers, MailFieldsArePercentEncoded) {
    FakeServices services;
    SendMail("a@b.org", "Trip & more?", "line 1\nbody=x#y");
    ASSERT_EQ(services.launcher.opened.size(), 1u);
    const QUrl url = services.launcher.opened[0];
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Trip & more?"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("line 1\nbody=x#y"));
    EXPECT_TRUE(url.fragment().isEmpty());
}

TEST(ShellHelpers, FileDialogAnswers) {
    FakeServices services;
    EXPECT_EQ(ShowFileDialog("Images|*.jpg;*.JPEG||", false, false, "/photos"), "");  // cancel
    ASSERT_EQ(services.pickers.fileRequests.size(), 1u);
    EXPECT_EQ(services.pickers.fileRequests[0].filter, QStringLiteral("Images (*.jpg *.JPEG)"));
    EXPECT_EQ(services.pickers.fileRequests[0].initialFolder, "/photos");
    services.pickers.filesAnswer = {"/photos/a.jpg"};
    EXPECT_EQ(ShowFileDialog("All|*.*||", true, false, ""), "/photos/a.jpg");
    services.pickers.filesAnswer = {"/photos/a.jpg", "/photos/b c.jpg"};
    EXPECT_EQ(ShowFileDialog("All|*.*||", true, false, ""), std::string("/photos\0a.jpg\0b c.jpg\0\0", 23));
}

TEST(ShellHelpers, FontAndColorReplacedOnlyWhenConfirmed) {
    FakeServices services;
    std::optional<Font> font;
    COLORREF color = 0x123456;
    EXPECT_FALSE(ChooseFontAndColor(font, color));
    EXPECT_FALSE(font.has_value());
    EXPECT_EQ(color, 0x123456u);
    FontAndColor chosen;
    std::strcpy(chosen.font.lfFaceName, "Courier New");
    chosen.font.lfHeight = -16;
    chosen.color = 0x0000FF;
    services.pickers.fontAnswer = chosen;
    EXPECT_TRUE(ChooseFontAndColor(font, color));
    EXPECT_EQ(GetFontFaceName(font), "Courier New");
    EXPECT_EQ(color, 0x0000FFu);
}

TEST(ShellHelpers, ProgramPathAndGuids) {
    const std::string program = GetModulePath(true);
    const std::string folder = GetModulePath(false);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(program.substr(0, folder.size()), folder);
    EXPECT_EQ(access(program.c_str(), X_OK), 0);

    const std::string guid = NewGuidString();
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_EQ(ClsidToString(StringToClsid(guid)), guid);
    EXPECT_EQ(ClsidToString(StringToClsid("{8856F961-340A-11D0-A96B-00C04FD705A2}")),
              "{8856F961-340A-11D0-A96B-00C04FD705A2}");
    EXPECT_EQ(StripGuidPunctuation("{8856F961-340A-11D0}"), "8856F961340A11D0");
    EXPECT_EQ(NewGuidHex().size(), 32u);
    EXPECT_EQ(CreateUniqueMutex()->name.size(), 32u);
}

TEST(ShellHelpers, UrlShortcutIsAValidDesktopLink) {
    test::TempDir folder;
    const std::string shortcut = folder / "Kelvara Help.desktop";
    ASSERT_EQ(CreateUrlShortcut("https://example.org/help", shortcut, "", "kelvara", 0), S_OK);
    const std::string entry = test::ReadFile(shortcut);
    EXPECT_NE(entry.find("Type=Link\n"), std::string::npos);
    EXPECT_NE(entry.find("URL=https://example.org/help\n"), std::string::npos);
    EXPECT_NE(entry.find("Name=Kelvara Help\n"), std::string::npos);
    const test::ProcessResult validated = test::RunProcess({"desktop-file-validate", shortcut});
    EXPECT_TRUE(validated.ExitedWith(0)) << validated.Describe() << "\n" << validated.output;
    EXPECT_EQ(CreateUrlShortcut("https://x\nExec=rm", folder / "bad.desktop", "", "", 0), E_FAIL);
    EXPECT_EQ(CreateUrlShortcut("https://x", folder / "no/such/folder.desktop", "", "", 0), E_FAIL);
}

TEST(ShellHelpers, PropertiesOfObjectsByName) {
    QLabel label(QStringLiteral("caption"));
    std::string text;
    EXPECT_TRUE(GetDispatchString(&label, "text", text));
    EXPECT_EQ(text, "caption");
    EXPECT_TRUE(PutDispatchProperty(&label, "text", QStringLiteral("changed")));
    EXPECT_EQ(label.text(), QStringLiteral("changed"));
    EXPECT_FALSE(PutDispatchProperty(&label, "noSuchProperty", 1));
    EXPECT_FALSE(HasDispatchProperty(&label, "noSuchProperty"));
    double number = -1;
    EXPECT_TRUE(GetDispatchDouble(&label, "margin", number));
    EXPECT_EQ(number, 0.0);
    EXPECT_TRUE(GetDispatchDouble(&label, "text", number));
    EXPECT_EQ(number, 0.0);  // a text is no number
    bool flag = true;
    EXPECT_TRUE(GetDispatchBool(&label, "wordWrap", flag));
    EXPECT_FALSE(flag);
}

}  // namespace
}  // namespace kelvara
