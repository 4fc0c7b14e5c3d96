// Process-wide state of the forms: the switches the runs set, the files chosen for the next
// run, the watermark settings, the application's hooks, and the two interfaces' windows.
#include "tests/support/ProcessState.h"

#include "forms/FormGlobals.h"
#include "forms/FormHooks.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "forms/WatermarkDialog.h"

namespace kelvara::test {
namespace {

// A window that outlives its test would answer the next test's calls through the global.
template <typename Window>
bool WatchWindowGlobal(const char* name, Window*& global) {
    return WatchProcessState<Window*>(
        name, [&global] { return global; }, [&global](Window* const& window) { global = window; },
        [](Window* const& window) { return DescribeAddress(window); });
}

const bool reset[] = {
    ResetAfterEachTest(g_selectedFiles),
    ResetAfterEachTest(g_errorBoxOpen),
    ResetAfterEachTest(g_suppressFileErrors),
    ResetAfterEachTest(g_redirectFirstFolder),
    ResetAfterEachTest(g_watermarkDialog),
    ResetAfterEachTest(ApplicationFormHooks()),
};

const bool watched[] = {
    WatchWindowGlobal("the Dialog-mode window (g_pLumoDlg)", g_pLumoDlg),
    WatchWindowGlobal("the Explorer-mode form (g_pLumoForm)", g_pLumoForm),
};

}  // namespace
}  // namespace kelvara::test
