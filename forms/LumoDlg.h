// The whole interface of Dialog mode: one top-level window with the settings, folder rows and
// run buttons of the Explorer-mode form, without the folder tree, the browser, the upload and
// the rename settings. It lives for the whole program and is shown or hidden by the toggles.
#pragma once

#include "forms/BatchHost.h"

namespace kelvara {

inline constexpr char kDialogModeTitle[] = "Kelvara ( JPG  GIF  PNG  BMP TIFF )";

class CLumoDlg : public BatchHost {
public:
    static constexpr int kTemplateId = 218;

    explicit CLumoDlg(QWidget* parent = nullptr);

    void LoadSettings() override;
    void SaveSettings() override;
    BatchSettings& Settings() override { return settings; }

    // Resize Photos: nothing while any run goes on (this window has no stop).
    void OnResizePhotos();
    void OnHelp();
    // Escape: the settings are saved and the window stays (it is the only one shown).
    void OnCancel();

    LumoDlgSettings settings;

protected:
    // FillFromDialog: the whole input folder, without renaming.
    JobRecord MakeJob() override;
    const char* FinishedQuestion() const override { return kFinishedQuestionDialog; }
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectCommands();
};

}  // namespace kelvara
