// Process-wide state of the shell: the main frame's global.
#include "tests/support/ProcessState.h"

#include "shell/MainFrame.h"

namespace kelvara::test {
namespace {

const bool watched = WatchProcessState<CMainFrame*>(
    "the main frame (g_pMainFrame)", [] { return g_pMainFrame; }, [](CMainFrame* const& frame) { g_pMainFrame = frame; },
    [](CMainFrame* const& frame) { return DescribeAddress(frame); });

}  // namespace
}  // namespace kelvara::test
