/*
 * Collects set-up steps that static initialisers register and runs them in registration order once
 * RunBeforeApplication is called, which TestMain does before building the QApplication.
 */
#include "tests/support/TestApplication.h"

#include <vector>

namespace kelvara::test {
namespace {

std::vector<std::function<void()>>& SetUps() {
    static std::vector<std::function<void()>> setUps;
    return setUps;
}

}  // namespace

bool RegisterBeforeApplication(std::function<void()> setUp) {
    SetUps().push_back(std::move(setUp));
    return true;
}

void RunBeforeApplication() {
    for (const auto& setUp : SetUps()) setUp();
}

}  // namespace kelvara::test
