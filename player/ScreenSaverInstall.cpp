#include "player/ScreenSaverInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdlib>

namespace kelvara {

namespace {

std::string CutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A desktop file id keeps to letters, digits, "-", "_" and ".".
std::string DesktopFileIdPart(const std::string& name) {
    std::string part;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        part += plain ? c : '-';
    }
    return part;
}

bool HasControlCharacter(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// One argument of an Exec line, always quoted; inside the quotes ", `, $ and \ take a
// backslash, and a % is doubled so it is no field code.
std::string QuotedExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

// A desktop entry value of the string kinds: backslashes escaped (control characters are
// refused before anything gets here).
std::string EscapedValue(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

QString LocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool WriteReplacing(const std::string& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
                    std::string& error) {
    QSaveFile file(LocalPath(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.setPermissions(permissions) ||
        !file.commit()) {
        error = "cannot write " + path + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace

std::string UserDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') return dataHome;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.local/share";
}

bool PlanScreenSaverInstall(const std::string& programName, const std::string& dataFolder,
                            InstalledScreenSaver& plan, std::string& error) {
    const std::string base = CutExtension(programName);
    if (dataFolder.empty()) {
        error = "no home folder to install into";
        return false;
    }
    if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos ||
        HasControlCharacter(base) || HasControlCharacter(dataFolder)) {
        error = "cannot install a program named " + programName;
        return false;
    }
    plan.programPath = dataFolder + "/kelvara/screensavers/" + base + ".scr";
    plan.desktopEntryPath = dataFolder + "/applications/kelvara-screensaver-" + DesktopFileIdPart(base) + ".desktop";
    return true;
}

std::string ScreenSaverDesktopEntry(const std::string& programPath, const std::string& title) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + EscapedValue(title) + "\n"
           "Comment=Shows photos full screen until a key is pressed or the mouse moves\n"
           "Exec=" + EscapedValue(QuotedExecArgument(programPath)) + " /s\n"
           "Icon=preferences-desktop-screensaver\n"
           "Terminal=false\n"
           "Categories=Graphics;Viewer;\n";
}

bool InstallScreenSaver(const std::string& sourceFile, const InstalledScreenSaver& plan, std::string& error) {
    QFile source(LocalPath(sourceFile));
    if (!source.open(QIODevice::ReadOnly)) {
        error = "cannot read " + sourceFile + ": " + source.errorString().toStdString();
        return false;
    }
    const QByteArray program = source.readAll();
    for (const std::string* path : {&plan.programPath, &plan.desktopEntryPath}) {
        const QString folder = QFileInfo(LocalPath(*path)).absolutePath();
        if (!QDir().mkpath(folder)) {
            error = "cannot create the folder " + folder.toStdString();
            return false;
        }
    }
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther;
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther;
    const std::string title = "Photo Screen Saver " + CutExtension(QFileInfo(LocalPath(plan.programPath)).fileName().toStdString());
    return WriteReplacing(plan.programPath, program, executable, error) &&
           WriteReplacing(plan.desktopEntryPath, QByteArray::fromStdString(ScreenSaverDesktopEntry(plan.programPath, title)),
                          readable, error);
}

}  // namespace kelvara
