// Set-up that must run before the test binary's QApplication exists (URL schemes of the web
// engine, application attributes). A test file registers it with a static:
//
//     static const bool registered = kelvara::test::RegisterBeforeApplication([] { ... });
#pragma once

#include <functional>

namespace kelvara::test {

bool RegisterBeforeApplication(std::function<void()> setUp);
void RunBeforeApplication();

}  // namespace kelvara::test
