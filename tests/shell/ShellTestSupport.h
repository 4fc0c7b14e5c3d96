// Helpers of the shell tests: a temporary home with its own XDG configuration, folders made
// in one call, and waiting for posted messages.
#pragma once

#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/TestSupport.h"

namespace kelvara::test {

// HOME and XDG_CONFIG_HOME inside a fresh temporary folder, XDG_DESKTOP_DIR unset.
class TemporaryHome {
public:
    TemporaryHome()
        : home_("HOME", dir_.Path()), config_("XDG_CONFIG_HOME", dir_ / ".config"), desktop_("XDG_DESKTOP_DIR", std::nullopt) {
        ::mkdir((dir_ / ".config").c_str(), 0700);
    }
    const std::string& Path() const { return dir_.Path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    ScopedEnvironment home_;
    ScopedEnvironment config_;
    ScopedEnvironment desktop_;
};

inline void MakeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

inline bool IsFolderAt(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Runs the event loop until `done` holds; a minute without it fails the test instead of
// hanging it.
inline bool DeliverUntil(const std::function<bool()>& done) {
    bool expired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { expired = true; });
    guard.start(60000);
    while (!done() && !expired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

}  // namespace kelvara::test
