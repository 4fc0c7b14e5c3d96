// The whole interface of Dialog mode: one top-level window with the settings, folder rows and
// run buttons of the Explorer-mode form, without the folder tree, the browser, the upload and
// the rename settings. It lives for the whole program and is shown or hidden by the toggles.
#pragma once

#include "forms/BatchHost.h"

namespace kelvara {

class CLumoDlg;
extern CLumoDlg* g_pLumoDlg;

inline constexpr char kDialogModeTitle[] = "Kelvara ( JPG  GIF  PNG  BMP TIFF )";
inline constexpr char kHelpPagePath[] = "help_lumo.shtml";

class CLumoDlg : public BatchHost {
public:
    static constexpr int kTemplateId = 218;

    explicit CLumoDlg(QWidget* parent = nullptr);
    ~CLumoDlg() override;

    void LoadSettings() override;
    void SaveSettings() override;
    BatchSettings& Settings() override { return settings; }

    void OnResizePhotos();
    void OnTestSample();
    void EnableControls(bool enable) override;
    void OnToggleInterface();
    void OnHelp();
    // Escape: the settings are saved and the window stays (it is the only one shown).
    void OnCancel();

    LumoDlgSettings settings;

protected:
    void FillJob(const StringList& files) override;
    const char* FinishedQuestion() const override { return kFinishedQuestionDialog; }
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace kelvara
