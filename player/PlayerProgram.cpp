#include "player/PlayerProgram.h"

#include <cstdio>
#include <vector>

#include "player/FrameRenderer.h"
#include "player/PhotoSequence.h"
#include "player/PlayerCommandLine.h"
#include "player/PlayerMessages.h"
#include "player/PlayerWindow.h"
#include "player/PngFile.h"
#include "player/ScreenSaverInstall.h"
#include "player/X11Display.h"

namespace kelvara {

namespace {

constexpr const char* kUsage =
    "usage: kelvara-player [/s | /c | /p | --install | --info | --screenshot OUT.png]";

int Fail(const std::string& message) {
    std::fprintf(stderr, "kelvara-player: %s\n", message.c_str());
    return 1;
}

// What a refusal needs to reach the person who started the player.
struct RefusalRoute {
    bool inWindow;
};

// The line on standard error always; the window when nothing else reaches the person.
int Refuse(const PlayerRefusal& refusal, const RefusalRoute& route) {
    Fail(refusal.line);
    if (route.inWindow) ShowPlayerMessage(refusal.window);
    return 1;
}

// A box that must be answered; false, with the reason on standard error, when no box could
// be shown (no display), which is no answer.
bool Ask(const PlayerMessage& message, PlayerButton& answer) {
    answer = ShowPlayerMessage(message);
    return answer != kNoButton;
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
        ShowPlayerMessage(PlayerIcon::Critical, error);
        return Fail(error);
    }
    const std::string question = "Install this photo screen saver for you?\n\nIt is copied to " + plan.programPath +
                                 " and listed among your applications. Your desktop's screen saver settings stay as "
                                 "they are.";
    PlayerButton answer = kNoButton;
    if (!Ask({PlayerIcon::Question, question, kYesButton | kNoAnswerButton, {}}, answer)) return 1;
    if (answer != kYesButton) return 0;
    if (!InstallScreenSaver(ownFile, plan, error)) {
        ShowPlayerMessage(PlayerIcon::Critical, error);
        return Fail(error);
    }
    ShowPlayerMessage(PlayerIcon::Information, "The screen saver is installed as " + plan.programPath + ".");
    return 0;
}

// Moves to the first photo shown. Every request that shows or judges the photos asks this one
// question, so a check never passes a package that a start refuses: an empty package shows
// its empty window, one whose every photo fails is refused.
bool ShowsAPhoto(PhotoSequence& photos) { return photos.Count() == 0 || photos.First(); }

int Play(PlayerMode mode, const PackageResources& resources, const PlayerPackage& package, const RefusalRoute& route) {
    const X11Connection display;
    // No photo is decoded larger than the screen; without one (the start is refused below,
    // after the photos are judged as the checks judge them) at the screenshot's size.
    PhotoSequence photos(resources, package.photoCount, display.Get() != nullptr ? display.ScreenSize() : kScreenshotSize);
    if (!ShowsAPhoto(photos)) return Refuse(NoPhotoShownRefusal(mode, photos), route);
    if (display.Get() == nullptr) return Fail(display.Error());
    PlayerWindow window(mode, photos, SteadyMilliseconds());
    RunX11Window(display.Get(), window, PackageCaption(mode));
    return 0;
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

bool SavePlayerScreenshot(const PlayerImage& photo, const std::string& path, std::string& error) {
    return WritePngFile(RenderFrame(photo, kScreenshotSize), path, error);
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

    const RefusalRoute route{RefusalShownInWindow(commandLine.request, surroundings)};
    std::string error;
    const std::unique_ptr<PackageResources> resources = OpenPackageResources(ownFile, error);
    PlayerPackage package;
    if (resources == nullptr || !ReadPlayerPackage(*resources, package, error))
        return Refuse(UnreadablePackageRefusal(error), route);

    // Decoding the photos for a check and rendering a screenshot need no display.
    const PlayerAction action = ChoosePlayerAction(commandLine.request, package.mode, programName);
    switch (action) {
    case PlayerAction::Info: return PrintInfo(*resources, package, route);
    case PlayerAction::Screenshot: return WriteScreenshot(*resources, package, commandLine.screenshotPath, route);
    case PlayerAction::ConfigureNote: {
        PlayerButton answer = kNoButton;
        return Ask({PlayerIcon::Information, "This screen saver has no options to set.", kOkButton, {}}, answer) ? 0 : 1;
    }
    case PlayerAction::OfferInstall: return OfferInstall(ownFile, programName);
    case PlayerAction::SlideShow: return Play(PlayerMode::SlideShow, *resources, package, route);
    default: return Play(PlayerMode::ScreenSaver, *resources, package, route);
    }
}

}  // namespace kelvara
