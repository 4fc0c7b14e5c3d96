// The player program run as a process: what it prints, its exit status and the files it writes.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

struct Finished {
    int exitCode = -1;
    bool crashed = true;
    std::string output, errors;
};

Finished RunPlayerProgram(const QStringList& arguments, const QProcessEnvironment& environment,
                          const std::string& program = KELVARA_PLAYER_PROGRAM) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(program), arguments);
    Finished finished;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    finished.crashed = process.exitStatus() != QProcess::NormalExit;
    finished.exitCode = process.exitCode();
    finished.output = process.readAllStandardOutput().toStdString();
    finished.errors = process.readAllStandardError().toStdString();
    return finished;
}

QProcessEnvironment OffscreenEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

TEST(PlayerProgram, PreviewExitsAtOnceAndBadArgumentsAreRefused) {
    const Finished preview = RunPlayerProgram({QStringLiteral("/p"), QStringLiteral("12345")}, OffscreenEnvironment());
    EXPECT_FALSE(preview.crashed);
    EXPECT_EQ(preview.exitCode, 0);
    EXPECT_EQ(preview.output + preview.errors, "");

    const Finished wrong = RunPlayerProgram({QStringLiteral("/x")}, OffscreenEnvironment());
    EXPECT_FALSE(wrong.crashed);
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.errors.rfind("kelvara-player: unknown argument /x\nusage: ", 0), 0u) << wrong.errors;
}

TEST(PlayerProgram, InstallWritesAValidDesktopEntryIntoTheHomeFolder) {
    TempDir home;
    QProcessEnvironment environment = OffscreenEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.Path()));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    // Started under the name of a screen saver's self-installing copy.
    const std::string copy = home / "saver_03-07-2026.exe";
    WriteFile(copy, ReadFile(KELVARA_PLAYER_PROGRAM));
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(copy), QFile::ReadOwner | QFile::ExeOwner));

    const Finished install = RunPlayerProgram({QStringLiteral("--install")}, environment, copy);
    const std::string installed = home / ".local/share/kelvara/screensavers/saver_03-07-2026.scr";
    const std::string entry = home / ".local/share/applications/kelvara-screensaver-saver_03-07-2026.desktop";
    ASSERT_EQ(install.exitCode, 0) << install.errors;
    EXPECT_EQ(install.output, "installed " + installed + "\n");
    EXPECT_EQ(ReadFile(installed), ReadFile(copy));

    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {QString::fromStdString(entry)});
    ASSERT_TRUE(validator.waitForFinished(30000));
    EXPECT_EQ(validator.exitCode(), 0);
    EXPECT_EQ(validator.readAll().toStdString(), "");
    EXPECT_NE(ReadFile(entry).find("Exec=\"" + installed + "\" /s\n"), std::string::npos) << ReadFile(entry);

    // The installed copy is a working program.
    const Finished preview = RunPlayerProgram({QStringLiteral("/p")}, environment, installed);
    EXPECT_EQ(preview.exitCode, 0);
    // Nothing else under the home folder: no desktop setting was touched.
    QProcess listing;
    listing.start(QStringLiteral("find"), {QString::fromStdString(home.Path()), QStringLiteral("-type"), QStringLiteral("f")});
    ASSERT_TRUE(listing.waitForFinished(30000));
    EXPECT_EQ(listing.readAll().count('\n'), 3);  // the copy, the installed program, the entry
}

TEST(PlayerProgram, LinksOnlyQtWidgetsAndTheRuntime) {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(KELVARA_PLAYER_PROGRAM)});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString dynamic = QString::fromUtf8(readelf.readAll());
    int needed = 0;
    for (const QString& line : dynamic.split('\n')) {
        if (!line.contains(QStringLiteral("(NEEDED)"))) continue;
        ++needed;
        const QString library = line.section('[', 1).section(']', 0, 0);
        // Qt's own libraries and what Qt Gui's link interface brings (OpenGL), the runtime, zlib
        // (resource checksums), and the sanitizers' runtimes in their builds.
        static const char* const kAllowed[] = {"libQt6Widgets.", "libQt6Gui.", "libQt6Core.", "libGLX.", "libOpenGL.",
                                               "libGL.", "libEGL.", "libz.", "libstdc++.", "libgcc_s.", "libc.",
                                               "libm.", "libasan.", "libubsan."};
        const bool allowed = std::any_of(std::begin(kAllowed), std::end(kAllowed),
                                         [&](const char* prefix) { return library.startsWith(QLatin1String(prefix)); });
        EXPECT_TRUE(allowed) << library.toStdString();
    }
    EXPECT_GT(needed, 0);
}

}  // namespace
}  // namespace kelvara::test
