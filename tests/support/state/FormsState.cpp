// Process-wide state of the forms: the watermark settings, the application's hooks, and the
// count of the interfaces' active runs.
#include "tests/support/ProcessState.h"

#include "forms/FormHooks.h"
#include "forms/RunControl.h"
#include "forms/WatermarkDialog.h"

namespace kelvara::test {
namespace {

const bool reset[] = {
    ResetAfterEachTest(g_watermarkDialog),
    ResetAfterEachTest(ApplicationFormHooks()),
};

// A run still marked active keeps every later run of either interface from starting.
const bool watched = WatchProcessState<int>("the count of active form runs", ActiveFormRuns, nullptr,
                                            [](const int& count) { return std::to_string(count); });

}  // namespace
}  // namespace kelvara::test
