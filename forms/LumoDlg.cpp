/*
 * Builds the Dialog-mode window on the shared BatchHost controls, wires Resize, Help and Escape,
 * and fills the controls from the stored settings before sizing the window. Its settings are read
 * from and written to the current user's registry store together with the global watermark
 * dialog's settings. Resize starts a run of the whole input folder only when no run is active.
 * Closing this window also calls the application's close hook.
 */
#include "forms/LumoDlg.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QShortcut>

#include "controls/ImageButton.h"
#include "forms/FormGlobals.h"
#include "forms/FormHooks.h"
#include "forms/JobFromSettings.h"
#include "forms/WatermarkDialog.h"
#include "platform/RegistryStore.h"
#include "platform/qt/QtText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "utilities/ui/HelpPage.h"

namespace kelvara {
namespace {

using namespace form_ids;

constexpr COLORREF kWhite = 0xFFFFFF;

const SettingsTexts kDialogTexts = {.input = "Input Directory ( where photos reside )",
                                    .output = "Output Directory ( where resized photos will go )",
                                    .thumbs = "Thumbnail Directory ( where thumbnail images will go )",
                                    .autoset = "Autoset the Output and Thumbnail Directories",
                                    .view = "view as html",
                                    .explore = "view directory",
                                    .heightUnit = "Pixel Height",
                                    .shorterUnit = "Pixel Aspect",
                                    .thumbTypes = {"JPEG (.jpg)", "Bitmap (.bmp)"},
                                    .watermark = "Watermark...",
                                    .testSample = "Test Sample...",
                                    .resize = "Resize Photos",
                                    .rotate = "Rotate Photos...",
                                    .packages = "Package Photos...",
                                    .upload = false,
                                    .fastVisible = true,
                                    .about = "About...",
                                    .scrolls = true};

}  // namespace

// Qt::Window keeps it a top-level window even when it is given a parent.
CLumoDlg::CLumoDlg(QWidget* parent) : BatchHost(InterfaceKind::DialogWindow, parent, Qt::Window) {
    setObjectName(QStringLiteral("CLumoDlg"));
    BuildControls(kDialogTexts);
    controls_.toggle->SetBitmapsById(142, kWhite, 0, 0);
    controls_.toggle->SetTip("Toggle Interface - Explorer Mode");
    controls_.help->SetBitmapsById(144, kWhite, 0, 0);
    controls_.help->SetTip("Show Help...");
    setWindowTitle(QString::fromUtf8(kDialogModeTitle));
    setWindowIcon(LoadIconResource(128));
    ConnectCommands();
    SetDefaultButton(this, controls_.resize);

    // Order matters: settings are loaded before ExchangeToControls copies them into the controls,
    // UpdateControlStates then works on those values, and sizing comes last, once every control
    // exists.
    LoadSettings();
    ExchangeToControls();
    UpdateControlStates();
    ApplyDialogTemplateSize(this, kTemplateId);
    // The template's size, or all the controls need where that is more: they would scroll.
    resize(size().expandedTo(sizeHint()));
}

void CLumoDlg::ConnectCommands() {
    OnClicked(this, kResize, [this] { OnResizePhotos(); });
    OnClicked(this, kHelp, [this] { OnHelp(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape goes through RunCommand, and OnCancel only saves, so the window neither closes nor
    // hides.
    connect(escape, &QShortcut::activated, this, [this] { RunCommand(this, [this] { OnCancel(); }); });
}

void CLumoDlg::LoadSettings() {
    LoadDialogSettings(*RegistryStore::CurrentUser(), settings, g_watermarkDialog.settings);
}

void CLumoDlg::SaveSettings() {
    SaveDialogSettings(*RegistryStore::CurrentUser(), settings, g_watermarkDialog.settings);
}

void CLumoDlg::OnResizePhotos() {
    // Any active run blocks this, including one started in the form; the empty file list passed to
    // StartRun means the whole input folder.
    if (ActiveFormRuns() > 0) return;
    StartRun(false, {});
}

JobRecord CLumoDlg::MakeJob() { return JobFromSettings(settings, g_watermarkDialog); }

void CLumoDlg::OnHelp() { OpenHelpPage(this); }

// The controls are read back into settings first, so what is stored is what the window shows.
void CLumoDlg::OnCancel() {
    ExchangeFromControls();
    SaveSettings();
}

void CLumoDlg::closeEvent(QCloseEvent* event) {
    // The base class handles the event first; then the closeApplication hook runs if the
    // application set one, because this window is the only one shown in Dialog mode.
    BatchHost::closeEvent(event);
    if (ApplicationFormHooks().closeApplication) ApplicationFormHooks().closeApplication();
}

}  // namespace kelvara
