// Steps a process test gives the running program through the environment variable
// KELVARA_TEST_ACTIONS (nothing happens without it): "wait:MS", "select:PATH" (the tree selects
// a folder), "report" (prints "input PATH" with the form's input folder and "pane PATH" with
// the browser's folder on standard output), "throw" (a handler raises an exception) and
// "close" (the main window is closed as by its close box), separated by ";".
#pragma once

namespace kelvara {

class CMainFrame;

// The steps run on this frame (none when it has gone).
void StartTestAutomation(CMainFrame& frame);

}  // namespace kelvara
