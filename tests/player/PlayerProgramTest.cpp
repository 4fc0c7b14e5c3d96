// The player program run as a process: what it prints, its exit status and the files it writes.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QImage>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/player/PlayerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

struct Finished {
    int exitCode = -1;
    bool crashed = true;
    std::string output, errors;
};

std::size_t GetLittleEndianAt(const std::string& bytes, std::size_t at) {
    std::size_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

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

// Without a display: nothing can show a window, so every refusal is a line and an exit status.
QProcessEnvironment NoDisplayEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

TEST(PlayerProgram, PreviewExitsAtOnceAndBadArgumentsAreRefused) {
    const Finished preview = RunPlayerProgram({QStringLiteral("/p"), QStringLiteral("12345")}, NoDisplayEnvironment());
    EXPECT_FALSE(preview.crashed);
    EXPECT_EQ(preview.exitCode, 0);
    EXPECT_EQ(preview.output + preview.errors, "");

    const Finished wrong = RunPlayerProgram({QStringLiteral("/x")}, NoDisplayEnvironment());
    EXPECT_FALSE(wrong.crashed);
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.errors.rfind("kelvara-player: unknown argument /x\nusage: ", 0), 0u) << wrong.errors;
}

TEST(PlayerProgram, InstallWritesAValidDesktopEntryIntoTheHomeFolder) {
    TempDir home;
    QProcessEnvironment environment = NoDisplayEnvironment();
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

QString CommandOutput(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The libraries the program asks the loader for, by name.
QStringList NeededLibraries() {
    QStringList needed;
    const QString dynamic = CommandOutput(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(KELVARA_PLAYER_PROGRAM)});
    for (const QString& line : dynamic.split('\n'))
        if (line.contains(QStringLiteral("(NEEDED)"))) needed << line.section('[', 1).section(']', 0, 0);
    return needed;
}

// The sanitizers' builds link their shared runtimes, which bring the shared C++ runtime along.
bool SanitizedBuild() { return NeededLibraries().filter(QStringLiteral("libasan.")).size() > 0; }

// Every desktop has the C library and an X11 client library; a package needs nothing else.
TEST(PlayerProgram, NeedsOnlyTheCLibraryAndX11) {
    const QStringList needed = NeededLibraries();
    ASSERT_FALSE(needed.isEmpty());
    QStringList allowed = {QStringLiteral("libX11."), QStringLiteral("libc."), QStringLiteral("libm."),
                           QStringLiteral("ld-linux")};
    if (SanitizedBuild())
        allowed << QStringLiteral("libasan.") << QStringLiteral("libubsan.") << QStringLiteral("libstdc++.")
                << QStringLiteral("libgcc_s.");
    for (const QString& library : needed) {
        const bool isAllowed = std::any_of(allowed.begin(), allowed.end(),
                                           [&](const QString& prefix) { return library.startsWith(prefix); });
        EXPECT_TRUE(isAllowed) << library.toStdString();
    }
    EXPECT_TRUE(needed.contains(QStringLiteral("libX11.so.6")));
    // It adds at most 3 MB to every package (the sanitizers' builds are not given away).
    if (!SanitizedBuild()) {
        EXPECT_LE(QFileInfo(QStringLiteral(KELVARA_PLAYER_PROGRAM)).size(), 3 << 20);
    }
}

// The oldest C library the player runs on is the one the README names: no symbol it takes from
// the C library may be of a later version.
TEST(PlayerProgram, AsksNoCLibrarySymbolNewerThanGlibc234) {
    if (SanitizedBuild()) GTEST_SKIP() << "the sanitizers' runtimes are built for this system's C library only";
    const QString symbols = CommandOutput(QStringLiteral("objdump"), {QStringLiteral("-T"), QStringLiteral(KELVARA_PLAYER_PROGRAM)});
    const QRegularExpression version(QStringLiteral("GLIBC_2\\.(\\d+)(?:\\.(\\d+))?\\)?\\s+(\\S+)"));
    int newest = 0;
    for (const QString& line : symbols.split('\n')) {
        const QRegularExpressionMatch match = version.match(line);
        if (!match.hasMatch()) continue;
        const int minor = match.captured(1).toInt();
        newest = std::max(newest, minor);
        EXPECT_LE(minor, 34) << line.toStdString();
    }
    // The check read versions at all: threads alone need 2.34's.
    EXPECT_EQ(newest, 34);
}

TEST(PlayerProgram, InfoReportsTheModeAndThePhotoCount) {
    TempDir folder;
    const std::string photo = EncodedPhoto(QuarteredPhoto(64, 48));
    const struct {
        const char* name;
        bool slideShow;
        int photos;
        const char* info;
    } cases[] = {
        {"slideShow_01-02-2026.exe", true, 12, "mode slideshow images 12\n"},
        {"saver_01-02-2026.scr", false, 2, "mode screensaver images 2\n"},
        {"saver_01-02-2026.exe", false, 0, "mode screensaver images 0\n"},
    };
    for (const auto& item : cases) {
        const std::string file =
            PlayerPackageFile(folder, item.name, item.slideShow, std::vector<std::string>(item.photos, photo));
        const Finished info = RunPlayerProgram({QStringLiteral("--info")}, NoDisplayEnvironment(), file);
        EXPECT_EQ(info.exitCode, 0) << item.name << ": " << info.errors;
        EXPECT_EQ(info.output, item.info) << item.name;
    }
}

// Renders without a display.
Finished Screenshot(const std::string& file, const std::string& out) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(QString::fromLatin1(name));
    return RunPlayerProgram({QStringLiteral("--screenshot"), QString::fromStdString(out)}, environment, file);
}

// The screenshot of a 640 x 320 first photo: black bars of 100 rows above and below, the photo
// scaled to 800 x 400 between them.
void ExpectFittedFrame(const std::string& screenshotPath, const QImage& photo) {
    const QImage frame(QString::fromStdString(screenshotPath));
    ASSERT_EQ(frame.size(), QSize(800, 600));
    QImage black(800, 100, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(LargestChannelDifference(frame.copy(0, 0, 800, 100), black), 0);
    EXPECT_EQ(LargestChannelDifference(frame.copy(0, 500, 800, 100), black), 0);
    const QImage expected = photo.scaled(800, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(MeanChannelDifference(frame.copy(0, 100, 800, 400), expected), 4.0);
}

TEST(PlayerProgram, ScreenshotShowsTheFirstPhotoFitted) {
    TempDir folder;
    const QImage first = QuarteredPhoto(640, 320);
    const std::string file = PlayerPackageFile(folder, "slideShow.exe", true,
                                               {EncodedPhoto(first), EncodedPhoto(QuarteredPhoto(300, 300).mirrored())});
    const Finished shot = Screenshot(file, folder / "frame.png");
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    EXPECT_EQ(PlayerLines(shot.errors), "");
    ExpectFittedFrame(folder / "frame.png", first);

    const Finished unwritable = Screenshot(file, folder / "missing/frame.png");
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_EQ(PlayerLines(unwritable.errors), "kelvara-player: cannot write " + folder / "missing/frame.png" + "\n");
}

TEST(PlayerProgram, AnOversizedPhotoIsLeftOutAndTheNextOneShown) {
    TempDir folder;
    const QImage second = QuarteredPhoto(640, 320);
    const std::string file = PlayerPackageFile(folder, "saver.scr", false,
                                               {JpegClaimingSize(30000, 30000), EncodedPhoto(second)});
    const Finished shot = Screenshot(file, folder / "frame.png");
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    EXPECT_EQ(PlayerLines(shot.errors),
              "kelvara-player: photo 1 left out: picture of 30000 x 30000 pixels exceeds the limit of 100000000 pixels\n");
    ExpectFittedFrame(folder / "frame.png", second);
}

TEST(PlayerProgram, APhotoWhoseBytesAreDamagedIsLeftOut) {
    TempDir folder;
    const std::string firstPhoto = EncodedPhoto(QuarteredPhoto(200, 100).mirrored());
    const QImage second = QuarteredPhoto(640, 320);
    const std::string file = PlayerPackageFile(folder, "saver.scr", false, {firstPhoto, EncodedPhoto(second)});
    std::string bytes = ReadFile(file);
    const auto at = bytes.find(firstPhoto);
    ASSERT_NE(at, std::string::npos);
    bytes[at + firstPhoto.size() / 2] ^= 0x55;
    WriteFile(file, bytes);

    const Finished shot = Screenshot(file, folder / "frame.png");
    ASSERT_EQ(shot.exitCode, 0) << shot.errors;
    EXPECT_EQ(PlayerLines(shot.errors), "kelvara-player: photo 1 left out: damaged resource #500: its data fail the CRC check\n");
    ExpectFittedFrame(folder / "frame.png", second);
}

// A package that cannot show a photo is refused by the checks as a start refuses it: the same
// line, exit status 1, nothing on standard output and no picture written. An empty package is
// no refusal: it shows its empty window.
TEST(PlayerProgram, ChecksRefuseAPackageWhosePhotosAllFailAsAStartDoes) {
    const std::string junk = "\xFF\xD8\xFF\xE0 not a picture";
    const struct {
        const char* name;
        bool slideShow;
        std::vector<std::string> photos;
        bool damageFirst;  // flip a byte of the first photo in the written file
        const char* refusal;  // the last line, or "" when the package shows
    } cases[] = {
        {"saver.scr", false, {junk, junk}, false, "kelvara-player: cannot show any of its 2 photos\n"},
        {"slideShow.exe", true, {EncodedPhoto(QuarteredPhoto(64, 48))}, true,
         "kelvara-player: cannot show its one photo\n"},
        {"empty.scr", false, {}, false, ""},
    };
    for (const auto& item : cases) {
        TempDir folder;
        const std::string file = PlayerPackageFile(folder, item.name, item.slideShow, item.photos);
        if (item.damageFirst) {
            std::string bytes = ReadFile(file);
            bytes[bytes.find(item.photos[0]) + item.photos[0].size() / 2] ^= 0x55;
            WriteFile(file, bytes);
        }
        const Finished info = RunPlayerProgram({QStringLiteral("--info")}, NoDisplayEnvironment(), file);
        const Finished shot = Screenshot(file, folder / "frame.png");
        const bool refused = *item.refusal != '\0';
        if (!refused) {
            // Its start would show the empty window and wait for the person to end it.
            EXPECT_EQ(info.exitCode, 0) << item.name << ": " << info.errors;
            EXPECT_EQ(shot.exitCode, 0) << item.name << ": " << shot.errors;
            EXPECT_TRUE(FileExists(folder / "frame.png")) << item.name;
            continue;
        }
        const Finished start = RunPlayerProgram({QStringLiteral("/s")}, NoDisplayEnvironment(), file);
        for (const auto& [request, run] : {std::pair{"/s", &start}, {"--info", &info}, {"--screenshot", &shot}}) {
            EXPECT_FALSE(run->crashed) << item.name << " " << request;
            EXPECT_EQ(run->exitCode, 1) << item.name << " " << request;
            EXPECT_EQ(run->output, "") << item.name << " " << request;
            const std::string lines = PlayerLines(run->errors);
            EXPECT_EQ(lines.rfind("kelvara-player: photo 1 left out: ", 0), 0u) << item.name << " " << request << ": " << lines;
            EXPECT_TRUE(lines.ends_with(item.refusal)) << item.name << " " << request << ": " << lines;
            EXPECT_EQ(lines, PlayerLines(start.errors)) << item.name << " " << request;
        }
        EXPECT_FALSE(FileExists(folder / "frame.png")) << item.name;
    }
}

// A start that must show a window says so when there is no display to show it on, instead of
// waiting for a person who cannot see it.
TEST(PlayerProgram, AStartWithoutADisplaySaysSo) {
    TempDir folder;
    const std::string photo = EncodedPhoto(QuarteredPhoto(64, 48));
    const struct {
        const char* name;
        bool slideShow;
        QStringList arguments;
    } starts[] = {
        {"slideShow.exe", true, {}},
        {"saver.scr", false, {QStringLiteral("/s")}},
        {"saver.exe", false, {}},  // the offer to install
        {"saver.scr", false, {QStringLiteral("/c")}},
    };
    for (const auto& start : starts) {
        const std::string file = PlayerPackageFile(folder, start.name, start.slideShow, {photo});
        const Finished run = RunPlayerProgram(start.arguments, NoDisplayEnvironment(), file);
        EXPECT_FALSE(run.crashed) << start.name;
        EXPECT_EQ(run.exitCode, 1) << start.name;
        EXPECT_NE(PlayerLines(run.errors).find("kelvara-player: cannot open the display"), std::string::npos)
            << start.name << ": " << run.errors;
    }
}

// A package cut short (an interrupted download or copy) has lost its resource table from its
// end: it must not pass as the bare player, an empty screen saver that offers to install itself.
TEST(PlayerProgram, ACutPackageIsRefusedAsDamagedAndTheBarePlayerIsNot) {
    TempDir folder;
    const std::string program = ReadFile(KELVARA_PLAYER_PROGRAM);
    // The program's ELF headers say where it ends: at the end of its file.
    EXPECT_EQ(ElfImageEnd(MemoryByteSource(program)), program.size());
    const std::string whole = ReadFile(PlayerPackageFile(folder, "whole.exe", true,
                                                         {EncodedPhoto(QuarteredPhoto(64, 48)),
                                                          EncodedPhoto(QuarteredPhoto(640, 320))}));
    const std::size_t directory = GetLittleEndianAt(whole, whole.size() - 16);
    const struct {
        const char* name;
        std::size_t size;
    } cuts[] = {
        {"one byte cut", whole.size() - 1},
        {"4,000 bytes cut", whole.size() - 4000},
        {"the whole table cut", directory},
        {"one byte of the photos left", program.size() + 1},
    };
    for (const auto& cut : cuts) {
        const std::string file = folder / "cut.exe";
        WriteFile(file, whole.substr(0, cut.size));
        ::chmod(file.c_str(), 0755);
        const Finished info = RunPlayerProgram({QStringLiteral("--info")}, NoDisplayEnvironment(), file);
        const Finished start = RunPlayerProgram({}, NoDisplayEnvironment(), file);
        const Finished shot = Screenshot(file, folder / "frame.png");
        for (const auto& [request, run] : {std::pair{"--info", &info}, {"no arguments", &start}, {"--screenshot", &shot}}) {
            EXPECT_FALSE(run->crashed) << cut.name << " " << request;
            EXPECT_EQ(run->exitCode, 1) << cut.name << " " << request;
            EXPECT_EQ(run->output, "") << cut.name << " " << request;
            EXPECT_EQ(PlayerLines(run->errors),
                      "kelvara-player: cannot read its photos: " + file + ": the package is damaged or incomplete: " +
                          std::to_string(cut.size - program.size()) + " bytes follow the program without a whole resource table\n")
                << cut.name << " " << request;
        }
        EXPECT_FALSE(FileExists(folder / "frame.png")) << cut.name;
    }
    // The bare player is the empty screen saver it always was.
    const Finished bare = RunPlayerProgram({QStringLiteral("--info")}, NoDisplayEnvironment());
    EXPECT_EQ(bare.exitCode, 0) << bare.errors;
    EXPECT_EQ(bare.output, "mode screensaver images 0\n");
    const Finished bareShot = Screenshot(KELVARA_PLAYER_PROGRAM, folder / "bare.png");
    EXPECT_EQ(bareShot.exitCode, 0) << bareShot.errors;
    EXPECT_EQ(QImage(QString::fromStdString(folder / "bare.png")).size(), QSize(800, 600));
}

void PutLittleEndian(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::uint64_t GetLittleEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST(PlayerProgram, ADamagedResourceTableGivesOneLineAndExitStatusOne) {
    TempDir folder;
    const std::string intact = ReadFile(PlayerPackageFile(folder, "package.exe", true,
                                                          {EncodedPhoto(QuarteredPhoto(64, 48))}));
    // The table's trailer: the last 40 bytes, with the entry count 28 bytes, the directory
    // offset 16 bytes and its CRC 4 bytes before the end.
    const std::size_t end = intact.size();
    const std::size_t directory = GetLittleEndian(intact, end - 16, 8);
    const std::pair<const char*, std::function<void(std::string&)>> damages[] = {
        {"directory byte", [&](std::string& b) { b[directory + 2] ^= 0x40; }},
        {"directory checksum", [&](std::string& b) { b[end - 1] ^= 0x01; }},
        {"directory past the end", [&](std::string& b) { PutLittleEndian(b, end - 16, 0xFFFFFFFF00ull, 8); }},
        {"one entry more", [&](std::string& b) { PutLittleEndian(b, end - 28, GetLittleEndian(b, end - 28, 4) + 1, 4); }},
    };
    for (const auto& [name, damage] : damages) {
        std::string bytes = intact;
        damage(bytes);
        const std::string file = folder / "damaged.exe";
        WriteFile(file, bytes);
        ::chmod(file.c_str(), 0755);
        for (const QString& argument : {QStringLiteral("--info"), QStringLiteral("/s")}) {
            const Finished run = RunPlayerProgram({argument}, NoDisplayEnvironment(), file);
            EXPECT_FALSE(run.crashed) << name;
            EXPECT_EQ(run.exitCode, 1) << name;
            EXPECT_EQ(run.output, "") << name;
            EXPECT_EQ(run.errors.rfind("kelvara-player: cannot read its photos: ", 0), 0u) << name << ": " << run.errors;
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << name << ": " << run.errors;
        }
    }
}

}  // namespace
}  // namespace kelvara::test
