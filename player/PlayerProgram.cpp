#include "player/PlayerProgram.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "player/FrameRenderer.h"
#include "player/PhotoSequence.h"
#include "player/PlayerCommandLine.h"
#include "player/PlayerMessages.h"
#include "player/PlayerWindow.h"
#include "player/ScreenSaverInstall.h"

namespace kelvara {

namespace {

constexpr const char* kUsage =
    "usage: kelvara-player [/s | /c | /p | --install | --info | --screenshot OUT.png]";

int Fail(const std::string& message) {
    std::fprintf(stderr, "kelvara-player: %s\n", message.c_str());
    return 1;
}

// The application object, made unless the process has one already.
class PlayerApplication {
public:
    PlayerApplication(int& argc, char** argv) {
        if (QCoreApplication::instance() == nullptr) own_.emplace(argc, argv);
    }

private:
    std::optional<QApplication> own_;
};

// What a refusal needs to reach the person who started the player.
struct RefusalRoute {
    int& argc;
    char** argv;
    bool inWindow;
};

// The line on standard error always; the window when nothing else reaches the person.
int Refuse(const PlayerRefusal& refusal, const RefusalRoute& route) {
    Fail(refusal.line);
    if (route.inWindow) {
        const PlayerApplication application(route.argc, route.argv);
        ShowPlayerMessage(refusal.window);
    }
    return 1;
}

int Install(const std::string& ownFile, const std::string& programName) {
    InstalledScreenSaver plan;
    std::string error;
    if (!PlanScreenSaverInstall(programName, UserDataFolder(), plan, error) ||
        !InstallScreenSaver(ownFile, plan, error))
        return Fail(error);
    std::printf("installed %s\n", plan.programPath.c_str());
    return 0;
}

// The copy started without arguments asks first; the answer only ever installs files.
int OfferInstall(const std::string& ownFile, const std::string& programName) {
    InstalledScreenSaver plan;
    std::string error;
    if (!PlanScreenSaverInstall(programName, UserDataFolder(), plan, error)) {
        ShowPlayerMessage(QMessageBox::Critical, QString::fromStdString(error));
        return Fail(error);
    }
    const QString question =
        QStringLiteral("Install this photo screen saver for you?\n\nIt is copied to %1 and listed among your "
                       "applications. Your desktop's screen saver settings stay as they are.")
            .arg(QString::fromStdString(plan.programPath));
    if (ShowPlayerMessage(QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return 0;
    if (!InstallScreenSaver(ownFile, plan, error)) {
        ShowPlayerMessage(QMessageBox::Critical, QString::fromStdString(error));
        return Fail(error);
    }
    ShowPlayerMessage(QMessageBox::Information,
                      QStringLiteral("The screen saver is installed as %1.").arg(QString::fromStdString(plan.programPath)));
    return 0;
}

// The screen in device pixels: no photo is shown larger, so none is decoded larger.
QSize ScreenPixels() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    return (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
}

// Moves to the first photo shown. Every request that shows or judges the photos asks this one
// question, so a check never passes a package that a start refuses: an empty package shows
// its empty window, one whose every photo fails is refused.
bool ShowsAPhoto(PhotoSequence& photos) { return photos.Count() == 0 || photos.First(); }

int Play(PlayerMode mode, const PackageResources& resources, const PlayerPackage& package, const RefusalRoute& route) {
    PhotoSequence photos(resources, package.photoCount, ScreenPixels());
    if (!ShowsAPhoto(photos)) return Refuse(NoPhotoShownRefusal(mode, photos), route);
    PlayerWindow window(mode, photos);
    window.Start();
    return QApplication::exec();
}

// The line goes out only once a photo is known to show.
int PrintInfo(const PackageResources& resources, const PlayerPackage& package, const RefusalRoute& route) {
    PhotoSequence photos(resources, package.photoCount, kScreenshotSize);
    if (!ShowsAPhoto(photos)) return Refuse(NoPhotoShownRefusal(package.mode, photos), route);
    std::printf("%s\n", PlayerInfoLine(package).c_str());
    return 0;
}

int WriteScreenshot(const PackageResources& resources, const PlayerPackage& package, const std::string& path,
                    const RefusalRoute& route) {
    PhotoSequence photos(resources, package.photoCount, kScreenshotSize);
    if (!ShowsAPhoto(photos)) return Refuse(NoPhotoShownRefusal(package.mode, photos), route);
    std::string error;
    return SavePlayerScreenshot(photos.Current(), path, error) ? 0 : Fail(error);
}

}  // namespace

std::string PlayerInfoLine(const PlayerPackage& package) {
    return std::string("mode ") + ModeName(package.mode) + " images " + std::to_string(package.photoCount);
}

bool SavePlayerScreenshot(const QImage& photo, const std::string& path, std::string& error) {
    const QImage frame = RenderFrame(photo, kScreenshotSize);
    if (!frame.save(QString::fromStdString(path), "PNG")) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

int RunPlayer(int argc, char** argv, const std::string& ownFile, const PlayerSurroundings& surroundings) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const PlayerCommandLine commandLine = ParsePlayerCommandLine(arguments);
    const std::string programName = ProgramFileName(argc > 0 ? argv[0] : "");
    // The desktop's preview pane and the installer need none of the photos.
    if (commandLine.request == PlayerRequest::Preview) return 0;
    if (commandLine.request == PlayerRequest::Invalid) {
        Fail(commandLine.error);
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    if (commandLine.request == PlayerRequest::Install) return Install(ownFile, programName);

    const RefusalRoute route{argc, argv, RefusalShownInWindow(commandLine.request, surroundings)};
    std::string error;
    const std::unique_ptr<PackageResources> resources = OpenPackageResources(ownFile, error);
    PlayerPackage package;
    if (resources == nullptr || !ReadPlayerPackage(*resources, package, error))
        return Refuse(UnreadablePackageRefusal(error), route);

    const PlayerAction action = ChoosePlayerAction(commandLine.request, package.mode, programName);
    // Decoding the photos for a check and rendering a screenshot need no display.
    if ((action == PlayerAction::Info || action == PlayerAction::Screenshot) &&
        std::getenv("QT_QPA_PLATFORM") == nullptr && QCoreApplication::instance() == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const PlayerApplication application(argc, argv);
    switch (action) {
    case PlayerAction::Info: return PrintInfo(*resources, package, route);
    case PlayerAction::Screenshot: return WriteScreenshot(*resources, package, commandLine.screenshotPath, route);
    case PlayerAction::ConfigureNote:
        ShowPlayerMessage(QMessageBox::Information, QStringLiteral("This screen saver has no options to set."));
        return 0;
    case PlayerAction::OfferInstall: return OfferInstall(ownFile, programName);
    case PlayerAction::SlideShow: return Play(PlayerMode::SlideShow, *resources, package, route);
    default: return Play(PlayerMode::ScreenSaver, *resources, package, route);
    }
}

}  // namespace kelvara
