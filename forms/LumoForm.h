// The settings form of Explorer mode: the upper right pane of the main frame, with the batch
// settings, the folder rows, the run buttons and the buttons that open the other windows.
// It knows the main frame, the folder tree and the Dialog-mode window only through what the
// application gives it: the form hooks (forms/FormHooks.h) and the toggle handler.
#pragma once

#include "forms/BatchHost.h"

namespace kelvara {

class LumoForm : public BatchHost {
public:
    static constexpr int kTemplateId = 236;

    explicit LumoForm(QWidget* parent = nullptr);

    void LoadSettings() override;
    void SaveSettings() override;
    BatchSettings& Settings() override { return settings; }

    // Resize All: a run of the whole input folder, or a stop request while any run goes on.
    void OnResizeAll();

    // The folder the tree selected ("" and the "My Computer" node's "|" are no folders). The
    // first call after start-up selects the stored input folder in the tree instead.
    void SetInputFolder(const std::string& path);
    void OnUpload();

    // The thumbnail browser's "Resize Selected" (no selection: a box says so, nothing starts)
    // and "Resize All"; a run going on is asked to stop instead.
    void ResizeSelected(const StringList& files);
    void ResizeFolder();

    LumoFormSettings settings;

protected:
    JobRecord MakeJob() override;
    void OnSampleFinished() override;
    void OnInputChosen(const std::string& folder) override;
    void ShowRunButton(bool stop) override;
    const char* FinishedQuestion() const override { return kFinishedQuestionForm; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectCommands();
    void SetPictures();
    // Starts a run of these files, or asks the run going on to stop.
    void RunOrStop(StringList files);

    bool redirectFirstFolder_ = true;
};

inline constexpr char kNoSelectionMessage[] = "No images are selected to be resized.";

}  // namespace kelvara
