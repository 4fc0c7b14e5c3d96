#include "forms/LumoForm.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardPaths>

#include "controls/ImageButton.h"
#include "forms/FormGlobals.h"
#include "forms/FormHooks.h"
#include "forms/LumoDlg.h"
#include "forms/WatermarkDialog.h"
#include "platform/RegistryStore.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "utilities/StringHelpers.h"

namespace kelvara {

LumoForm* g_pLumoForm = nullptr;

namespace {

constexpr int kResizeAllBitmap = 147;
constexpr int kStopBitmap = 185;
constexpr COLORREF kWhite = 0xFFFFFF;

void SetButtonPicture(QWidget* window, int id, int bitmap, const char* tip = nullptr) {
    if (auto* button = FindControlAs<ImageButton>(window, id)) {
        button->SetBitmapsById(bitmap, kWhite, 0, 0);
        if (tip != nullptr) button->SetTip(tip);
    }
}

}  // namespace

LumoForm::LumoForm(QWidget* parent) : BatchHost(PageHost::Form, parent) {
    g_pLumoForm = this;
    setObjectName(QStringLiteral("LumoForm"));
    BuildControls({.input = "Input Image Folder",
                   .output = "Images",
                   .thumbs = "Thumbs",
                   .autoset = "Autoset Output Image Folders",
                   .view = "view",
                   .explore = "folder",
                   .percentUnit = "%",
                   .heightUnit = "Height",
                   .shorterUnit = "Aspect",
                   .thumbTypes = {"JPEG", "Bitmap"},
                   .thumbTypeEditable = true,
                   .watermark = "Watermark..",
                   .testSample = "Test Sample",
                   .resize = "Resize All",
                   .rotate = "Rotate...",
                   .packages = "Generate...",
                   .upload = true,
                   .fastVisible = false,
                   .about = nullptr});
    // The developer's TIFF test dialog: a plain, hidden button.
    auto* testDialog = new QPushButton(QStringLiteral("tt"), this);
    SetControlId(testDialog, ctl::kTestDialog);
    testDialog->hide();

    ConnectCommonCommands();
    OnClicked(this, ctl::kResize, [this] { OnResizeAll(); });
    OnClicked(this, ctl::kTestSample, [this] { OnTestSample(); });
    OnClicked(this, ctl::kToggle, [this] { OnToggleInterface(); });
    OnClicked(this, ctl::kUpload, [this] { OnUpload(); });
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
    for (int id : {ctl::kHelp, ctl::kAbout}) {
        OnClicked(this, id, [this] {
            if (ApplicationFormHooks().about) ApplicationFormHooks().about(this);
        });
    }
    OnClicked(this, ctl::kTestDialog, [this] {
        if (ApplicationFormHooks().testDialog) ApplicationFormHooks().testDialog(this);
    });
    SetDefaultButton(this, FindControlAs<QAbstractButton>(this, ctl::kResize));
    FindControl(this, ctl::kInput)->installEventFilter(this);
    InitForm();
}

LumoForm::~LumoForm() {
    if (g_pLumoForm == this) g_pLumoForm = nullptr;
}

bool LumoForm::InitForm() {
    SetButtonPicture(this, ctl::kHelp, 144, "Show Help...");
    SetButtonPicture(this, ctl::kToggle, 143, "Toggle Interface - Dialog Mode");
    SetButtonPicture(this, ctl::kPackages, 150);
    SetButtonPicture(this, ctl::kRotate, 149);
    SetButtonPicture(this, ctl::kResize, kResizeAllBitmap);
    SetButtonPicture(this, ctl::kTestSample, 148);
    SetButtonPicture(this, ctl::kWatermark, 178);
    SetButtonPicture(this, ctl::kUpload, 184);
    const FormHooks& hooks = ApplicationFormHooks();
    if (hooks.setMainFrameTitle) hooks.setMainFrameTitle();
    LoadSettings();
    if (settings.inputDirectory.empty()) {
        settings.inputDirectory = hooks.desktopPath
                                      ? hooks.desktopPath()
                                      : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
    }
    ExchangeToControls();
    setWindowIcon(LoadIconResource(128));
    UpdateControlStates();
    OnInputChanged();
    UpdateOutputButtons();
    return true;
}

void LumoForm::LoadSettings() {
    LoadFormSettings(*RegistryStore::CurrentUser(), settings, g_watermarkDialog.settings);
}

void LumoForm::SaveSettings() {
    SaveFormSettings(*RegistryStore::CurrentUser(), settings, g_watermarkDialog.settings);
}

void LumoForm::EnableControls(bool enable) {
    for (int id : {ctl::kToggle, ctl::kClose, ctl::kTestSample, ctl::kRotate, ctl::kPackages, ctl::kUpload}) {
        SetControlEnabled(id, enable);
    }
    SetControlEnabled(ctl::kResize, true);
    SetButtonPicture(this, ctl::kResize, enable ? kResizeAllBitmap : kStopBitmap);
    SetWindowText(FindControl(this, ctl::kResize), enable ? "Resize All" : "Stop");
}

void LumoForm::OnResizeAll() {
    // The selection belongs to this press only, whether it starts a run or not.
    StringList files = std::exchange(g_selectedFiles, {});
    if (RunActive() || ActiveFormRuns() > 0) {
        g_batchCancel = true;
        return;
    }
    StartRun(false, std::move(files));
}

void LumoForm::OnTestSample() {
    if (ActiveFormRuns() > 0) return;
    StartRun(true, {});
}

void LumoForm::FillJob(const StringList& files) {
    FillCommonJobFields(files);
    job_.rename = settings.rename;
    job_.useRename = settings.useRename ? 1 : 0;
}

void LumoForm::OnSampleFinished() {
    UpdateOutputButtons();
    if (ApplicationFormHooks().refreshTree) ApplicationFormHooks().refreshTree();
}

void LumoForm::SetInputFolder(const std::string& path) {
    if (g_redirectFirstFolder) {
        g_redirectFirstFolder = false;
        if (ApplicationFormHooks().selectPath) {
            ApplicationFormHooks().selectPath(settings.inputDirectory);
            return;
        }
    }
    // "|" is the tree's "My Computer" node, which is no folder.
    if (path.empty() || path == "|") return;
    std::string folder = path;
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    SetWindowText(FindControl(this, ctl::kInput), folder);
    if (auto* autoset = FindControlAs<QAbstractButton>(this, ctl::kAutoset); autoset != nullptr && autoset->isChecked()) {
        settings.outputDirectory = JoinPath(folder, g_outFolderName);
        SetWindowText(FindControl(this, ctl::kOutput), settings.outputDirectory);
        SetWindowText(FindControl(this, ctl::kThumbs), JoinPath(folder, g_thumbsFolderName));
        UpdateOutputButtons();
    }
}

void LumoForm::UpdateOutputButtons() {
    const bool entries = FolderHasEntries(settings.outputDirectory);
    for (int id : {ctl::kViewOutput, ctl::kExploreOutput, ctl::kViewThumbs, ctl::kExploreThumbs, ctl::kExploreInput,
                   ctl::kPackages, ctl::kRotate, ctl::kUpload}) {
        SetControlEnabled(id, entries);
    }
}

void LumoForm::OnToggleInterface() {
    if (!ExchangeFromControls()) return;
    SaveSettings();
    if (g_pLumoDlg != nullptr) {
        g_pLumoDlg->LoadSettings();
        g_pLumoDlg->ExchangeToControls();
        g_pLumoDlg->UpdateControlStates();
    }
    const QRect rect(mapToGlobal(QPoint(0, 0)), size());
    if (ApplicationFormHooks().showMainFrame) ApplicationFormHooks().showMainFrame(false);
    if (g_pLumoDlg != nullptr) {
        g_pLumoDlg->move(rect.left(), rect.top() - 20);
        g_pLumoDlg->show();
    }
}

void LumoForm::OnUpload() {
    if (!ExchangeFromControls()) return;
    if (ApplicationFormHooks().upload) {
        std::string localFolder = settings.outputDirectory;
        RemoveFileName(localFolder);
        ApplicationFormHooks().upload(this, settings.ftp, settings.outputDirectory, localFolder);
    }
    SaveSettings();
}

bool LumoForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the input field selects the typed folder in the tree instead of starting a run.
    if (event->type() == QEvent::KeyPress && watched == FindControl(this, ctl::kInput)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const std::string text = WindowText(FindControl(this, ctl::kInput));
            RunCommand(this, [&] {
                if (ApplicationFormHooks().selectPath) ApplicationFormHooks().selectPath(text);
            });
            return true;
        }
    }
    return BatchHost::eventFilter(watched, event);
}

void LumoForm::ResizeSelected(const StringList& files) {
    if (files.empty()) {
        g_selectedFiles.clear();
        ShowMessageBox(g_pLumoForm, kNoSelectionMessage, MB_ICONINFORMATION);
        return;
    }
    g_selectedFiles = files;
    if (g_pLumoForm != nullptr) g_pLumoForm->OnResizeAll();
    g_selectedFiles.clear();
}

void LumoForm::ResizeFolder() {
    g_selectedFiles.clear();
    if (g_pLumoForm != nullptr) g_pLumoForm->OnResizeAll();
}

void LumoForm::ShowUrlOnForm(const std::string& url) {
    if (g_pLumoForm != nullptr) g_pLumoForm->ShowUrl(url);
}

FormHooks& ApplicationFormHooks() {
    static FormHooks hooks;
    return hooks;
}

}  // namespace kelvara
