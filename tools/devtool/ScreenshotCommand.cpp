// `kelvara-devtool screenshot NAME OUT.png` renders a window of the program into a PNG;
// `screenshot --list` prints the names. Windows render on the offscreen platform; those the
// browser engine draws need a display (run under xvfb-run).
//
// `--screen WxH[@SCALE]` opens the window as the program would on a screen of that size and
// scale (QT_SCALE_FACTOR) and renders the whole screen; it fails when a window's frame does
// not lie whole in the screen's available area. On the offscreen platform the screen is made
// that size; on a display the display must be that size (xvfb-run -s "-screen 0 800x600x24").
#include "tools/devtool/DevtoolCommands.h"
#include "tools/devtool/Screenshots.h"

#include "controls/WebEngineHtmlView.h"
#include "platform/Text.h"
#include "platform/qt/WorkerThreads.h"
#include "platform/ui/WindowPlacement.h"
#include "shell/Application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <stdlib.h>
#include <unistd.h>

namespace kelvara::devtool {
namespace {

const ScreenshotScene* FindScene(const std::string& name) {
    for (const ScreenshotScene& scene : ScreenshotScenes()) {
        if (name == scene.name) return &scene;
    }
    return nullptr;
}

void ProcessEventsFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// The screen a window opens on: its size in device pixels and its scale.
struct ScreenSize {
    int width = 0;
    int height = 0;
    double scale = 1.0;
};

// "WxH" or "WxH@SCALE", 320 x 200 up to 8192 x 8192 at a scale of 1 to 4.
std::optional<ScreenSize> ParseScreenSize(const std::string& text) {
    ScreenSize size;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    auto [afterWidth, widthError] = std::from_chars(at, end, size.width);
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x') return std::nullopt;
    auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, size.height);
    if (heightError != std::errc()) return std::nullopt;
    if (afterHeight != end) {
        if (*afterHeight != '@') return std::nullopt;
        auto [afterScale, scaleError] = std::from_chars(afterHeight + 1, end, size.scale);
        if (scaleError != std::errc() || afterScale != end) return std::nullopt;
    }
    const bool sane = size.width >= 320 && size.width <= 8192 && size.height >= 200 && size.height <= 8192 &&
                      size.scale >= 1.0 && size.scale <= 4.0;
    return sane ? std::optional<ScreenSize>(size) : std::nullopt;
}

// Makes the offscreen platform's one screen this size, through a configuration file made
// afresh in the temporary folder (its path is returned, to be removed; empty when none was
// needed). Other platforms are left as they are. Nothing when the file cannot be written.
std::optional<std::string> ConfigureOffscreenScreen(const ScreenSize& size) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::string(platform) != "offscreen") return std::string();
    std::error_code noTemp;
    std::string path = (std::filesystem::temp_directory_path(noTemp) / "kelvara-devtool-screen-XXXXXX.json").string();
    const int descriptor = mkstemps(path.data(), 5);
    if (descriptor < 0) return std::nullopt;
    const std::string config = Format(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %d, "height": %d, )"
                                      R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})",
                                      size.width, size.height);
    const bool written = write(descriptor, config.data(), config.size()) == static_cast<ssize_t>(config.size());
    close(descriptor);
    if (!written) {
        unlink(path.c_str());
        return std::nullopt;
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
    return path;
}

// The frames of the shown windows that do not lie whole in their screen's available area, one
// text each; empty when every one fits.
StringList WindowsOffTheirScreen() {
    StringList report;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) continue;
        const QScreen* screen = window->screen();
        if (screen == nullptr) continue;
        const QRect frame = window->frameGeometry();
        const QRect available = screen->availableGeometry();
        if (!available.contains(frame)) {
            report.push_back(Format("\"%s\" at %d,%d %dx%d lies outside the available area %d,%d %dx%d",
                             window->windowTitle().toStdString().c_str(), frame.x(), frame.y(), frame.width(),
                             frame.height(), available.x(), available.y(), available.width(), available.height()));
        }
    }
    return report;
}

// The screen as the person would see it: each shown window drawn at its place over a dark
// background, its frame outlined, the windows it owns over it and popups over all.
QPixmap PictureOfScreen(const QWidget& main) {
    const QScreen* screen = main.screen();
    if (screen == nullptr) return {};
    const QRect area = screen->geometry();
    QPixmap picture(area.size() * screen->devicePixelRatio());
    picture.setDevicePixelRatio(screen->devicePixelRatio());
    picture.fill(QColor(40, 44, 52));
    QPainter painter(&picture);
    std::vector<QWidget*> order;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != &main) order.push_back(window);
    }
    std::stable_sort(order.begin(), order.end(), [](const QWidget* a, const QWidget* b) {
        return (a->windowType() == Qt::Popup) < (b->windowType() == Qt::Popup);
    });
    if (main.isVisible()) order.insert(order.begin(), const_cast<QWidget*>(&main));
    for (QWidget* window : order) {
        const QRect frame = window->frameGeometry().translated(-area.topLeft());
        painter.fillRect(frame, QColor(120, 120, 130));
        painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), window->grab());
    }
    return picture;
}

// Whether the display's screen has the size asked for (in device pixels).
bool ScreenHasSize(const ScreenSize& size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return false;
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    return std::abs(pixels.width() - size.width) <= 1 && std::abs(pixels.height() - size.height) <= 1;
}

}  // namespace

int RunScreenshot(const Arguments& arguments) {
    if (arguments.size() == 1 && arguments[0] == "--list") {
        for (const ScreenshotScene& scene : ScreenshotScenes()) {
            std::printf("%s%s - %s\n", scene.name, scene.needsDisplay ? " (display)" : "", scene.description);
        }
        return kExitSuccess;
    }
    // [--root DIR] [--screen WxH[@SCALE]] NAME OUT.png
    std::string root;
    std::optional<ScreenSize> screenSize;
    Arguments rest = arguments;
    while (rest.size() > 2 && (rest[0] == "--root" || rest[0] == "--screen")) {
        if (rest[0] == "--root") {
            root = rest[1];
        } else {
            screenSize = ParseScreenSize(rest[1]);
            if (!screenSize) {
                ReportError("--screen takes WxH or WxH@SCALE (320x200 to 8192x8192, scale 1 to 4), not " + rest[1]);
                return kExitUsage;
            }
        }
        rest.erase(rest.begin(), rest.begin() + 2);
    }
    if (rest.size() != 2) return kExitUsage;
    const std::string& name = rest[0];
    const std::string& output = rest[1];
    const ScreenshotScene* scene = FindScene(name);
    if (scene == nullptr) {
        ReportError("no window named " + name + " (screenshot --list names them)");
        return kExitUsage;
    }
    if (scene->needsDisplay) {
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
            ReportError(std::string(scene->name) + " is drawn by the browser engine and needs a display; run under xvfb-run");
            return kExitFailure;
        }
    } else if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Without a size asked for, the offscreen screen is a large one, so a scene shows its window
    // at the size it gives it.
    const std::optional<std::string> configFile = ConfigureOffscreenScreen(screenSize.value_or(ScreenSize{1920, 1200}));
    if (!configFile) {
        ReportError("cannot write the screen's configuration in the temporary folder");
        return kExitFailure;
    }
    struct RemoveFile {
        std::string path;
        ~RemoveFile() {
            if (!path.empty()) unlink(path.c_str());
        }
    } removeConfig{*configFile};
    if (screenSize && screenSize->scale != 1.0) setenv("QT_SCALE_FACTOR", Format("%g", screenSize->scale).c_str(), 1);

    static int argc = 1;
    static char programName[] = "kelvara-devtool";
    static char* argv[] = {programName, nullptr};
    RegisterHtmlViewScheme();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication application(argc, argv);
    // As the program does: every window is kept on its screen as it shows.
    const std::unique_ptr<QObject> screenKeeper = KeepWindowsOnScreen();
    if (screenSize && !ScreenHasSize(*screenSize)) {
        ReportError(Format("the display's screen is not %dx%d; run under a display of that size",
                           screenSize->width, screenSize->height));
        return kExitFailure;
    }

    int result = kExitSuccess;
    {
        SceneContext context(root);
        if (!context.Usable()) {
            ReportError("cannot make the scene's fixture" + (root.empty() ? std::string() : " under " + root +
                        " (its home/anna or media/anna exists already)"));
            return kExitFailure;
        }
        SceneWindow built = scene->build(context);
        if (!built.window) {
            ReportError(std::string("cannot build ") + scene->name);
            return kExitFailure;
        }
        built.window->show();
        QElapsedTimer timer;
        timer.start();
        while (built.ready && !built.ready() && timer.elapsed() < 20000) ProcessEventsFor(20);
        if (built.ready && !built.ready()) {
            ReportError(std::string(scene->name) + " did not finish drawing");
            result = kExitFailure;
        }
        ProcessEventsFor(200);
        if (screenSize) {
            for (const std::string& off : WindowsOffTheirScreen()) {
                ReportError(std::string(scene->name) + " does not fit the screen: " + off);
                result = kExitFailure;
            }
        }
        QWidget* target = built.target ? built.target() : built.window.get();
        QPixmap picture;
        if (screenSize) {
            picture = PictureOfScreen(*built.window);
        } else if (target != nullptr) {
            picture = target->grab();
        }
        // A window off its screen is still rendered, so the picture shows what is wrong.
        if (picture.isNull() || !picture.save(QString::fromStdString(output), "PNG")) {
            ReportError("cannot write " + output);
            result = kExitFailure;
        }
        if (result == kExitSuccess) std::printf("%s\n", output.c_str());
        built.window.reset();
        built.keepAlive.clear();
    }
    ProgramWorkers().Shutdown();
    // A scene's reader (a listing, a load) may still wait on its disk: it is abandoned as the
    // program abandons it, never left to meet the statics' teardown.
    return FinishProcess(result);
}

}  // namespace kelvara::devtool
