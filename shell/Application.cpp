/*
 * Starts and ends the running program. RunKelvara makes the application object and then the hidden
 * Dialog-mode window. It then makes the frame, installs the form hooks, builds the frame's panes
 * and joins the two windows before the frame is shown. The hooks reach the frame and the form
 * through QPointer, so a hook called after its window has been destroyed does nothing. After the
 * event loop returns, EndProgramWork hides the windows and stops the workers before the frame and
 * the dialog are destroyed. CLumoApp turns an exception that escapes an event handler into one
 * line on standard error and exit code 1.
 */
#include "shell/Application.h"

#include "controls/DesktopLauncher.h"
#include "controls/WebEngineHtmlView.h"
#include "forms/FormHooks.h"
#include "forms/InterfaceToggle.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "platform/qt/WorkerThreads.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/WindowPlacement.h"
#include "publishing/FtpUploadDialog.h"
#include "publishing/PackageDialog.h"
#include "publishing/PackagePlayer.h"
#include "shell/AboutDialog.h"
#include "shell/ExpView.h"
#include "shell/FolderTree.h"
#include "shell/MainFrame.h"
#include "shell/PhotoView.h"
#include "shell/RotateDialog.h"
#include "shell/SpareDialogs.h"
#include "shell/TestAutomation.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace kelvara {
namespace {

// exit only asks the event loop to stop with code 1; this function returns, and exec returns 1
// afterwards.
void ReportAndExit(const char* what) {
    std::fprintf(stderr, "kelvara: %s\n", what);
    std::fflush(stderr);
    QCoreApplication::exit(1);
}

void ConnectBrowserToForm(PhotoFrame* photos, LumoForm* form) {
    if (photos == nullptr || photos->View() == nullptr) return;
    // The QPointer turns null once the form is destroyed, so each hook checks it before calling.
    QPointer<LumoForm> target(form);
    BrowserFormHooks hooks;
    hooks.resizeSelected = [target](const StringList& files) {
        if (target) target->ResizeSelected(files);
    };
    hooks.resizeFolder = [target] {
        if (target) target->ResizeFolder();
    };
    hooks.showUrl = [target](const std::string& path) {
        if (target) target->ShowUrl(path);
    };
    photos->View()->SetFormHooks(std::move(hooks));
}

}  // namespace

void InstallApplicationHooks(CMainFrame& frame) {
    RegisterPackagePlayer();
    FormHooks& hooks = ApplicationFormHooks();
    // The hooks outlive no particular window: each one checks that the frame still exists and that
    // it has a tree.
    QPointer<CMainFrame> main(&frame);
    hooks.selectPath = [main](const std::string& folder) {
        if (main && main->Tree() != nullptr) main->Tree()->SelectPath(folder);
    };
    hooks.refreshTree = [main] {
        if (main && main->Tree() != nullptr) main->Tree()->Refresh();
    };
    hooks.showMainFrame = [main](bool show) {
        if (main) main->setVisible(show);
    };
    // The Dialog-mode window closes the program: the form's run is left as that window's was.
    hooks.closeApplication = [main] {
        if (main) {
            if (main->Form() != nullptr) main->Form()->LeaveRun();
            main->hide();
        }
        QCoreApplication::quit();
    };
    hooks.desktopPath = [] { return DesktopFolder(); };
    // Each dialog hook makes its dialog on the stack, so the dialog is destroyed as soon as the
    // hook returns.
    hooks.rotate = [](QWidget* owner, const std::string& folder, const std::string& thumbFolder) {
        RotateDialog dialog(folder, thumbFolder, owner);
        RunModal(dialog);
    };
    hooks.upload = [](QWidget* owner, FtpUploadSettings& ftp, const std::string& outputFolder) {
        RunUploadDialog(owner, ftp, outputFolder);
    };
    hooks.packages = [](QWidget* owner, const std::string& outputFolder, const std::string& thumbFolder) {
        RunPackageDialog(owner, outputFolder, thumbFolder);
    };
    hooks.about = [](QWidget* owner) {
        AboutDialog dialog(owner);
        RunModal(dialog);
    };
    hooks.testDialog = [](QWidget* owner) {
        TiffTestDialog dialog(owner);
        RunModal(dialog);
    };
}

void JoinApplicationWindows(CMainFrame& frame, CLumoDlg& dialog) {
    frame.SetDialogModeWindow(&dialog);
    // With no form, the toggles are not joined; the browser hooks are still set, but their null
    // target makes them do nothing.
    if (frame.Form() != nullptr) JoinInterfaces(*frame.Form(), dialog);
    ConnectBrowserToForm(frame.Photos(), frame.Form());
}

void EndProgramWork() {
    // Hiding comes first, so every window leaves the screen at once while Shutdown may wait for
    // the workers that write.
    for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
    ProgramWorkers().Shutdown();
}

void SelectFirstTreeNode(CMainFrame& frame) {
    CExpView* tree = frame.Tree();
    // Does nothing when there is no tree or the tree has no nodes.
    if (tree != nullptr && tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
}

CLumoApp::CLumoApp(int& argc, char** argv) : QApplication(argc, argv) {}

bool CLumoApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ReportAndExit(failure.what());
    } catch (...) {
        ReportAndExit("an unexpected error ended the program");
    }
    // Reached only after an exception has been reported: the event counts as not handled.
    return false;
}

int RunKelvara(int argc, char** argv) {
    // What the browser engine needs before the application object exists.
    RegisterHtmlViewScheme();
    // Qt needs this attribute set before the application object exists, for the web engine's
    // views.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CLumoApp application(argc, argv);
    CLumoApp::setApplicationName(QStringLiteral("Kelvara"));
    CLumoApp::setWindowIcon(LoadIconResource(128));
    // Hiding a window on the mode toggle must not end the program; both close paths quit.
    application.setQuitOnLastWindowClosed(false);
    // Every window, however large its form, opens whole on the screen it opens on.
    const std::unique_ptr<QObject> screenKeeper = KeepWindowsOnScreen();

    DesktopLauncher launcher;
    // Made before the inner block, so the services are still in place while the frame and the
    // dialog are destroyed at its end.
    ScopedServices services(ServiceSet{nullptr, nullptr, nullptr, &launcher});

    int code = 1;
    {
        // The Dialog-mode window first: it loads the settings (and the watermark's) before
        // any other window exists.
        auto dialog = std::make_unique<CLumoDlg>();
        dialog->hide();
        auto frame = std::make_unique<CMainFrame>();
        // Must come before OnCreateClient, because the form that the frame builds asks for these
        // hooks while it starts.
        InstallApplicationHooks(*frame);
        if (!frame->OnCreateClient()) {
            std::fprintf(stderr, "kelvara: the main window could not be built\n");
            // This return destroys the frame and then the dialog through their unique_ptrs, the
            // reverse of the order they were made in.
            return 1;
        }
        JoinApplicationWindows(*frame, *dialog);
        // The tree's first selection, as a tree control makes one when it starts.
        SelectFirstTreeNode(*frame);
        PlaceCentred(frame.get(), nullptr);
        frame->show();
        StartTestAutomation(*frame);
        code = CLumoApp::exec();
        // Runs after the event loop has ended but while every window still exists, because the
        // workers report to them.
        EndProgramWork();
        // The frame holds a pointer to the dialog through SetDialogModeWindow, so the frame goes
        // first.
        frame.reset();
        dialog.reset();
    }
    return code;
}

}  // namespace kelvara
