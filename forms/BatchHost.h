// What the Explorer-mode form (LumoForm) and the Dialog-mode window (CLumoDlg) share: the
// settings controls (SettingsControls) with their data exchange and enable rules, the folder
// rows' commands, the watermark dialog, the edit commands, run control (RunControl) and the
// summary every run ends with. The differences are the few virtual operations below.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "engine/BatchReport.h"
#include "engine/JobRecord.h"
#include "engine/BatchMessages.h"
#include "forms/ControlIds.h"
#include "forms/EnableRules.h"
#include "forms/ResultPageWorker.h"
#include "forms/ResultPages.h"
#include "forms/RunControl.h"
#include "forms/SettingsControls.h"
#include "forms/SettingsPersistence.h"

namespace kelvara {

class ResultsDialog;

class BatchHost : public QWidget {
public:
    BatchHost(InterfaceKind kind, QWidget* parent, Qt::WindowFlags flags = {});
    ~BatchHost() override;

    // The settings from the controls; false (its box shown, the focus on the field) when a
    // field does not parse, and the caller's command then stops. A value the checks before a
    // run refuse in any case (RefusedValues) is not taken: the setting keeps, and the
    // window stores, the value it had.
    bool ExchangeFromControls();
    void ExchangeToControls() { controls_.Exchange(Settings(), false); }
    virtual void LoadSettings() = 0;
    virtual void SaveSettings() = 0;
    virtual BatchSettings& Settings() = 0;
    // The side of the toggle that is shown: the stored settings loaded and shown.
    void ReloadSettings();

    // The enable rules applied to what the controls show now.
    void UpdateControlStates();

    // The other interface takes over; set by whoever joins the two (an empty one does nothing).
    void SetToggleHandler(std::function<void()> handler) { toggle_ = std::move(handler); }
    // The other interface, set by whoever joins the two. It follows this window's runs (its run
    // button and progress bar), and while only it is shown, a run of this window ends there:
    // its box, its sample page and its output page.
    void SetPeer(BatchHost* peer) { peer_ = peer; }

    // The folder page, made on a worker and shown when it arrives; a later page or address
    // replaces one still being made.
    void ShowFolderPage(const std::string& folder);
    void ShowUrl(const std::string& url);
    // A folder or sample page is being made.
    bool PagePending() const { return pages_.Pending(); }
    // Created hidden on first need.
    ResultsDialog& Results();
    ResultsDialog* ResultsIfCreated() const { return results_; }
    void ShowPage(const std::string& html);

    // Leaving the interface (the program closes): the settings are saved, then LeaveRun.
    void CloseInterface();
    // The program closes: this host's results window goes from the screen at once (a page
    // still being made is dropped) and its run is asked to stop, left to end untold. Nothing waits for the worker; the exit joins it.
    void LeaveRun();

    // Test Sample: a run of the first image that can be written; nothing while any run goes on.
    void OnTestSample();

    // Edit commands on the focused edit field; nothing for other controls.
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditUndo();

    bool RunActive() const { return run_.Active(); }
    WindowHandle Handle() const { return run_.Handle(); }
    const JobRecord& Job() const { return run_.Job(); }
    const std::atomic<bool>& SampleFlag() const { return run_.SampleFlag(); }
    const SettingsControls& Controls() const { return controls_; }

protected:
    // Builds the shared controls in this window's words and connects their commands.
    void BuildControls(const SettingsTexts& texts);

    // Starts a run of these files (none: the whole input folder); false when nothing was
    // started (a field or check failed, or the worker could not start; each says why).
    bool StartRun(bool sample, StringList files);
    // The job of a run of this window's settings (JobFromSettings).
    virtual JobRecord MakeJob() = 0;
    virtual const char* FinishedQuestion() const = 0;
    // After a test sample's page is shown.
    virtual void OnSampleFinished() {}
    // "browse..." of the input row chose a folder.
    virtual void OnInputChosen(const std::string& folder) { (void)folder; }
    // The run button's look while the run goes on or not.
    virtual void ShowRunButton(bool stop) { (void)stop; }
    void OnToggleInterface();

    void closeEvent(QCloseEvent* event) override;

    SettingsControls controls_;

private:
    void ConnectCommands();
    void ConnectWindowCommands();
    // The fields' values read into a copy of the settings taken as the settings, except the
    // refused field's and every value RefusedValues names, which keep their value.
    void TakeAccepted(BatchSettings read, std::optional<InputField> refused);
    void OnBrowseFolder(QLineEdit* edit);
    void OnExplore(const std::string BatchSettings::*folder);
    void OnView(const std::string BatchSettings::*folder);
    void OnWatermark();
    void OnRunFinished(const BatchReport& report, const std::optional<SampleResult>& sample);
    void ShowRunSummary(const BatchReport& report, bool sample, const std::string& outputFolder);
    // A run of this window started or ended: both interfaces show it.
    void RunStateChanged();
    void ShowProgress(int percent);
    void SetProgress(int percent);
    // The window the person sees of the two: this one, or the other when only it is shown.
    BatchHost& ShownHost();
    // The pages this window's results window shows are of its own kind.
    PageHost Pages() const;
    // The test sample's page, made on a worker as the folder page is.
    void ShowSamplePage(const SampleResult& sample, const std::string& inputFolder);

    InterfaceKind kind_;
    ResultsDialog* results_ = nullptr;
    std::function<void()> toggle_;
    QPointer<BatchHost> peer_;
    // The run was left when the program closed: its end is told to nobody.
    bool runLeft_ = false;
    ResultPageWorker pages_{[this](const std::string& html) { ShowPage(html); }};
    RunControl run_;
};

// Messages of the run control.
inline constexpr char kFinishedQuestionForm[] = "Would you like to see the resized images?";
inline constexpr char kFinishedQuestionDialog[] = "Would you like to see the results?";
inline constexpr char kWorkerNotStartedMessage[] = "The batch run could not be started.";

}  // namespace kelvara
