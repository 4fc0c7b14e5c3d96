#include "forms/LumoDlg.h"

#include <QCloseEvent>
#include <QShortcut>

#include "controls/ImageButton.h"
#include "forms/FormGlobals.h"
#include "forms/FormHooks.h"
#include "forms/LumoForm.h"
#include "forms/WatermarkDialog.h"
#include "platform/RegistryStore.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "utilities/ui/ShellHelpers.h"

namespace kelvara {

CLumoDlg* g_pLumoDlg = nullptr;

CLumoDlg::CLumoDlg(QWidget* parent) : BatchHost(PageHost::Dialog, parent, Qt::Window) {
    g_pLumoDlg = this;
    setObjectName(QStringLiteral("CLumoDlg"));
    BuildControls({.input = "Input Directory ( where photos reside )",
                   .output = "Output Directory ( where resized photos will go )",
                   .thumbs = "Thumbnail Directory ( where thumbnail images will go )",
                   .autoset = "Autoset the Output and Thumbnail Directories",
                   .view = "view as html",
                   .explore = "view directory",
                   .percentUnit = "%",
                   .heightUnit = "Pixel Height",
                   .shorterUnit = "Pixel Aspect",
                   .thumbTypes = {"JPEG (.jpg)", "Bitmap (.bmp)"},
                   .thumbTypeEditable = false,
                   .watermark = "Watermark...",
                   .testSample = "Test Sample...",
                   .resize = "Resize Photos",
                   .rotate = "Rotate Photos...",
                   .packages = "Package Photos...",
                   .upload = false,
                   .fastVisible = true,
                   .about = "About..."});
    if (auto* toggle = FindControlAs<ImageButton>(this, ctl::kToggle)) {
        toggle->SetBitmapsById(142, 0xFFFFFF, 0, 0);
        toggle->SetTip("Toggle Interface - Explorer Mode");
    }
    if (auto* help = FindControlAs<ImageButton>(this, ctl::kHelp)) {
        help->SetBitmapsById(144, 0xFFFFFF, 0, 0);
        help->SetTip("Show Help...");
    }
    setWindowTitle(QString::fromUtf8(kDialogModeTitle));
    setWindowIcon(LoadIconResource(128));

    ConnectCommonCommands();
    OnClicked(this, ctl::kResize, [this] { OnResizePhotos(); });
    OnClicked(this, ctl::kTestSample, [this] { OnTestSample(); });
    OnClicked(this, ctl::kToggle, [this] { OnToggleInterface(); });
    OnClicked(this, ctl::kHelp, [this] { OnHelp(); });
    OnClicked(this, ctl::kAbout, [this] {
        if (ApplicationFormHooks().about) ApplicationFormHooks().about(this);
    });
    OnClicked(this, ctl::kRotate, [this] {
        if (!ExchangeFromControls()) return;
        if (ApplicationFormHooks().rotate) ApplicationFormHooks().rotate(this, settings.outputDirectory);
    });
    OnClicked(this, ctl::kPackages, [this] {
        if (ApplicationFormHooks().packages) {
            ApplicationFormHooks().packages(this, WindowText(FindControl(this, ctl::kOutput)),
                                            WindowText(FindControl(this, ctl::kThumbs)));
        }
    });
    SetDefaultButton(this, FindControlAs<QAbstractButton>(this, ctl::kResize));
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { RunCommand(this, [this] { OnCancel(); }); });

    LoadSettings();
    ExchangeToControls();
    UpdateControlStates();
    ApplyDialogTemplateSize(this, kTemplateId);
}

CLumoDlg::~CLumoDlg() {
    if (g_pLumoDlg == this) g_pLumoDlg = nullptr;
}

void CLumoDlg::LoadSettings() {
    LoadDialogSettings(*RegistryStore::CurrentUser(), settings, g_watermarkDialog.settings);
}

void CLumoDlg::SaveSettings() {
    SaveDialogSettings(*RegistryStore::CurrentUser(), settings, g_watermarkDialog.settings);
}

void CLumoDlg::EnableControls(bool enable) {
    // The toggle too: the form would otherwise be shown while this window's run goes on.
    for (int id : {ctl::kResize, ctl::kClose, ctl::kTestSample, ctl::kRotate, ctl::kPackages, ctl::kToggle}) {
        SetControlEnabled(id, enable);
    }
}

void CLumoDlg::OnResizePhotos() {
    if (ActiveFormRuns() > 0) return;
    StartRun(false, {});
}

void CLumoDlg::OnTestSample() {
    if (ActiveFormRuns() > 0) return;
    StartRun(true, {});
}

// FillFromDialog: runs of this window always take the whole input folder, without renaming.
void CLumoDlg::FillJob(const StringList&) { FillCommonJobFields({}); }

void CLumoDlg::OnToggleInterface() {
    if (RunActive() || !ExchangeFromControls()) return;
    SaveSettings();
    if (g_pLumoForm != nullptr) {
        g_pLumoForm->LoadSettings();
        g_pLumoForm->ExchangeToControls();
        g_pLumoForm->UpdateControlStates();
    }
    if (ApplicationFormHooks().selectPath) ApplicationFormHooks().selectPath(settings.inputDirectory);
    hide();
    if (ApplicationFormHooks().showMainFrame) ApplicationFormHooks().showMainFrame(true);
}

void CLumoDlg::OnHelp() { OpenUrl(std::string(kProductSiteAddress) + kHelpPagePath); }

void CLumoDlg::OnCancel() {
    ExchangeFromControls();
    SaveSettings();
}

void CLumoDlg::closeEvent(QCloseEvent* event) {
    BatchHost::closeEvent(event);
    if (ApplicationFormHooks().closeApplication) ApplicationFormHooks().closeApplication();
}

}  // namespace kelvara
