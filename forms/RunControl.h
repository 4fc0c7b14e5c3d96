// One settings window's batch runs: the worker started on a job, the progress timer, the
// worker's messages taken by the window's inbox and gathered into the run's report, and the
// end. The window learns of progress and of the end through the two events it gives.
//
// A run is active from the worker's start to that run's end message. The forms' runs share
// g_batchRunState: while any is active the windows start nothing, and a stop request
// (RequestStop) reaches whichever is going.
#pragma once

#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>

#include "engine/BatchReport.h"
#include "engine/JobRecord.h"
#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara {

// The number of runs of the two interfaces going on now (user-interface thread only).
int ActiveFormRuns();

class RunControl {
public:
    static constexpr int kProgressTimerMs = 3;

    struct Events {
        std::function<void(int percent)> progress;
        // The run's end: what it reported, and the sample a test sample made.
        std::function<void(const BatchReport& report, const std::optional<SampleResult>& sample)> finished;
    };

    explicit RunControl(Events events);
    // A run still going is asked to stop and joined, as the worker writes this object's flag.
    // In the program this never waits: its exit joins every worker that writes, a batch run
    // too, before any window goes.
    ~RunControl();
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // Starts the job as this window's run (a test sample when sample is set); its messages
    // come here. False when the worker could not be started.
    bool Start(JobRecord job, bool sample);
    // Asks the forms' run that goes on, whichever window started it, to stop.
    static void RequestStop();
    // Asks this window's run to stop and waits for its worker; the run is over at once.
    void StopAndWait();
    // The window goes (the program closes): the run is asked to stop and left to end by
    // itself, without progress; its end still comes as the finished event. Never waits.
    void Leave();

    bool Active() const { return active_; }
    WindowHandle Handle() const { return inbox_.Handle(); }
    const JobRecord& Job() const { return job_; }
    const std::atomic<bool>& SampleFlag() const { return sampleFlag_; }

private:
    void OnFinished(const BatchOutcome& outcome, const std::optional<SampleResult>& sample);
    void End();

    Events events_;
    JobRecord job_;
    std::atomic<bool> sampleFlag_{false};
    QTimer progressTimer_;
    bool active_ = false;
    WorkerId worker_ = kNoWorker;
    // What the run in progress has reported so far.
    BatchReport report_;
    Inbox inbox_;
};

}  // namespace kelvara
