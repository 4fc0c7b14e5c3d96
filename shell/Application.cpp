#include "shell/Application.h"

#include "controls/DesktopLauncher.h"
#include "controls/WebEngineHtmlView.h"
#include "forms/FormHooks.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "platform/qt/WorkerThreads.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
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

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace kelvara {
namespace {

void ReportAndExit(const char* what) {
    std::fprintf(stderr, "kelvara: %s\n", what);
    std::fflush(stderr);
    QCoreApplication::exit(1);
}

void InstallFormHooks() {
    RegisterPackagePlayer();
    FormHooks& hooks = ApplicationFormHooks();
    hooks.selectPath = [](const std::string& folder) {
        if (g_pMainFrame != nullptr && g_pMainFrame->Tree() != nullptr) g_pMainFrame->Tree()->SelectPath(folder);
    };
    hooks.refreshTree = [] {
        if (g_pMainFrame != nullptr && g_pMainFrame->Tree() != nullptr) g_pMainFrame->Tree()->Refresh();
    };
    hooks.setMainFrameTitle = [] { SetMainFrameTitle(); };
    hooks.showMainFrame = [](bool show) {
        if (g_pMainFrame != nullptr) g_pMainFrame->setVisible(show);
    };
    hooks.closeApplication = [] {
        if (g_pMainFrame != nullptr) g_pMainFrame->hide();
        QCoreApplication::quit();
    };
    hooks.desktopPath = [] { return DesktopFolder(); };
    hooks.rotate = [](QWidget* owner, const std::string& folder) {
        RotateDialog dialog(folder, owner);
        RunModal(dialog);
    };
    hooks.upload = [](QWidget* owner, FtpUploadSettings& ftp, const std::string& outputFolder, const std::string&) {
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

void ConnectBrowserToForm(PhotoFrame* photos) {
    if (photos == nullptr || photos->View() == nullptr) return;
    BrowserFormHooks hooks;
    hooks.resizeSelected = [](const StringList& files) { LumoForm::ResizeSelected(files); };
    hooks.resizeFolder = [] { LumoForm::ResizeFolder(); };
    hooks.showUrl = [](const std::string& path) { LumoForm::ShowUrlOnForm(path); };
    photos->View()->SetFormHooks(std::move(hooks));
}

}  // namespace

void InstallApplicationHooks(CMainFrame& frame) {
    InstallFormHooks();
    ConnectBrowserToForm(frame.Photos());
}

void SelectFirstTreeNode(CMainFrame& frame) {
    CExpView* tree = frame.Tree();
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
    return false;
}

int RunKelvara(int argc, char** argv) {
    // What the browser engine needs before the application object exists.
    RegisterHtmlViewScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CLumoApp application(argc, argv);
    CLumoApp::setApplicationName(QStringLiteral("Kelvara"));
    CLumoApp::setWindowIcon(LoadIconResource(128));
    // Hiding a window on the mode toggle must not end the program; both close paths quit.
    application.setQuitOnLastWindowClosed(false);

    DesktopLauncher launcher;
    ScopedServices services(ServiceSet{nullptr, nullptr, nullptr, &launcher});

    int code = 1;
    {
        // The Dialog-mode window first: it loads the settings (and the watermark's) before
        // any other window exists.
        auto dialog = std::make_unique<CLumoDlg>();
        dialog->hide();
        auto frame = std::make_unique<CMainFrame>();
        if (!frame->OnCreateClient()) {
            std::fprintf(stderr, "kelvara: the main window could not be built\n");
            return 1;
        }
        InstallApplicationHooks(*frame);
        // The tree's first selection, as a tree control makes one when it starts.
        SelectFirstTreeNode(*frame);
        frame->show();
        StartTestAutomation();
        code = CLumoApp::exec();
        // Every worker stops and is joined while the windows it reports to still exist.
        ProgramWorkers().Shutdown();
        frame.reset();
        dialog.reset();
    }
    return code;
}

}  // namespace kelvara
