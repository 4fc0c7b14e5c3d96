// The settings form of Explorer mode: the upper right pane of the main frame, with the batch
// settings, the folder rows, the run buttons and the buttons that open the other windows.
#pragma once

#include "forms/BatchHost.h"

namespace kelvara {

class LumoForm;
class CLumoDlg;

// The form; null until it is built (and again after it is destroyed).
extern LumoForm* g_pLumoForm;

class LumoForm : public BatchHost {
public:
    static constexpr int kTemplateId = 236;

    explicit LumoForm(QWidget* parent = nullptr);
    ~LumoForm() override;

    // Initialisation after the first data exchange: pictures, settings, states.
    bool InitForm();

    void LoadSettings() override;
    void SaveSettings() override;
    BatchSettings& Settings() override { return settings; }

    // Run control: Resize All (a stop request while any run goes on) and Test Sample.
    void OnResizeAll();
    void OnTestSample();
    void EnableControls(bool enable) override;

    // The folder the tree selected ("" and the "My Computer" node's "|" are no folders).
    void SetInputFolder(const std::string& path);
    void UpdateOutputButtons();
    void OnToggleInterface();
    void OnUpload();

    // Entry points of the thumbnail browser: a run of the selected files, of the whole input
    // folder, and a photo shown in the form's results window.
    static void ResizeSelected(const StringList& files);
    static void ResizeFolder();
    static void ShowUrlOnForm(const std::string& url);

    LumoFormSettings settings;

protected:
    // The job of a form run (FillFromForm): every field from the form's settings, the form's
    // sample flag, the files given, and the watermark dialog's watermark.
    void FillJob(const StringList& files) override;
    void OnSampleFinished() override;
    const char* FinishedQuestion() const override { return kFinishedQuestionForm; }
    bool eventFilter(QObject* watched, QEvent* event) override;
};

inline constexpr char kNoSelectionMessage[] = "No images are selected to be resized.";

}  // namespace kelvara
