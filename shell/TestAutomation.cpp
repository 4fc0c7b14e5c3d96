/*
 * Reads the step list from KELVARA_TEST_ACTIONS, splits it at ";" into a shared list, and runs the
 * steps one at a time on single-shot timers in the event loop. RunSteps schedules a step after its
 * delay, and the timer's lambda runs that step and then schedules the next, so steps run in order
 * and each sees what the one before did. The frame is held through a QPointer: a step that comes
 * after the window has been destroyed finds null and does nothing.
 */
#include "shell/TestAutomation.h"

#include "forms/LumoForm.h"
#include "platform/Text.h"
#include "platform/ui/Window.h"
#include "shell/ExpView.h"
#include "shell/MainFrame.h"
#include "shell/PhotoView.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace kelvara {
namespace {

using FramePointer = QPointer<CMainFrame>;

void RunSteps(FramePointer frame, std::shared_ptr<StringList> steps, std::size_t next);

// A step matching no branch does nothing, including a "wait:" step, whose delay has already passed
// by the time it runs.
void RunStep(CMainFrame* frame, const std::string& step) {
    if (frame == nullptr) return;
    if (step.rfind("select:", 0) == 0) {
        frame->Tree()->SelectPath(step.substr(7));
    } else if (step == "report") {
        std::printf("input %s\n", WindowText(FindControl(frame->Form(), 1000)).c_str());
        std::printf("pane %s\n", frame->Photos()->View()->Folder().c_str());
        std::fflush(stdout);
    } else if (step == "throw") {
        throw std::runtime_error("a test handler failed");
    } else if (step == "close") {
        frame->close();
    }
}

void RunSteps(FramePointer frame, std::shared_ptr<StringList> steps, std::size_t next) {
    if (next >= steps->size()) return;
    const std::string& step = (*steps)[next];
    // "wait:250" delays that step by 250 ms; every other step runs on the next pass of the event
    // loop; atoi gives 0 for a delay that is not a number.
    const int delay = step.rfind("wait:", 0) == 0 ? std::atoi(step.c_str() + 5) : 0;
    // The lambda holds the shared list, so it outlives StartTestAutomation, and holds the QPointer
    // rather than a raw pointer, so it reads null once the window is gone.
    QTimer::singleShot(delay, [frame, steps, next] {
        RunStep(frame.data(), (*steps)[next]);
        RunSteps(frame, steps, next + 1);
    });
}

}  // namespace

void StartTestAutomation(CMainFrame& frame) {
    const char* actions = std::getenv("KELVARA_TEST_ACTIONS");
    if (actions == nullptr || *actions == '\0') return;
    auto steps = std::make_shared<StringList>();
    std::string current;
    // Empty pieces are dropped: "wait:100;;report;" gives two steps.
    for (const char* c = actions; ; ++c) {
        if (*c == ';' || *c == '\0') {
            if (!current.empty()) steps->push_back(current);
            current.clear();
            if (*c == '\0') break;
        } else {
            current.push_back(*c);
        }
    }
    RunSteps(FramePointer(&frame), steps, 0);
}

}  // namespace kelvara
