// A package where nothing of ours is installed: a root folder holding only the package, the C
// library and the X11 client libraries (copied from this machine as ldd names them), entered
// with chroot in a mount namespace of its own. There it lists its photos, writes its first
// frame, and shows that frame on a display whose socket is bound into the root.
#include <X11/keysym.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include "tests/player/PlayerTestSupport.h"
#include "tests/player/ScreenGrab.h"

namespace kelvara::test {
namespace {

struct Command {
    int exitCode = -1;
    std::string output, errors;
};

Command RunCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    Command command;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return command;
    }
    command.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    command.output = process.readAllStandardOutput().toStdString();
    command.errors = process.readAllStandardError().toStdString();
    return command;
}

// The root: the packages at its top, the libraries ldd names for them at their own paths.
class PackageRoot {
public:
    explicit PackageRoot(const std::vector<std::string>& packages) {
        for (const char* folder : {"proc", "tmp/.X11-unix", "out"}) QDir().mkpath(QString::fromStdString(root_ / folder));
        for (const std::string& package : packages) {
            const std::string name = package.substr(package.rfind('/') + 1);
            EXPECT_TRUE(QFile::copy(QString::fromStdString(package), QString::fromStdString(root_ / name))) << name;
            ::chmod((root_ / name).c_str(), 0755);
            CopyLibrariesOf(package);
        }
    }

    const std::string& Path() const { return root_.Path(); }
    const QStringList& Libraries() const { return libraries_; }

    // `arguments` run in the root, in a mount namespace whose /proc is mounted and, with a
    // display, whose /tmp/.X11-unix is the machine's; killed with the namespace.
    QStringList Inside(const QStringList& arguments, const std::string& display = {}) const {
        QString script = QStringLiteral("mount -t proc proc \"$1/proc\" && ");
        if (!display.empty()) script += QStringLiteral("mount --bind /tmp/.X11-unix \"$1/tmp/.X11-unix\" && ");
        // Nothing of this machine's environment goes in: the program sees only DISPLAY.
        script += QStringLiteral("root=\"$1\"; shift; enter=$(command -v chroot); "
                                 "exec env -i DISPLAY=\"$DISPLAY_IN_ROOT\" \"$enter\" \"$root\" \"$@\"");
        QStringList command = {QStringLiteral("--mount"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                               QStringLiteral("--kill-child"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                               QStringLiteral("sh"), QString::fromStdString(root_.Path())};
        return command + arguments;
    }

private:
    // Each library at its path in the root, links followed (the loader's path is a link).
    void CopyLibrariesOf(const std::string& program) {
        const Command ldd = RunCommand(QStringLiteral("ldd"), {QString::fromStdString(program)});
        ASSERT_EQ(ldd.exitCode, 0) << ldd.errors;
        const QRegularExpression path(QStringLiteral("(/\\S+) \\(0x"));
        for (const QString& line : QString::fromStdString(ldd.output).split('\n')) {
            const QRegularExpressionMatch match = path.match(line);
            if (!match.hasMatch()) continue;
            const QString library = match.captured(1);
            const QString target = QString::fromStdString(root_.Path()) + library;
            if (QFile::exists(target)) continue;
            QDir().mkpath(target.section('/', 0, -2));
            ASSERT_TRUE(QFile::copy(QFileInfo(library).canonicalFilePath(), target)) << library.toStdString();
            libraries_ << library.section('/', -1);
        }
    }

    TempDir root_;
    QStringList libraries_;
};

// An X server of its own on a free display, 800 x 600 like the screenshot. It never resets:
// by default an X server starts over when its last client goes, and refuses connections
// meanwhile, so a package started just after the one before it had ended could not open it.
class VirtualDisplay {
public:
    VirtualDisplay() {
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server_.waitForStarted(10000)) return;
        for (int waited = 0; waited < 100 && !server_.canReadLine(); ++waited) server_.waitForReadyRead(100);
        const QString number = QString::fromUtf8(server_.readLine()).trimmed();
        if (!number.isEmpty()) name_ = QStringLiteral(":%1").arg(number).toStdString();
    }
    ~VirtualDisplay() {
        server_.kill();
        server_.waitForFinished();
    }
    const std::string& Name() const { return name_; }

private:
    QProcess server_;
    std::string name_;
};

// The second photo on the 800 x 600 screen: its top right quarter, mirrored to the bottom.
const QPoint kSecondPhotoProbe(650, 360);
const QRgb kSecondPhotoGreen = qRgb(30, 160, 40);
const QRgb kFirstPhotoYellow = qRgb(230, 200, 40);

// The screen's pixels once they hold `expected` at `probe` (give or take the JPEG's rounding),
// within 10 s; null when they never do.
QImage ScreenShowing(const std::string& display, QRgb expected, QPoint probe = QPoint(400, 300)) {
    const auto near = [expected](std::uint32_t pixel) {
        return std::abs(qRed(pixel) - qRed(expected)) <= 12 && std::abs(qGreen(pixel) - qGreen(expected)) <= 12 &&
               std::abs(qBlue(pixel) - qBlue(expected)) <= 12;
    };
    for (int tries = 0; tries < 100; ++tries) {
        const std::vector<std::uint32_t> pixels = GrabScreen(display, 800, 600);
        if (pixels.size() == 800u * 600u && near(pixels[probe.y() * 800u + probe.x()])) {
            QImage screen(800, 600, QImage::Format_RGB32);
            for (int y = 0; y < 600; ++y) std::memcpy(screen.scanLine(y), &pixels[y * 800u], 800 * sizeof(std::uint32_t));
            return screen;
        }
        QThread::msleep(100);
    }
    return {};
}

TEST(PlayerRoot, APackageRunsWithOnlyTheCLibraryAndX11) {
    if (::geteuid() != 0) GTEST_SKIP() << "entering a root folder with chroot takes the root user (as in CI)";
    TempDir folder;
    // The first photo fills the width of an 800 x 600 frame: black bars of 100 rows above and below.
    const QImage first = QuarteredPhoto(640, 320);
    const std::vector<std::string> photos = {EncodedPhoto(first), EncodedPhoto(QuarteredPhoto(300, 300).mirrored())};
    const std::string slideShow = PlayerPackageFile(folder, "slideShow_03-07-2026.exe", true, photos);
    const std::string screenSaver = PlayerPackageFile(folder, "saver_03-07-2026.scr", false, photos);
    const PackageRoot root({slideShow, screenSaver});
    // Nothing but the C library, the loader and the X11 client library with what it loads (and,
    // in the sanitizers' builds, their runtimes with the C++ runtime they bring).
    QString allowed = QStringLiteral("libc|libm|ld-linux-x86-64|libX11|libxcb|libXau|libXdmcp|libXext|libbsd|libmd");
    if (root.Libraries().contains(QStringLiteral("libasan.so.8")))
        allowed += QStringLiteral("|libasan|libubsan|libstdc\\+\\+|libgcc_s");
    const QRegularExpression allowedName(QStringLiteral("^(%1)\\.so").arg(allowed));
    for (const QString& library : root.Libraries())
        EXPECT_TRUE(allowedName.match(library).hasMatch()) << library.toStdString();

    const struct {
        const char* name;
        bool slideShow;
        const char* info;
        QStringList start;
    } packages[] = {
        {"/slideShow_03-07-2026.exe", true, "mode slideshow images 2\n", {}},
        {"/saver_03-07-2026.scr", false, "mode screensaver images 2\n", {QStringLiteral("/s")}},
    };
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    for (const auto& package : packages) {
        const QString name = QString::fromLatin1(package.name);
        const Command info = RunCommand(QStringLiteral("unshare"), root.Inside({name, QStringLiteral("--info")}));
        EXPECT_EQ(info.exitCode, 0) << package.name << ": " << info.errors;
        EXPECT_EQ(info.output, package.info) << package.name;

        const std::string frame = root.Path() + "/out/frame.png";
        QFile::remove(QString::fromStdString(frame));
        const Command shot = RunCommand(QStringLiteral("unshare"),
                                 root.Inside({name, QStringLiteral("--screenshot"), QStringLiteral("/out/frame.png")}));
        ASSERT_EQ(shot.exitCode, 0) << package.name << ": " << shot.errors;
        const QImage written(QString::fromStdString(frame));
        ASSERT_EQ(written.size(), QSize(800, 600)) << package.name;
        const QImage expected = first.scaled(800, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(MeanChannelDifference(written.copy(0, 100, 800, 400), expected), 4.0) << package.name;
        EXPECT_EQ(written.pixel(400, 50), qRgb(0, 0, 0)) << package.name;

        // Started as a person starts it, it shows the same frame on the screen.
        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY_IN_ROOT"), QString::fromStdString(display.Name()));
        start.setProcessEnvironment(environment);
        start.start(QStringLiteral("unshare"), root.Inside(QStringList{name} + package.start, display.Name()));
        ASSERT_TRUE(start.waitForStarted(10000)) << package.name;
        const QImage screen = ScreenShowing(display.Name(), written.pixel(400, 300));
        const bool stillRunning = start.state() == QProcess::Running;
        EXPECT_TRUE(stillRunning) << package.name << ": " << start.readAllStandardError().toStdString();
        EXPECT_FALSE(screen.isNull()) << package.name << ": the first photo never showed";
        if (!screen.isNull()) {
            EXPECT_EQ(LargestChannelDifference(screen, written), 0) << package.name;
        }
        // Keys and clicks: a slide show steps on with the right arrow (the second photo is green
        // where the first is yellow) and a click, and ends with Escape; a screen saver ends on
        // any key.
        const std::string caption = package.slideShow ? "Slide Show" : "Screen Saver";
        if (package.slideShow) {
            EXPECT_TRUE(PressKey(display.Name(), caption, XK_Right)) << package.name;
            EXPECT_FALSE(ScreenShowing(display.Name(), kSecondPhotoGreen, kSecondPhotoProbe).isNull()) << package.name;
            // A click steps on too, round to the first photo.
            EXPECT_TRUE(ClickIn(display.Name(), caption, 1)) << package.name;
            EXPECT_FALSE(ScreenShowing(display.Name(), kFirstPhotoYellow, kSecondPhotoProbe).isNull()) << package.name;
        }
        EXPECT_TRUE(PressKey(display.Name(), caption, package.slideShow ? XK_Escape : XK_a)) << package.name;
        const bool ended = start.waitForFinished(10000);
        if (!ended) start.kill();
        start.waitForFinished();
        EXPECT_TRUE(ended) << package.name << ": a key did not end it";
        EXPECT_EQ(start.exitCode(), 0) << package.name << ": " << start.readAllStandardError().toStdString();
    }
}

// Started from the desktop (no terminal to read), a package cut short says why in its box,
// under the caption of a package of unknown kind, and Enter closes it.
TEST(PlayerRoot, ACutPackageShowsItsRefusalInABox) {
    if (::geteuid() != 0) GTEST_SKIP() << "entering a root folder with chroot takes the root user (as in CI)";
    TempDir folder;
    const std::string whole = ReadFile(PlayerPackageFile(folder, "saver_03-07-2026.exe", false,
                                                         {EncodedPhoto(QuarteredPhoto(64, 48))}));
    WriteFile(folder / "cut.exe", whole.substr(0, whole.size() - 40));
    const PackageRoot root({folder / "cut.exe"});
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";

    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY_IN_ROOT"), QString::fromStdString(display.Name()));
    start.setProcessEnvironment(environment);
    start.start(QStringLiteral("unshare"), root.Inside({QStringLiteral("/cut.exe")}, display.Name()));
    ASSERT_TRUE(start.waitForStarted(10000));
    bool answered = false;
    for (int tries = 0; tries < 100 && !answered && start.state() == QProcess::Running; ++tries) {
        answered = PressKey(display.Name(), "Photo Package", XK_Return);
        if (!answered) QThread::msleep(100);
    }
    const bool ended = start.waitForFinished(10000);
    if (!ended) start.kill();
    start.waitForFinished();
    const std::string errors = start.readAllStandardError().toStdString();
    EXPECT_TRUE(answered) << "no box captioned \"Photo Package\": " << errors;
    EXPECT_TRUE(ended);
    EXPECT_EQ(start.exitCode(), 1) << errors;
    EXPECT_NE(errors.find("/cut.exe: the package is damaged or incomplete"), std::string::npos) << errors;
}

}  // namespace
}  // namespace kelvara::test
