// Test entry point: a QApplication exists for the whole run so fonts, images and widgets work;
// the test set-up selects the offscreen platform, so no display is needed. Widgets are drawn
// in the Fusion style, the same on every machine.
//
// Every test starts from the same process-wide state (ProcessState.h) and runs under a
// deadline (TestWatchdog.h), so the tests of a binary pass in any order and a hang is
// reported with its stacks. The current user's registry is a file of this run, emptied after
// every test: no test reads or writes the settings of the user who runs it.
#include "tests/support/ProcessState.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestWatchdog.h"

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A program a test feeds that ends early must fail that test, not end the binary.
    std::signal(SIGPIPE, SIG_IGN);
    // No session bus: Qt's accessibility bridge on X connects to it when a window is first
    // shown, and without an address libdbus starts a bus by forking this process. Under
    // AddressSanitizer the forked child can wait forever for an allocator lock another thread
    // held at the fork, and the window's show waits for the child: the display tests' hang.
    // With "disabled:" every D-Bus connection fails at once; no test needs one.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

    const kelvara::test::TempDir scratch;
    const std::string registry = scratch / "registry";
    setenv("KELVARA_REGISTRY_FILE", registry.c_str(), 1);
    kelvara::test::SettleAfterEachTest([registry] {
        std::error_code ignored;
        std::filesystem::remove(registry, ignored);
    });

    // Listeners end in reverse order: the state is checked and put back (which may wait for a
    // worker a test left running) while the watchdog still runs.
    kelvara::test::TestWatchdog watchdog;
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(watchdog.Listener().release());
    listeners.Append(kelvara::test::ProcessStateListener().release());

    kelvara::test::RunBeforeApplication();
    QApplication::setStyle(QStringLiteral("Fusion"));
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
        // Closing the application (and the browser engine's processes) is held to the deadline too.
        watchdog.Arm("closing the application after the last test");
    }
    watchdog.Disarm();
    return result;
}
