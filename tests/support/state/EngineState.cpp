// Process-wide state of the engine: the forms' run state and the worker's set-up probe.
#include "tests/support/ProcessState.h"

#include "engine/BatchMessages.h"
#include "engine/BatchWorker.h"

#include <tuple>

namespace kelvara::test {
namespace {

using RunState = std::tuple<int, bool, bool>;

const bool reset[] = {
    ResetAfterEachTest<RunState>(
        [] { return RunState{g_batchRunState.progress, g_batchRunState.running, g_batchRunState.cancel}; },
        [](const RunState& state) {
            g_batchRunState.progress = std::get<0>(state);
            g_batchRunState.running = std::get<1>(state);
            g_batchRunState.cancel = std::get<2>(state);
        }),
    ResetAfterEachTest(g_batchSetUpProbe),
    ResetAfterEachTest(g_batchFileProbe),
};

}  // namespace
}  // namespace kelvara::test
