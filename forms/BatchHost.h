// What the Explorer-mode form (LumoForm) and the Dialog-mode window (CLumoDlg) share: the
// settings controls and their data exchange, the folder rows, run control and the worker's
// messages, gathered into one summary at the end of each run. Each host owns its job, progress timer, results window and message target;
// the differences are the few virtual operations below.
//
// Run control: a host marks its run active when it starts the worker and idle again on that
// run's end message. No run of either host starts while any host's run is active; a second
// press of a run button asks the active run to stop.
#pragma once

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>

#include "engine/BatchReport.h"
#include "engine/JobRecord.h"
#include "forms/BatchReceiver.h"
#include "forms/ResultPages.h"
#include "forms/SettingsPersistence.h"
#include "platform/qt/Messages.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara {

class ResultsDialog;

// Control ids of both windows.
namespace ctl {
inline constexpr int kInput = 1000, kOutput = 1001, kThumbs = 1006;
inline constexpr int kBrowseInput = 1002, kBrowseOutput = 1003, kBrowseThumbs = 1012;
inline constexpr int kViewInput = 1016, kViewOutput = 1018, kViewThumbs = 1019;
inline constexpr int kExploreInput = 1010, kExploreOutput = 1011, kExploreThumbs = 1013;
inline constexpr int kAutoset = 1021;
inline constexpr int kResizePercent = 1025, kResizeHeight = 1026, kResizeShorter = 1032;
inline constexpr int kPercent = 1004, kHeight = 1022, kShorterSide = 1033;
inline constexpr int kQuality = 1015, kThumbSize = 1014, kThumbType = 1020, kEffect = 1055;
inline constexpr int kUseWatermark = 1040, kWatermark = 1034, kFast = 1008, kProgress = 1007;
inline constexpr int kTestSample = 1017, kResize = 1005;
inline constexpr int kRotate = 1028, kPackages = 1027, kUpload = 1071;
inline constexpr int kToggle = 1024, kHelp = 1030, kAbout = 1023, kClose = 2, kTestDialog = 1079;
}  // namespace ctl

// The number of runs of the two interfaces going on now (user-interface thread only).
int ActiveFormRuns();

class BatchHost : public QWidget {
public:
    static constexpr int kProgressTimerMs = 3;

    BatchHost(PageHost pages, QWidget* parent, Qt::WindowFlags flags = {});
    ~BatchHost() override;

    // The settings from the controls; false (its box shown, the focus on the field) when a
    // field does not parse, and the caller's command then stops.
    bool ExchangeFromControls() { return DoDataExchange(true); }
    void ExchangeToControls() { DoDataExchange(false); }
    bool DoDataExchange(bool saving);
    virtual void LoadSettings() = 0;
    virtual void SaveSettings() = 0;
    virtual BatchSettings& Settings() = 0;

    virtual void UpdateControlStates();
    void OnInputChanged();
    virtual void EnableControls(bool enable) = 0;
    void DisableControls() { EnableControls(false); }

    void ShowFolderPage(const std::string& folder);
    void ShowUrl(const std::string& url);
    // Created hidden on first need.
    ResultsDialog& Results();
    ResultsDialog* ResultsIfCreated() const { return results_; }
    void ShowPage(const std::string& html);

    // Leaving the interface (the program closes): the settings are saved; a run of this host
    // is asked to stop and waited for.
    void CloseInterface();

    // Edit commands on the focused edit field; nothing for other controls.
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditUndo();

    bool RunActive() const { return runActive_; }
    WindowHandle Handle() const { return target_.Handle(); }
    const JobRecord& Job() const { return job_; }
    std::atomic<bool>& SampleFlag() { return sampleFlag_; }
    bool ProgressTimerActive() const { return progressTimer_.isActive(); }

protected:
    // Builds the fields both windows have, with their labels in this window's words.
    struct Texts {
        const char* input;
        const char* output;
        const char* thumbs;
        const char* autoset;
        const char* view;
        const char* explore;
        const char* percentUnit;
        const char* heightUnit;
        const char* shorterUnit;
        QStringList thumbTypes;
        bool thumbTypeEditable;
        const char* watermark;
        const char* testSample;
        const char* resize;
        const char* rotate;
        const char* packages;
        bool upload;
        bool fastVisible;
        const char* about;  // null: hidden
    };
    void BuildControls(const Texts& texts);
    void ConnectCommonCommands();

    // Starts a run; false when nothing was started (a field or check failed, or the worker
    // could not start; each says why).
    bool StartRun(bool sample, StringList files);
    virtual void FillJob(const StringList& files) = 0;
    // Every field of the job both interfaces fill alike; no renaming.
    void FillCommonJobFields(const StringList& files);
    virtual void OnSampleFinished() {}
    virtual const char* FinishedQuestion() const = 0;
    virtual void OnWatermarkJobFilled() {}

    void OnWatermark();
    void OnBrowseFolder(int editId);
    void OnExplore(const std::string BatchSettings::*folder);
    void OnView(const std::string BatchSettings::*folder);
    void SetControlEnabled(int id, bool enable);
    void SetEditReadOnly(int id, bool readOnly);

    void closeEvent(QCloseEvent* event) override;

    PageHost pages_;
    JobRecord job_;
    std::atomic<bool> sampleFlag_{false};

private:
    void OnBatchFinished(const BatchOutcome& outcome, const std::optional<SampleResult>& sample);
    void ShowRunSummary(const BatchReport& report, bool sample);
    void StartProgressTimer();
    void StopProgressTimer();
    void SetProgress(int value);
    void EndRun();

    QTimer progressTimer_;
    ResultsDialog* results_ = nullptr;
    bool runActive_ = false;
    WorkerId worker_ = kNoWorker;
    // What the run in progress has reported so far; shown when it ends.
    BatchReport report_;
    BatchReceiver receiver_;
    MessageTarget target_;
};

// Messages of the run control.
inline constexpr char kFinishedQuestionForm[] = "Would you like to see the resized images?";
inline constexpr char kFinishedQuestionDialog[] = "Would you like to see the results?";
inline constexpr char kWorkerNotStartedMessage[] = "The batch run could not be started.";

// True when the folder holds any entry.
bool FolderHasEntries(const std::string& folder);

}  // namespace kelvara
