// `kelvara-devtool icon ID SIZE OUT.png`: one of the program's icons rendered at a size, for
// the installed launcher's icon theme.
#include "tools/devtool/DevtoolCommands.h"

#include "platform/ui/Resources.h"

#include <QGuiApplication>
#include <QImage>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace kelvara::devtool {

// Takes ID, SIZE and the output path, and answers usage for a wrong count, a non-number or a size
// outside 1 to 1024.
int RunIcon(const Arguments& arguments) {
    if (arguments.size() != 3) return kExitUsage;
    int id = 0;
    int size = 0;
    // Accepts a number only when from_chars reads the whole text, so "32px" or an empty argument
    // fails.
    const auto parse = [](const std::string& text, int& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    };
    if (!parse(arguments[0], id) || !parse(arguments[1], size) || size < 1 || size > 1024) return kExitUsage;
    // Keeps a platform the caller chose; otherwise it renders offscreen, so no display is needed.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QGuiApplication needs argc and argv to stay valid while it lives.
    static int argc = 1;
    static char name[] = "kelvara-devtool";
    static char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const QImage icon = LoadIconImage(id, size);
    if (icon.isNull()) {
        ReportError("no icon " + arguments[0]);
        return kExitFailure;
    }
    if (!icon.save(QString::fromStdString(arguments[2]), "PNG")) {
        ReportError("cannot write " + arguments[2]);
        return kExitFailure;
    }
    std::printf("%s\n", arguments[2].c_str());
    return kExitSuccess;
}

}  // namespace kelvara::devtool
