// `kelvara-devtool screenshot NAME OUT.png` renders a window of the program into a PNG;
// `screenshot --list` prints the names. Windows render on the offscreen platform; those the
// browser engine draws need a display (run under xvfb-run).
#include "tools/devtool/DevtoolCommands.h"
#include "tools/devtool/Screenshots.h"

#include "controls/WebEngineHtmlView.h"
#include "platform/qt/WorkerThreads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>

#include <cstdio>
#include <cstdlib>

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

}  // namespace

int RunScreenshot(const Arguments& arguments) {
    if (arguments.size() == 1 && arguments[0] == "--list") {
        for (const ScreenshotScene& scene : ScreenshotScenes()) {
            std::printf("%s%s - %s\n", scene.name, scene.needsDisplay ? " (display)" : "", scene.description);
        }
        return kExitSuccess;
    }
    // [--root DIR] NAME OUT.png
    std::string root;
    Arguments rest = arguments;
    if (rest.size() == 4 && rest[0] == "--root") {
        root = rest[1];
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

    static int argc = 1;
    static char programName[] = "kelvara-devtool";
    static char* argv[] = {programName, nullptr};
    RegisterHtmlViewScheme();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication application(argc, argv);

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
        QWidget* target = built.target ? built.target() : built.window.get();
        const QPixmap picture = target != nullptr ? target->grab() : QPixmap();
        if (result == kExitSuccess && (picture.isNull() || !picture.save(QString::fromStdString(output), "PNG"))) {
            ReportError("cannot write " + output);
            result = kExitFailure;
        }
        if (result == kExitSuccess) std::printf("%s\n", output.c_str());
        built.window.reset();
        built.keepAlive.clear();
    }
    ProgramWorkers().Shutdown();
    return result;
}

}  // namespace kelvara::devtool
