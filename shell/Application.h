// The program as one running whole: start-up in a fixed order (plain data, the application
// object, the hidden Dialog-mode window, the main frame and its panes, shown last) and
// shut-down (every worker asked to stop and joined before any window goes).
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

class CMainFrame;

// Joins the windows: the forms' hooks to the tree, the frame and the dialogs, and the
// browser's to the form.
void InstallApplicationHooks(CMainFrame& frame);
// The tree's first selection, which the form replaces by its saved input folder.
void SelectFirstTreeNode(CMainFrame& frame);

// Runs the program; its exit code.
int RunKelvara(int argc, char** argv);

}  // namespace kelvara
