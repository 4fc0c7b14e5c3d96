/*
 * Builds the Explorer-mode settings form on BatchHost, adding a hidden test-dialog button, button
 * pictures and an Enter handler on the input field. Every contact with the tree, the main frame,
 * the About box and upload goes through the application's form hooks, and each hook is checked for
 * being set before it is called. The Resize button doubles as Stop: RunOrStop starts a run when
 * none is active and otherwise only requests a stop, while ShowRunButton swaps the button's
 * picture and text. The first folder the tree reports after start-up is replaced by the stored
 * input folder.
 */
#include "forms/LumoForm.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include "controls/ImageButton.h"
#include "forms/FormGlobals.h"
#include "forms/FormHooks.h"
#include "forms/JobFromSettings.h"
#include "forms/WatermarkDialog.h"
#include "platform/RegistryStore.h"
#include "platform/qt/QtText.h"
#include "platform/ui/PathField.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "utilities/StringHelpers.h"
#include "utilities/TypedPath.h"

namespace kelvara {
namespace {

using namespace form_ids;

constexpr int kResizeAllBitmap = 147;
constexpr int kStopBitmap = 185;
constexpr COLORREF kWhite = 0xFFFFFF;

// A null button is skipped; without a tip, only the pictures change and the existing tip stays.
void SetPicture(ImageButton* button, int bitmap, const char* tip = nullptr) {
    if (button == nullptr) return;
    button->SetBitmapsById(bitmap, kWhite, 0, 0);
    if (tip != nullptr) button->SetTip(tip);
}

const SettingsTexts kFormTexts = {.input = "Input Image Folder",
                                  .output = "Images",
                                  .thumbs = "Thumbs",
                                  .autoset = "Autoset Output Image Folders",
                                  .view = "view",
                                  .explore = "folder",
                                  .heightUnit = "Height",
                                  .shorterUnit = "Aspect",
                                  .thumbTypes = {"JPEG", "Bitmap"},
                                  .watermark = "Watermark..",
                                  .testSample = "Test Sample",
                                  .resize = "Resize All",
                                  .rotate = "Rotate...",
                                  .packages = "Generate...",
                                  .upload = true,
                                  .fastVisible = false,
                                  .about = nullptr};

}  // namespace

LumoForm::LumoForm(QWidget* parent) : BatchHost(InterfaceKind::ExplorerForm, parent) {
    setObjectName(QStringLiteral("LumoForm"));
    BuildControls(kFormTexts);
    // The developer's TIFF test dialog: a plain, hidden button.
    NewControl<QPushButton>(kTestDialog, QStringLiteral("tt"), this)->hide();
    ConnectCommands();
    SetDefaultButton(this, controls_.resize);
    controls_.input->installEventFilter(this);

    SetPictures();
    LoadSettings();
    // A first start with nothing stored gets the desktop, from the hook when the application
    // supplies one and otherwise from Qt. This is done before ExchangeToControls so the field
    // shows it.
    if (settings.inputDirectory.empty()) {
        const FormHooks& hooks = ApplicationFormHooks();
        settings.inputDirectory = hooks.desktopPath
                                      ? hooks.desktopPath()
                                      : FromQString(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    }
    ExchangeToControls();
    setWindowIcon(LoadIconResource(128));
    controls_.FollowInput();
    UpdateControlStates();
}

void LumoForm::SetPictures() {
    SetPicture(controls_.help, 144, "Show Help...");
    SetPicture(controls_.toggle, 143, "Toggle Interface - Dialog Mode");
    SetPicture(controls_.packages, 150);
    SetPicture(controls_.rotate, 149);
    SetPicture(controls_.resize, kResizeAllBitmap);
    SetPicture(controls_.testSample, 148);
    SetPicture(controls_.watermark, 178);
    SetPicture(controls_.upload, 184);
}

void LumoForm::ConnectCommands() {
    const FormHooks& hooks = ApplicationFormHooks();
    OnClicked(this, kResize, [this] { OnResizeAll(); });
    OnClicked(this, kUpload, [this] { OnUpload(); });
    // The help button opens the About box too, as the hidden About button does.
    OnClicked(this, kHelp, [this, &hooks] {
        if (hooks.about) hooks.about(this);
    });
    OnClicked(this, kTestDialog, [this, &hooks] {
        if (hooks.testDialog) hooks.testDialog(this);
    });
}

void LumoForm::LoadSettings() {
    LoadFormSettings(*RegistryStore::CurrentUser(), settings, g_watermarkDialog.settings);
}

void LumoForm::SaveSettings() {
    SaveFormSettings(*RegistryStore::CurrentUser(), settings, g_watermarkDialog.settings);
}

JobRecord LumoForm::MakeJob() { return JobFromSettings(settings, g_watermarkDialog); }

void LumoForm::ShowRunButton(bool stop) {
    SetPicture(controls_.resize, stop ? kStopBitmap : kResizeAllBitmap);
    controls_.resize->setText(stop ? QStringLiteral("Stop") : QStringLiteral("Resize All"));
}

void LumoForm::RunOrStop(StringList files) {
    // A click during any active run only requests a stop and drops the given files, so a second
    // click is needed to start the new run.
    if (ActiveFormRuns() > 0) {
        RunControl::RequestStop();
        return;
    }
    // An empty list means the whole input folder.
    StartRun(false, std::move(files));
}

void LumoForm::OnResizeAll() { RunOrStop({}); }

void LumoForm::ResizeSelected(const StringList& files) {
    if (files.empty()) {
        // This check is needed because an empty list passed on to RunOrStop would mean the whole
        // folder.
        ShowMessageBox(this, kNoSelectionMessage, MB_ICONINFORMATION);
        return;
    }
    RunOrStop(files);
}

void LumoForm::ResizeFolder() { RunOrStop({}); }

void LumoForm::OnSampleFinished() {
    if (ApplicationFormHooks().refreshTree) ApplicationFormHooks().refreshTree();
}

void LumoForm::SetInputFolder(const std::string& path) {
    const FormHooks& hooks = ApplicationFormHooks();
    // std::exchange returns the flag and clears it, so only the first call can redirect. Without a
    // selectPath hook, that first call still clears the flag and falls through to normal handling.
    if (std::exchange(redirectFirstFolder_, false) && hooks.selectPath) {
        hooks.selectPath(settings.inputDirectory);
        return;
    }
    // "|" is the tree's "My Computer" node, which is no folder.
    if (path.empty() || path == "|") return;
    std::string folder = path;
    // One trailing slash or backslash is dropped unless the path is that single character, so
    // "C:\Photos\" becomes "C:\Photos" while "/" stays.
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    SetPathText(controls_.input, folder);
    // The output setting follows at once, as the edits do through the input's change.
    if (controls_.autoset->isChecked()) settings.outputDirectory = JoinPath(folder, g_outFolderName);
}

// Choosing the input folder moves the tree and the browser to it, as Enter in the field does.
void LumoForm::OnInputChosen(const std::string& folder) {
    if (ApplicationFormHooks().selectPath) ApplicationFormHooks().selectPath(folder);
}

void LumoForm::OnUpload() {
    // If ExchangeFromControls fails, neither the upload nor the save happens.
    if (!ExchangeFromControls()) return;
    if (ApplicationFormHooks().upload) ApplicationFormHooks().upload(this, settings.ftp, settings.outputDirectory);
    // The save happens after the upload hook returns, whether or not the hook was set.
    SaveSettings();
}

bool LumoForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the input field selects the typed folder in the tree instead of starting a run.
    if (event->type() == QEvent::KeyPress && watched == controls_.input) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The typed text is resolved with ResolveTypedPath before the tree is asked to select
            // it; returning true consumes the key, so the default button, Resize All, is not
            // pressed.
            RunCommand(this, [this] { OnInputChosen(ResolveTypedPath(PathText(controls_.input))); });
            return true;
        }
    }
    // Other events, and keys aimed at other widgets, keep the base class's filtering.
    return BatchHost::eventFilter(watched, event);
}

}  // namespace kelvara
