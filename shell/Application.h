// The program as one running whole: start-up in a fixed order (plain data, the application
// object, the hidden Dialog-mode window, the main frame and its panes, shown last) and
// shut-down (every worker asked to stop, those that write joined, before any window goes).
#pragma once

#include <QApplication>

namespace kelvara {

// The application object: an exception that reaches the event loop is reported in one line
// on standard error and ends the program with exit code 1 through the event loop.
class CLumoApp : public QApplication {
public:
    CLumoApp(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

class CLumoDlg;
class CMainFrame;

// The forms' hooks to the frame's tree, the frame itself and the dialogs of later folders;
// before the frame builds its panes, whose form asks for them while it starts.
void InstallApplicationHooks(CMainFrame& frame);
// Joins the built windows: the two interfaces' toggles, the browser's commands to the form,
// and the Dialog-mode window to the frame that takes it down on closing.
void JoinApplicationWindows(CMainFrame& frame, CLumoDlg& dialog);
// Leaving the event loop: every window leaves the screen at once, then every worker is asked
// to stop and those that write are joined, while the windows they report to still exist (they
// are destroyed after). The one place the program waits for its workers; it never waits for
// one that only reads (WorkerThreads.h, AtExit).
void EndProgramWork();
// The program's last step, once its windows are destroyed and its settings saved. Returns
// `code` for an ordinary end through main; while a worker abandoned at exit still runs (a
// folder on a mount that does not answer), ends the process here with `code`, standard output
// and error flushed, without destroying the static objects and libraries such a worker may
// still be using.
int FinishProcess(int code);
// The tree's first selection, which the form replaces by its saved input folder.
void SelectFirstTreeNode(CMainFrame& frame);

// Runs the program; its exit code.
int RunKelvara(int argc, char** argv);

}  // namespace kelvara
